#include <app/Knob.hpp>
#include <app.hpp>
#include <window.hpp>

namespace rack {
namespace app {

// Value change per pixel of drag, as a fraction of the knob's range.
static const float KNOB_SENSITIVITY = 0.0015f;
static const int MOD_SHIFT = 1;
static const int MOD_CTRL = 2;

void Knob::onHover(const event::Hover& e) {
	ParamWidget::onHover(e);
}

void Knob::onButton(const event::Button& e) {
	ParamWidget::onButton(e);
}

void Knob::onDragStart(const event::DragStart& e) {
	if (e.button != 0)
		return;
	if (paramQuantity)
		snapValue = paramQuantity->getValue();
}

void Knob::onDragEnd(const event::DragEnd& e) {
	(void) e;
}

void Knob::onDragMove(const event::DragMove& e) {
	if (e.button != 0)
		return;
	if (paramQuantity) {
		float range = paramQuantity->isBounded() ? paramQuantity->getRange() : 1.f;
		float delta = horizontal ? e.mouseDelta.x : -e.mouseDelta.y;
		delta *= KNOB_SENSITIVITY * speed * range;

		int mods = APP && APP->window ? APP->window->getMods() : 0;
		if (mods == MOD_CTRL)
			delta /= 16.f;
		else if (mods == (MOD_CTRL | MOD_SHIFT))
			delta /= 256.f;

		if (snap) {
			snapValue += delta;
			snapValue = math::clamp(snapValue, paramQuantity->getMinValue(), paramQuantity->getMaxValue());
			paramQuantity->setValue(std::round(snapValue));
		}
		else if (smooth) {
			paramQuantity->setSmoothValue(paramQuantity->getSmoothValue() + delta);
		}
		else {
			paramQuantity->setValue(paramQuantity->getValue() + delta);
		}
	}
	ParamWidget::onDragMove(e);
}

} // namespace app
} // namespace rack
