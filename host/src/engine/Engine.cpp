#include "EngineInternal.hpp"
#include <headless/HostApp.hpp>

namespace rack {
namespace engine {

Engine::Engine() {
	internal = new Internal;
}

Engine::~Engine() {
	clear();
	deleteWorkers(internal->workers);
	delete internal;
}

void Engine::clear() {
	for (Module* module : internal->modules)
		module->onRemove();
	internal->modules.clear();
}

void Engine::setPaused(bool paused) {
	internal->paused = paused;
}

bool Engine::isPaused() {
	return internal->paused;
}

float Engine::getSampleRate() {
	return internal->sampleRate;
}

// The real host's engine thread compares the rate in its settings with its
// own at the top of its loop, before it steps any module, and calls every
// module's onSampleRateChange() there, on the engine thread. setSampleRate()
// only asks for the rate, and stepEngine() takes it up the same way. With no
// module to tell, the rate applies at once, so that modules made next start at it.
static void applyRequestedSampleRate(Engine::Internal* internal) {
	if (internal->requestedSampleRate == internal->sampleRate)
		return;
	internal->sampleRate = internal->requestedSampleRate;
	internal->sampleTime = 1.f / internal->sampleRate;
	for (Module* module : internal->modules)
		module->onSampleRateChange();
}

void Engine::setSampleRate(float sampleRate) {
	internal->requestedSampleRate = sampleRate;
	if (internal->modules.empty())
		applyRequestedSampleRate(internal);
}

void Engine::setSuggestedSampleRate(float suggestedSampleRate) {
	(void) suggestedSampleRate;
}

float Engine::getSampleTime() {
	return internal->sampleTime;
}

uint64_t Engine::getFrame() {
	return internal->frame;
}

void Engine::addModule(Module* module) {
	assert(module);
	assert(std::find(internal->modules.begin(), internal->modules.end(), module) == internal->modules.end());
	if (module->id < 0)
		module->id = internal->nextModuleId++;
	internal->modules.push_back(module);
	module->onAdd();
}

void Engine::removeModule(Module* module) {
	auto it = std::find(internal->modules.begin(), internal->modules.end(), module);
	assert(it != internal->modules.end());
	module->onRemove();
	internal->modules.erase(it);
}

Module* Engine::getModule(int moduleId) {
	for (Module* module : internal->modules) {
		if (module->id == moduleId)
			return module;
	}
	return NULL;
}

void Engine::resetModule(Module* module) {
	module->reset();
}

void Engine::randomizeModule(Module* module) {
	module->randomize();
}

void Engine::bypassModule(Module* module, bool bypass) {
	module->bypass = bypass;
}

void Engine::setParam(Module* module, int paramId, float value) {
	module->params[paramId].value = value;
}

float Engine::getParam(Module* module, int paramId) {
	return module->params[paramId].value;
}

void Engine::setSmoothParam(Module* module, int paramId, float value) {
	setParam(module, paramId, value);
}

float Engine::getSmoothParam(Module* module, int paramId) {
	return getParam(module, paramId);
}

} // namespace engine
} // namespace rack

namespace headless {

void stepEngine(rack::engine::Engine* engine, int64_t frames) {
	rack::engine::Engine::Internal* internal = engine->internal;
	rack::engine::applyRequestedSampleRate(internal);
	if (internal->paused)
		return;
	rack::engine::Module::ProcessArgs args;
	args.sampleRate = internal->sampleRate;
	args.sampleTime = internal->sampleTime;
	// Modules are neither added nor removed while the engine steps.
	rack::engine::Module* const* modules = internal->modules.data();
	const size_t moduleCount = internal->modules.size();
	if (internal->workers && frames > 0) {
		rack::engine::stepWithWorkers(internal->workers, modules, moduleCount, args, internal->frame, frames);
		internal->frame += (uint64_t) frames;
		return;
	}
	for (int64_t i = 0; i < frames; i++) {
		for (size_t m = 0; m < moduleCount; m++) {
			if (!modules[m]->bypass)
				modules[m]->process(args);
		}
	}
	internal->frame += (uint64_t) std::max<int64_t>(frames, 0);
}

} // namespace headless
