#include <app/SvgPanel.hpp>

namespace rack {
namespace app {

void PanelBorder::draw(const DrawArgs& args) {
	nvgBeginPath(args.vg);
	nvgRect(args.vg, 0.5f, 0.5f, box.size.x - 1.f, box.size.y - 1.f);
	nvgStrokeColor(args.vg, nvgRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
	nvgStrokeWidth(args.vg, 1.f);
	nvgStroke(args.vg);
}

void SvgPanel::step() {
	// The host oversamples panels twice at a pixel ratio of 1; this host draws without a cache, so the
	// setting changes nothing here.
	oversample = 2.f;
	widget::FramebufferWidget::step();
}

void SvgPanel::setBackground(std::shared_ptr<Svg> svg) {
	widget::SvgWidget* sw = new widget::SvgWidget;
	sw->setSvg(svg);
	addChild(sw);
	box.size = sw->box.size.div(RACK_GRID_SIZE).round().mult(RACK_GRID_SIZE);
	PanelBorder* border = new PanelBorder;
	border->box.size = box.size;
	addChild(border);
}

} // namespace app
} // namespace rack
