#pragma once
#include <widget/Widget.hpp>

namespace rack {
namespace widget {

/** A widget that stops pointer events, so nothing beneath it receives them. */
struct OpaqueWidget : Widget {
	void onHover(const event::Hover& e) override {
		Widget::onHover(e);
		e.stopPropagating();
	}
	void onButton(const event::Button& e) override {
		Widget::onButton(e);
		e.consume(this);
	}
};

} // namespace widget
} // namespace rack
