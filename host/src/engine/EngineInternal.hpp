#pragma once
#include <engine/Engine.hpp>

namespace rack {
namespace engine {

struct Engine::Internal {
	std::vector<Module*> modules;
	float sampleRate = 44100.f;
	float sampleTime = 1.f / 44100.f;
	uint64_t frame = 0;
	int nextModuleId = 0;
	bool paused = false;
};

} // namespace engine
} // namespace rack
