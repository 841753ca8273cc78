#pragma once
#include <app/common.hpp>
#include <app/ParamWidget.hpp>

namespace rack {
namespace app {

/** A parameter changed by dragging: vertically unless horizontal is set. */
struct Knob : ParamWidget {
	/** Multiplier of the drag's effect. */
	float speed = 1.f;
	/** The smooth value when the drag started. */
	float oldValue = 0.f;
	/** Drags move the value through the engine's smoothing. */
	bool smooth = true;
	/** Round the value to whole numbers while dragging and when randomized. */
	bool snap = false;
	/** The unrounded value a snapping drag has reached. */
	float snapValue = NAN;
	bool horizontal = false;

	/** Only inside the circle inscribed in the box's width. */
	void onHover(const event::Hover& e) override;
	/** Only inside the circle inscribed in the box's width. */
	void onButton(const event::Button& e) override;
	void onDragStart(const event::DragStart& e) override;
	void onDragEnd(const event::DragEnd& e) override;
	/** 0.0015 of the range per pixel times speed (a range of 2 when a limit is infinite); Ctrl divides by 16,
	Ctrl+Shift by 256. */
	void onDragMove(const event::DragMove& e) override;
	/** The default, for a bound parameter with finite limits. */
	void reset() override;
	/** A uniform value over the range, rounded when the knob snaps, for a bound parameter with finite limits. */
	void randomize() override;
};

} // namespace app
} // namespace rack
