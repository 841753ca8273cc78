#pragma once
#include <app/common.hpp>
#include <app/PortWidget.hpp>
#include <widget/FramebufferWidget.hpp>
#include <widget/SvgWidget.hpp>

namespace rack {
namespace app {

/** A jack drawn from an SVG. */
struct SvgPort : PortWidget {
	widget::FramebufferWidget* fb;
	widget::SvgWidget* sw;

	SvgPort();
	/** Shows the SVG and sizes the jack to it. */
	void setSvg(std::shared_ptr<Svg> svg);
};

} // namespace app
} // namespace rack
