#include <app/SvgPort.hpp>

namespace rack {
namespace app {

SvgPort::SvgPort() {
	fb = new widget::FramebufferWidget;
	addChild(fb);
	sw = new widget::SvgWidget;
	fb->addChild(sw);
}

void SvgPort::setSvg(std::shared_ptr<Svg> svg) {
	sw->setSvg(svg);
	fb->box.size = sw->box.size;
	box.size = sw->box.size;
	fb->dirty = true;
}

} // namespace app
} // namespace rack
