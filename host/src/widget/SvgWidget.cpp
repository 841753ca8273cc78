/*
 * Sizes a widget to its shared picture and draws it; without a picture, or with one that failed to
 * parse, it is zero-sized and draws nothing.
 */
#include <widget/SvgWidget.hpp>
#include "SvgDraw.hpp"

namespace rack {
namespace widget {

void SvgWidget::wrap() {
	if (svg && svg->handle)
		box.size = math::Vec(svg->handle->width, svg->handle->height);
	else
		box.size = math::Vec();
}

void SvgWidget::setSvg(std::shared_ptr<Svg> svg) {
	this->svg = svg;
	wrap();
}

void SvgWidget::draw(const DrawArgs& args) {
	if (svg && svg->handle)
		drawSvgImage(args.vg, svg->handle);
}

} // namespace widget
} // namespace rack
