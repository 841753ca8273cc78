/*
 * Turns pointer drags on a round control into parameter changes. Hover and button events count
 * only inside the knob's circle. A drag start stores the starting values, and each move scales the
 * pixel distance to the parameter's range, then applies it in snapped, smoothed or direct form.
 * Reset and randomize leave unbounded parameters alone.
 */
#include <app/Knob.hpp>
#include <app.hpp>
#include <random.hpp>
#include <window.hpp>

namespace rack {
namespace app {

// Value change per pixel of drag, as a fraction of the knob's range.
static const float KNOB_SENSITIVITY = 0.0015f;

// The radius is half the width, so in a 40 x 40 box the corner point (2, 2), about 25 from the
// centre, is outside and its event is left for what lies beneath.
static bool insideCircle(math::Vec boxSize, math::Vec pos) {
	math::Vec c = boxSize.div(2);
	return pos.minus(c).norm() <= c.x;
}

void Knob::onHover(const event::Hover& e) {
	if (insideCircle(box.size, e.pos))
		ParamWidget::onHover(e);
}

void Knob::onButton(const event::Button& e) {
	if (insideCircle(box.size, e.pos))
		ParamWidget::onButton(e);
}

void Knob::onDragStart(const event::DragStart& e) {
	if (e.button != GLFW_MOUSE_BUTTON_LEFT)
		return;
	if (paramQuantity) {
		oldValue = paramQuantity->getSmoothValue();
		if (snap)
			snapValue = paramQuantity->getValue();
	}
}

void Knob::onDragEnd(const event::DragEnd& e) {
	(void) e;
}

void Knob::onDragMove(const event::DragMove& e) {
	if (e.button != GLFW_MOUSE_BUTTON_LEFT)
		return;
	if (paramQuantity) {
		// Endless encoders move as if their limits were -1 and 1.
		float range = paramQuantity->isBounded() ? paramQuantity->getRange() : 2.f;
		// Screen y grows downwards, hence the minus sign: dragging up raises the value. At speed
		// 1, 100 pixels over a range of 10 give 100 * 0.0015 * 10 = 1.5.
		float delta = horizontal ? e.mouseDelta.x : -e.mouseDelta.y;
		delta *= KNOB_SENSITIVITY;
		delta *= speed;
		delta *= range;

		int mods = (APP && APP->window) ? APP->window->getMods() & RACK_MOD_MASK : 0;
		if (mods == RACK_MOD_CTRL)
			delta /= 16.f;
		else if (mods == (RACK_MOD_CTRL | GLFW_MOD_SHIFT))
			delta /= 256.f;

		if (snap) {
			// Fractions collect in snapValue because the parameter itself holds only rounded
			// values: from 2, two moves of 0.3 give 2.3 and 2.6, set as 2 and then 3. Clamping
			// keeps overshoot from building up, so reversing at a limit responds at once.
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

void Knob::reset() {
	if (paramQuantity && paramQuantity->isBounded()) {
		paramQuantity->reset();
		oldValue = snapValue = paramQuantity->getValue();
	}
}

void Knob::randomize() {
	if (paramQuantity && paramQuantity->isBounded()) {
		float value = math::rescale(random::uniform(), 0.f, 1.f, paramQuantity->getMinValue(), paramQuantity->getMaxValue());
		if (snap)
			value = std::round(value);
		paramQuantity->setValue(value);
		oldValue = snapValue = paramQuantity->getValue();
	}
}

} // namespace app
} // namespace rack
