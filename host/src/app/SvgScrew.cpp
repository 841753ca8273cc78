/*
 * Draws an SVG inside a framebuffer child; setSvg makes the framebuffer and the widget the
 * drawing's size.
 */
#include <app/SvgScrew.hpp>

namespace rack {
namespace app {

SvgScrew::SvgScrew() {
	fb = new widget::FramebufferWidget;
	addChild(fb);
	sw = new widget::SvgWidget;
	fb->addChild(sw);
}

void SvgScrew::setSvg(std::shared_ptr<Svg> svg) {
	sw->setSvg(svg);
	fb->box.size = sw->box.size;
	box.size = sw->box.size;
}

} // namespace app
} // namespace rack
