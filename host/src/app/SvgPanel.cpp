#include <app/SvgPanel.hpp>

namespace rack {
namespace app {

void SvgPanel::step() {
	widget::FramebufferWidget::step();
}

void SvgPanel::setBackground(std::shared_ptr<Svg> svg) {
	widget::SvgWidget* sw = new widget::SvgWidget;
	sw->setSvg(svg);
	addChild(sw);
	box.size = sw->box.size.div(RACK_GRID_SIZE).round().mult(RACK_GRID_SIZE);
	dirty = true;
}

} // namespace app
} // namespace rack
