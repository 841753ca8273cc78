#include <app/ModuleLightWidget.hpp>

namespace rack {
namespace app {

void ModuleLightWidget::step() {
	std::vector<float> brightnesses(baseColors.size());
	if (module) {
		assert(module->lights.size() >= firstLightId + baseColors.size());
		for (size_t i = 0; i < baseColors.size(); i++) {
			float b = module->lights[firstLightId + i].getBrightness();
			if (!std::isfinite(b))
				b = 0.f;
			// Perceived brightness follows the square root of the light's value.
			brightnesses[i] = std::sqrt(math::clamp(b, 0.f, 1.f));
		}
	}
	else {
		std::fill(brightnesses.begin(), brightnesses.end(), 1.f);
	}
	// The host steps no children of a module light.
	setBrightnesses(brightnesses);
}

} // namespace app
} // namespace rack
