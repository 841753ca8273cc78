/*
 * Shows a polyphonic port's combined level on its third plug light: channels at 6 V and 8 V give
 * sqrt(100) / 10 = 1.
 */
#include <engine/Port.hpp>

namespace rack {
namespace engine {

void Port::processPolyphonic(float deltaTime) {
	float squares = 0.f;
	for (int c = 0; c < channels; c++)
		squares += voltages[c] * voltages[c];
	plugLights[0].setBrightness(0.f);
	plugLights[1].setBrightness(0.f);
	plugLights[2].setSmoothBrightness(std::sqrt(squares) / 10.f, deltaTime);
}

} // namespace engine
} // namespace rack
