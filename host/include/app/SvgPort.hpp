#pragma once
#include <app/common.hpp>
#include <app/PortWidget.hpp>
#include <app/CircularShadow.hpp>
#include <widget/FramebufferWidget.hpp>
#include <widget/SvgWidget.hpp>

namespace rack {
namespace app {

/** A jack drawn from an SVG over a round shadow. */
struct SvgPort : PortWidget {
	widget::FramebufferWidget* fb;
	/** Under the artwork, in the framebuffer; empty until setSvg(). */
	CircularShadow* shadow;
	widget::SvgWidget* sw;

	SvgPort();
	/** Shows the SVG and sizes the jack to it; the shadow takes the same size, 10 % of its height lower. */
	void setSvg(std::shared_ptr<Svg> svg);
	DEPRECATED void setSVG(std::shared_ptr<Svg> svg) { setSvg(svg); }
};

DEPRECATED typedef SvgPort SVGPort;

} // namespace app
} // namespace rack
