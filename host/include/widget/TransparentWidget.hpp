#pragma once
#include <widget/Widget.hpp>

namespace rack {
namespace widget {

/** A widget that ignores pointer and key events, letting them reach what lies beneath. */
struct TransparentWidget : Widget {
	void onHover(const event::Hover& e) override { (void) e; }
	void onButton(const event::Button& e) override { (void) e; }
};

} // namespace widget
} // namespace rack
