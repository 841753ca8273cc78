#pragma once
#include <app/common.hpp>
#include <widget/OpaqueWidget.hpp>
#include <engine/ParamQuantity.hpp>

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
	/** Sets the parameter to its default. */
	virtual void reset();
	virtual void randomize();
	void onButton(const event::Button& e) override;
	void onDoubleClick(const event::DoubleClick& e) override;
	void onEnter(const event::Enter& e) override;
	void onLeave(const event::Leave& e) override;
};

} // namespace app
} // namespace rack
