#pragma once
#include <common.hpp>

namespace rack {
namespace engine {

struct Light {
	/** Unstable API. Use setBrightness() and getBrightness() instead. The value is stored as given. */
	float value = 0.f;

	void setBrightness(float brightness) { value = brightness; }
	float getBrightness() { return value; }
};

} // namespace engine
} // namespace rack
