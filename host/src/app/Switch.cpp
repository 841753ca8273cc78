/*
 * Turns left-button drags into parameter changes: a latching switch advances one position and
 * wraps from maximum to minimum, while a momentary one holds maximum until step() sees the
 * release.
 */
#include <app/Switch.hpp>
#include <random.hpp>

namespace rack {
namespace app {

void Switch::step() {
	if (momentaryPressed) {
		// The press is seen for a frame before the release counts.
		momentaryPressed = false;
	}
	else if (momentaryReleased) {
		momentaryReleased = false;
		if (paramQuantity)
			paramQuantity->setMin();
	}
	ParamWidget::step();
}

void Switch::onDoubleClick(const event::DoubleClick& e) {
	(void) e;
}

void Switch::onDragStart(const event::DragStart& e) {
	if (e.button != GLFW_MOUSE_BUTTON_LEFT)
		return;
	if (!paramQuantity)
		return;
	if (momentary) {
		paramQuantity->setMax();
		momentaryPressed = true;
	}
	else if (paramQuantity->isMax()) {
		paramQuantity->setMin();
	}
	else {
		// Rounding first keeps positions whole: 1.3 goes to 2, not 2.3.
		paramQuantity->setValue(std::round(paramQuantity->getValue()) + 1.f);
	}
}

void Switch::onDragEnd(const event::DragEnd& e) {
	if (e.button != GLFW_MOUSE_BUTTON_LEFT)
		return;
	if (momentary)
		momentaryReleased = true;
}

void Switch::reset() {
	if (paramQuantity && !momentary)
		paramQuantity->reset();
}

void Switch::randomize() {
	if (paramQuantity && !momentary) {
		// The + 1 makes the maximum reachable: with a range of 2, a uniform() below 1 gives
		// offsets 0, 1 or 2.
		float value = paramQuantity->getMinValue() + std::floor(random::uniform() * (paramQuantity->getRange() + 1));
		paramQuantity->setValue(value);
	}
}

} // namespace app
} // namespace rack
