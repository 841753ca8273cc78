#pragma once
#include <app/common.hpp>
#include <app/ParamWidget.hpp>

namespace rack {
namespace app {

/** A parameter of whole values changed by pressing: each press of a latching switch adds 1 and wraps from the
maximum to the minimum; a momentary one is at the maximum while held. */
struct Switch : ParamWidget {
	/** Press sets the maximum; the minimum comes back at the second step() after the release, so that the
	maximum is seen for at least one frame. */
	bool momentary = false;
	/** Set by a press; the next step() clears it. */
	bool momentaryPressed = false;
	/** Set by a release; a step() with no press pending clears it and sets the minimum. */
	bool momentaryReleased = false;

	void step() override;
	/** Nothing: a double-click on a switch is two presses, not a reset. */
	void onDoubleClick(const event::DoubleClick& e) override;
	void onDragStart(const event::DragStart& e) override;
	void onDragEnd(const event::DragEnd& e) override;
	/** The default, unless momentary. */
	void reset() override;
	/** A whole value from the minimum to the maximum, each as likely, unless momentary. */
	void randomize() override;
};

} // namespace app
} // namespace rack
