#include <app/SvgPort.hpp>

namespace rack {
namespace app {

SvgPort::SvgPort() {
	fb = new widget::FramebufferWidget;
	addChild(fb);
	shadow = new CircularShadow;
	fb->addChild(shadow);
	// A jack whose artwork never comes casts no shadow.
	shadow->box.size = math::Vec();
	sw = new widget::SvgWidget;
	fb->addChild(sw);
}

void SvgPort::setSvg(std::shared_ptr<Svg> svg) {
	sw->setSvg(svg);
	fb->box.size = sw->box.size;
	box.size = sw->box.size;
	shadow->box.size = sw->box.size;
	shadow->box.pos = math::Vec(0.f, sw->box.size.y * 0.1f);
	fb->dirty = true;
}

} // namespace app
} // namespace rack
