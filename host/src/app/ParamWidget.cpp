#include <app/ParamWidget.hpp>

namespace rack {
namespace app {

void ParamWidget::step() {
	if (paramQuantity) {
		float value = paramQuantity->getValue();
		// NaN never equals anything, so the first step always refreshes.
		if (value != dirtyValue) {
			dirtyValue = value;
			event::Change eChange;
			onChange(eChange);
		}
	}
	widget::OpaqueWidget::step();
}

void ParamWidget::draw(const DrawArgs& args) {
	widget::Widget::draw(args);
}

void ParamWidget::onButton(const event::Button& e) {
	widget::OpaqueWidget::onButton(e);
	// The left press touches the parameter (for mapping), the right one opens its menu: both take the event.
	if (e.action == GLFW_PRESS && (e.mods & RACK_MOD_MASK) == 0 &&
	    ((e.button == GLFW_MOUSE_BUTTON_LEFT && paramQuantity) || e.button == GLFW_MOUSE_BUTTON_RIGHT))
		e.consume(this);
}

void ParamWidget::onDoubleClick(const event::DoubleClick& e) {
	(void) e;
	resetAction();
}

void ParamWidget::onEnter(const event::Enter& e) {
	(void) e;
}

void ParamWidget::onLeave(const event::Leave& e) {
	(void) e;
}

void ParamWidget::fromJson(json_t* rootJ) {
	json_t* valueJ = json_object_get(rootJ, "value");
	if (valueJ && paramQuantity)
		paramQuantity->setValue((float) json_number_value(valueJ));
}

void ParamWidget::resetAction() {
	if (paramQuantity && paramQuantity->isBounded())
		reset();
}

} // namespace app
} // namespace rack
