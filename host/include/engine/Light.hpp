#pragma once
#include <common.hpp>

namespace rack {
namespace engine {

struct Light {
	/** Unstable API. Use setBrightness() and getBrightness() instead. The value is stored as given. */
	float value = 0.f;

	void setBrightness(float brightness) { value = brightness; }
	float getBrightness() { return value; }
	/** Rises at once, falls with a time constant of 1/30 s. deltaTime in seconds. Allocates nothing. */
	void setSmoothBrightness(float brightness, float deltaTime) {
		if (brightness < value)
			value += (brightness - value) * 30.f * deltaTime;
		else
			value = brightness;
	}
	/** Use setSmoothBrightness(brightness, sampleTime * frames) instead. */
	DEPRECATED void setBrightnessSmooth(float brightness, float frames = 1.f) { setSmoothBrightness(brightness, frames / 44100.f); }
};

} // namespace engine
} // namespace rack
