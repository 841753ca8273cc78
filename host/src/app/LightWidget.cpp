/*
 * Draws a light as a disc of background, colour and border, then adds a faint glow around it. The
 * disc comes first because drawHalo() leaves the context in additive blending. A layer of the disc
 * whose alpha is zero is skipped.
 */
#include <app/LightWidget.hpp>
#include <color.hpp>

namespace rack {
namespace app {

void LightWidget::draw(const DrawArgs& args) {
	drawLight(args);
	drawHalo(args);
}

void LightWidget::drawLight(const DrawArgs& args) {
	float radius = std::min(box.size.x, box.size.y) / 2.f;
	nvgBeginPath(args.vg);
	nvgCircle(args.vg, radius, radius, radius);
	if (bgColor.a > 0.f) {
		nvgFillColor(args.vg, bgColor);
		nvgFill(args.vg);
	}
	if (color.a > 0.f) {
		nvgFillColor(args.vg, color);
		nvgFill(args.vg);
	}
	if (borderColor.a > 0.f) {
		nvgStrokeWidth(args.vg, 0.5f);
		nvgStrokeColor(args.vg, borderColor);
		nvgStroke(args.vg);
	}
}

void LightWidget::drawHalo(const DrawArgs& args) {
	float radius = std::min(box.size.x, box.size.y) / 2.f;
	float oradius = 4.f * radius;
	nvgBeginPath(args.vg);
	nvgRect(args.vg, radius - oradius, radius - oradius, 2 * oradius, 2 * oradius);
	NVGpaint paint = nvgRadialGradient(args.vg, radius, radius, radius, oradius,
	                                   color::mult(color, 0.07f), nvgRGB(0, 0, 0));
	nvgFillPaint(args.vg, paint);
	// Additive blending makes the gradient's black outer end add nothing, so the square's edge
	// stays invisible. For a 10 x 10 box the glow runs from radius 5 to 20, in a square from -15
	// to 25.
	nvgGlobalCompositeOperation(args.vg, NVG_LIGHTER);
	nvgFill(args.vg);
}

} // namespace app
} // namespace rack
