#include <app/Switch.hpp>

namespace rack {
namespace app {

void Switch::step() {
	ParamWidget::step();
}

void Switch::onDoubleClick(const event::DoubleClick& e) {
	// A double-click on a switch is two presses, not a reset.
	(void) e;
}

void Switch::onDragStart(const event::DragStart& e) {
	if (e.button != 0)
		return;
	if (!paramQuantity)
		return;
	if (momentary) {
		paramQuantity->setMax();
	}
	else if (paramQuantity->isMax()) {
		paramQuantity->setMin();
	}
	else {
		paramQuantity->setValue(std::round(paramQuantity->getValue()) + 1.f);
	}
}

void Switch::onDragEnd(const event::DragEnd& e) {
	if (e.button != 0)
		return;
	if (momentary && paramQuantity)
		paramQuantity->setMin();
}

} // namespace app
} // namespace rack
