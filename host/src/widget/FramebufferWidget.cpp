#include <widget/FramebufferWidget.hpp>

namespace rack {
namespace widget {

// This host has no offscreen images: a framebuffer widget draws its children
// directly every frame, which gives the same picture as a fresh cache.

FramebufferWidget::FramebufferWidget() {}

FramebufferWidget::~FramebufferWidget() {}

void FramebufferWidget::step() {
	Widget::step();
	if (dirty && !bypass)
		dirty = false;
}

void FramebufferWidget::draw(const DrawArgs& args) {
	Widget::draw(args);
}

void FramebufferWidget::drawFramebuffer() {}

int FramebufferWidget::getImageHandle() {
	return -1;
}

} // namespace widget
} // namespace rack
