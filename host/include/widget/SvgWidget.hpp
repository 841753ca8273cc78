#pragma once
#include <widget/Widget.hpp>
#include <window.hpp>

namespace rack {
namespace widget {

/** Draws an SVG, sized to it. */
struct SvgWidget : Widget {
	std::shared_ptr<Svg> svg;

	/** Sets the box size to the SVG's size, or 0 x 0 when it has no picture. */
	void wrap();
	void setSvg(std::shared_ptr<Svg> svg);
	DEPRECATED void setSVG(std::shared_ptr<Svg> svg) { setSvg(svg); }
	void draw(const DrawArgs& args) override;
};

DEPRECATED typedef SvgWidget SVGWidget;

} // namespace widget
} // namespace rack
