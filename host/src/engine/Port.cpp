#include <engine/Port.hpp>

namespace rack {
namespace engine {

void Port::process(float deltaTime) {
	if (channels == 0) {
		for (Light& light : plugLights)
			light.setBrightness(0.f);
		return;
	}
	if (channels == 1) {
		const float v = getVoltage() / 10.f;
		plugLights[0].setSmoothBrightness(v, deltaTime);
		plugLights[1].setSmoothBrightness(-v, deltaTime);
		plugLights[2].setBrightness(0.f);
		return;
	}
	float squares = 0.f;
	for (int c = 0; c < channels; c++)
		squares += voltages[c] * voltages[c];
	plugLights[0].setBrightness(0.f);
	plugLights[1].setBrightness(0.f);
	plugLights[2].setSmoothBrightness(std::sqrt(squares) / 10.f, deltaTime);
}

} // namespace engine
} // namespace rack
