#pragma once
#include <app/common.hpp>
#include <widget/FramebufferWidget.hpp>
#include <widget/SvgWidget.hpp>
#include <widget/TransparentWidget.hpp>

namespace rack {
namespace app {

/** The thin grey frame drawn over a panel's edge: a 1 px line of half-transparent mid grey, inside the box. */
struct PanelBorder : widget::TransparentWidget {
	void draw(const DrawArgs& args) override;
};

/** A module's panel background drawn from an SVG, sized in rack grid steps. */
struct SvgPanel : widget::FramebufferWidget {
	void step() override;
	/** Adds the SVG, sizes the panel to it rounded to 15 x 380 px steps, then adds a PanelBorder of that size
	over it. */
	void setBackground(std::shared_ptr<Svg> svg);
};

DEPRECATED typedef SvgPanel SVGPanel;

} // namespace app
} // namespace rack
