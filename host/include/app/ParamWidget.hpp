#pragma once
#include <app/common.hpp>
#include <widget/OpaqueWidget.hpp>
#include <engine/ParamQuantity.hpp>
#include <jansson.h>

namespace rack {
namespace app {

/** A widget bound to a module parameter through its quantity. */
struct ParamWidget : widget::OpaqueWidget {
	/** Not owned; NULL when the widget shows no module. */
	engine::ParamQuantity* paramQuantity = NULL;
	/** The parameter value as of the last step; NaN until the first. */
	float dirtyValue = NAN;

	/** Refreshes dirtyValue from the quantity and fires onChange when it differs. */
	void step() override;
	void draw(const DrawArgs& args) override;
	/** A left press without modifiers, or a right press, is taken by the parameter. */
	void onButton(const event::Button& e) override;
	/** resetAction(). */
	void onDoubleClick(const event::DoubleClick& e) override;
	void onEnter(const event::Enter& e) override;
	void onLeave(const event::Leave& e) override;

	/** Loads a parameter value stored by an old patch into the quantity (clamped). */
	void fromJson(json_t* rootJ);
	/** reset(), for a bound parameter with finite limits. Interface thread. */
	void resetAction();
	/** Puts the parameter to its default; ModuleWidget::resetAction calls it for every parameter widget.
	Nothing here: a knob or a switch knows how. Interface thread. */
	virtual void reset() {}
	/** Puts the parameter to a random value; ModuleWidget::randomizeAction calls it for every parameter
	widget. Nothing here: a knob or a switch knows how. Interface thread. */
	virtual void randomize() {}
};

} // namespace app
} // namespace rack
