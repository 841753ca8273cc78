#pragma once
#include <engine/Engine.hpp>

#include <mutex>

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
	/** The parameter moving towards smoothValue, or NULL. */
	Module* smoothModule = NULL;
	int smoothParamId = 0;
	float smoothValue = 0.f;
	/** Held while the engine steps and while modules are added, removed, reset, randomized or bypassed. */
	std::recursive_mutex mutex;
	/** Owned; NULL while every process() call runs on the stepping thread. */
	EngineWorkers* workers = NULL;
};

/** Runs one frame of the modules on the workers (the calling thread among them). */
void stepWithWorkers(EngineWorkers* workers, Module* const* modules, size_t moduleCount, const Module::ProcessArgs& args,
                     uint64_t frame);
/** One sample of parameter smoothing; called before each frame. */
void stepSmoothing(Engine::Internal* internal);
/** The module's plug lights after its process(). */
inline void stepPorts(Module* module, float sampleTime) {
	for (Input& input : module->inputs)
		input.process(sampleTime);
	for (Output& output : module->outputs)
		output.process(sampleTime);
}

/** Flush-to-zero and denormals-are-zero with round-to-nearest on the calling thread while it lives, as on the
engine's threads; the thread's previous mode comes back when it ends. */
struct FloatingPointMode {
	FloatingPointMode();
	~FloatingPointMode();
	unsigned int saved = 0;
};
/** Stops and joins the workers, then frees them; NULL is ignored. */
void deleteWorkers(EngineWorkers* workers);

} // namespace engine
} // namespace rack
