/*
 * Carries a module's light values to the screen. Each step reads one brightness per base colour
 * from consecutive module lights, and setBrightnesses() blends the base colours into the single
 * colour that the draw methods use for disc and halo. The disc is drawn before the halo, which
 * switches the context to additive blending.
 */
#include <app/LightWidget.hpp>
#include <app/MultiLightWidget.hpp>
#include <app/ModuleLightWidget.hpp>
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
	nvgGlobalCompositeOperation(args.vg, NVG_LIGHTER);
	nvgFill(args.vg);
}

void MultiLightWidget::addBaseColor(NVGcolor baseColor) {
	baseColors.push_back(baseColor);
}

void MultiLightWidget::setBrightnesses(const std::vector<float>& brightnesses) {
	// Entries pair up by index, so the list needs exactly one brightness per base colour.
	assert(brightnesses.size() == baseColors.size());
	color = nvgRGBAf(0, 0, 0, 0);
	for (size_t i = 0; i < baseColors.size(); i++) {
		NVGcolor c = baseColors[i];
		// Brightness scales only the alpha, so a colour at 0 enters the blend fully transparent.
		c.a *= math::clamp(brightnesses[i], 0.f, 1.f);
		color = color::screen(color, c);
	}
	color = color::clamp(color);
}

void ModuleLightWidget::step() {
	std::vector<float> brightnesses(baseColors.size());
	if (module) {
		// The widget uses a run of lights: with firstLightId 4 and three base colours it reads
		// lights 4, 5 and 6.
		assert(module->lights.size() >= firstLightId + baseColors.size());
		for (size_t i = 0; i < baseColors.size(); i++) {
			float b = module->lights[firstLightId + i].getBrightness();
			// Tested before the clamp, so NaN and infinity both show as dark.
			if (!std::isfinite(b))
				b = 0.f;
			// Perceived brightness follows the square root of the light's value.
			brightnesses[i] = std::sqrt(math::clamp(b, 0.f, 1.f));
		}
	}
	else {
		// Without a module there are no values to read, so every base colour is shown at full
		// brightness.
		std::fill(brightnesses.begin(), brightnesses.end(), 1.f);
	}
	setBrightnesses(brightnesses);
	MultiLightWidget::step();
}

} // namespace app
} // namespace rack
