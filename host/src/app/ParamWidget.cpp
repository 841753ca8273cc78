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

void ParamWidget::reset() {
	if (paramQuantity)
		paramQuantity->reset();
}

void ParamWidget::randomize() {
	if (paramQuantity)
		paramQuantity->randomize();
}

void ParamWidget::onButton(const event::Button& e) {
	widget::OpaqueWidget::onButton(e);
}

void ParamWidget::onDoubleClick(const event::DoubleClick& e) {
	(void) e;
	reset();
}

void ParamWidget::onEnter(const event::Enter& e) {
	(void) e;
}

void ParamWidget::onLeave(const event::Leave& e) {
	(void) e;
}

} // namespace app
} // namespace rack
