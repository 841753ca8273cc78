#pragma once
#include <widget/Widget.hpp>

namespace rack {
namespace widget {

/** A widget that stops pointer events from reaching what lies beneath it, after its children had their
chance; it takes a hover, and a left-button press, that no child took. */
struct OpaqueWidget : Widget {
	void onHover(const event::Hover& e) override {
		Widget::onHover(e);
		e.stopPropagating();
		if (!e.isConsumed())
			e.consume(this);
	}
	void onButton(const event::Button& e) override {
		Widget::onButton(e);
		e.stopPropagating();
		if (e.button == GLFW_MOUSE_BUTTON_LEFT && !e.isConsumed())
			e.consume(this);
	}
};

} // namespace widget
} // namespace rack
