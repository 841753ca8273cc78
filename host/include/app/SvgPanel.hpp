#pragma once
#include <app/common.hpp>
#include <widget/FramebufferWidget.hpp>
#include <widget/SvgWidget.hpp>

namespace rack {
namespace app {

/** A module's panel background drawn from an SVG, sized in rack grid steps. */
struct SvgPanel : widget::FramebufferWidget {
	void step() override;
	/** Adds the SVG and sizes the panel to it, rounded to 15 x 380 px steps. */
	void setBackground(std::shared_ptr<Svg> svg);
};

} // namespace app
} // namespace rack
