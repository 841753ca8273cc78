#pragma once
#include <engine/Engine.hpp>

namespace rack {
namespace engine {

/** The threads that share the engine's frames when setEngineThreads() asked for more than one. */
struct EngineWorkers;

struct Engine::Internal {
	std::vector<Module*> modules;
	float sampleRate = 44100.f;
	float sampleTime = 1.f / 44100.f;
	/** The rate setSampleRate() asked for; the next stepEngine() takes it up, as the real engine thread does. */
	float requestedSampleRate = 44100.f;
	uint64_t frame = 0;
	int nextModuleId = 0;
	bool paused = false;
	/** Owned; NULL while every process() call runs on the stepping thread. */
	EngineWorkers* workers = NULL;
};

/** Runs frames samples of modules on the workers (the calling thread among them). */
void stepWithWorkers(EngineWorkers* workers, Module* const* modules, size_t moduleCount, const Module::ProcessArgs& args,
                     uint64_t firstFrame, int64_t frames);
/** Stops and joins the workers, then frees them; NULL is ignored. */
void deleteWorkers(EngineWorkers* workers);

} // namespace engine
} // namespace rack
