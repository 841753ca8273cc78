#pragma once
#include <app/common.hpp>
#include <widget/Widget.hpp>
#include <widget/FramebufferWidget.hpp>
#include <widget/SvgWidget.hpp>

namespace rack {
namespace app {

/** A panel screw drawn from an SVG. */
struct SvgScrew : widget::Widget {
	widget::FramebufferWidget* fb;
	widget::SvgWidget* sw;

	SvgScrew();
	/** Shows the SVG and sizes the screw to it. */
	void setSvg(std::shared_ptr<Svg> svg);
};

DEPRECATED typedef SvgScrew SVGScrew;

} // namespace app
} // namespace rack
