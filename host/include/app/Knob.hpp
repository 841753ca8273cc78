#pragma once
#include <app/common.hpp>
#include <app/ParamWidget.hpp>

namespace rack {
namespace app {

/** A parameter changed by dragging: vertically unless horizontal is set. */
struct Knob : ParamWidget {
	/** Multiplier of the drag's effect. */
	float speed = 1.f;
	/** This host applies smooth changes at once. */
	bool smooth = true;
	/** Round the value to whole numbers while dragging. */
	bool snap = false;
	bool horizontal = false;

	void onHover(const event::Hover& e) override;
	void onButton(const event::Button& e) override;
	void onDragStart(const event::DragStart& e) override;
	void onDragEnd(const event::DragEnd& e) override;
	void onDragMove(const event::DragMove& e) override;

private:
	float snapValue = NAN;
};

} // namespace app
} // namespace rack
