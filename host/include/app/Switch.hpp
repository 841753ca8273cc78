#pragma once
#include <app/common.hpp>
#include <app/ParamWidget.hpp>

namespace rack {
namespace app {

/** A parameter changed by pressing: latching steps through the values, momentary springs back. */
struct Switch : ParamWidget {
	/** Press sets the maximum and release the minimum. */
	bool momentary = false;

	void step() override;
	void onDoubleClick(const event::DoubleClick& e) override;
	void onDragStart(const event::DragStart& e) override;
	void onDragEnd(const event::DragEnd& e) override;
};

} // namespace app
} // namespace rack
