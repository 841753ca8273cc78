#include "EngineInternal.hpp"
#include <headless/HostApp.hpp>

namespace rack {
namespace engine {

Engine::Engine() {
	internal = new Internal;
}

Engine::~Engine() {
	for (Module* module : internal->modules)
		module->onRemove();
	internal->modules.clear();
	deleteWorkers(internal->workers);
	delete internal;
}

void Engine::setPaused(bool paused) {
	std::lock_guard<std::recursive_mutex> lock(internal->mutex);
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

float Engine::getSampleTime() {
	return internal->sampleTime;
}

void Engine::yieldWorkers() {}

uint64_t Engine::getFrame() {
	return internal->frame;
}

void Engine::addModule(Module* module) {
	assert(module);
	std::lock_guard<std::recursive_mutex> lock(internal->mutex);
	assert(std::find(internal->modules.begin(), internal->modules.end(), module) == internal->modules.end());
	if (module->id < 0) {
		module->id = internal->nextModuleId++;
	}
	else {
		// An id from a patch: it must be free, and later automatic ids come after it.
		for (Module* other : internal->modules)
			assert(module->id != other->id);
		if (module->id >= internal->nextModuleId)
			internal->nextModuleId = module->id + 1;
	}
	internal->modules.push_back(module);
	module->onAdd();
}

void Engine::removeModule(Module* module) {
	assert(module);
	std::lock_guard<std::recursive_mutex> lock(internal->mutex);
	auto it = std::find(internal->modules.begin(), internal->modules.end(), module);
	assert(it != internal->modules.end());
	if (internal->smoothModule == module)
		internal->smoothModule = NULL;
	module->onRemove();
	internal->modules.erase(it);
}

Module* Engine::getModule(int moduleId) {
	std::lock_guard<std::recursive_mutex> lock(internal->mutex);
	for (Module* module : internal->modules) {
		if (module->id == moduleId)
			return module;
	}
	return NULL;
}

// The parameters are the panel's business: its widgets have already reset or
// randomized theirs, and a parameter without a widget keeps its value.
void Engine::resetModule(Module* module) {
	assert(module);
	std::lock_guard<std::recursive_mutex> lock(internal->mutex);
	module->onReset();
}

void Engine::randomizeModule(Module* module) {
	assert(module);
	std::lock_guard<std::recursive_mutex> lock(internal->mutex);
	module->onRandomize();
}

void Engine::bypassModule(Module* module, bool bypass) {
	assert(module);
	std::lock_guard<std::recursive_mutex> lock(internal->mutex);
	if (module->bypass == bypass)
		return;
	// A bypassed module's outputs fall silent; a plugged one keeps one channel.
	for (Output& output : module->outputs)
		output.setChannels(0);
	module->bypass = bypass;
}

void Engine::setParam(Module* module, int paramId, float value) {
	// A value set outright ends the smoothing of that parameter.
	if (internal->smoothModule == module && internal->smoothParamId == paramId) {
		internal->smoothModule = NULL;
		internal->smoothParamId = 0;
	}
	module->params[paramId].value = value;
}

float Engine::getParam(Module* module, int paramId) {
	return module->params[paramId].value;
}

void Engine::setSmoothParam(Module* module, int paramId, float value) {
	// One parameter moves smoothly at a time: the one before jumps to its target.
	if (internal->smoothModule && !(internal->smoothModule == module && internal->smoothParamId == paramId))
		internal->smoothModule->params[internal->smoothParamId].value = internal->smoothValue;
	internal->smoothParamId = paramId;
	internal->smoothValue = value;
	internal->smoothModule = module;
}

float Engine::getSmoothParam(Module* module, int paramId) {
	if (internal->smoothModule == module && internal->smoothParamId == paramId)
		return internal->smoothValue;
	return getParam(module, paramId);
}

// Moves the smoothed parameter a step towards its target: a time constant of
// 1/60 s, and the target itself once a step no longer changes the float.
void stepSmoothing(Engine::Internal* internal) {
	Module* module = internal->smoothModule;
	if (!module)
		return;
	Param* param = &module->params[internal->smoothParamId];
	const float value = param->value;
	const float next = value + (internal->smoothValue - value) * 60.f * internal->sampleTime;
	if (next == value) {
		param->value = internal->smoothValue;
		internal->smoothModule = NULL;
		internal->smoothParamId = 0;
	}
	else {
		param->value = next;
	}
}


} // namespace engine
} // namespace rack

namespace headless {

namespace {

/** What the frames of one stepEngine() call share: read through one pointer, so that a frame keeps few values
across its calls. */
struct Frames {
	rack::engine::Engine::Internal* internal;
	FrameHook* hook;
	/** The modules; none is added or removed while the engine steps. */
	rack::engine::Module* const* begin;
	rack::engine::Module* const* end;
	rack::engine::Module::ProcessArgs args;
};

// The frames of one call when every process() runs on the stepping thread. Which of the hook's calls it makes and
// whether the plug lights move are fixed for the call, so that a frame tests none of them: a frame is the hook's
// calls and one process() call per module, as in the host's engine thread. Out of line, so that the frames' loop
// keeps its few values in registers.
template <bool BEFORE, bool AFTER, bool PLUG_LIGHTS>
__attribute__((noinline)) void stepFrames(const Frames& f, int64_t frames) {
	for (int64_t i = 0; i < frames; i++) {
		if (BEFORE)
			f.hook->beforeFrame(i);
		if (f.internal->smoothModule)
			rack::engine::stepSmoothing(f.internal);
		for (rack::engine::Module* const* m = f.begin; m != f.end; m++) {
			rack::engine::Module* module = *m;
			if (!module->bypass)
				module->process(f.args);
			if (PLUG_LIGHTS)
				rack::engine::stepPorts(module, f.args.sampleTime);
		}
		if (AFTER)
			f.hook->afterFrame(i);
	}
}

// stepFrames() for the hook (or none) and the plug lights of this call.
void stepFramesAlone(const Frames& f, int64_t frames) {
	if (!f.hook)
		stepFrames<false, false, true>(f, frames);
	else if (f.hook->beforeFrames)
		f.hook->plugLights ? stepFrames<true, true, true>(f, frames) : stepFrames<true, true, false>(f, frames);
	else
		f.hook->plugLights ? stepFrames<false, true, true>(f, frames) : stepFrames<false, true, false>(f, frames);
}

// The frames of one call shared with the workers of setEngineThreads(), which always move the plug lights.
void stepFramesWithWorkers(rack::engine::Engine::Internal* internal, int64_t frames, FrameHook* hook,
                           const rack::engine::Module::ProcessArgs& args) {
	for (int64_t i = 0; i < frames; i++) {
		if (hook && hook->beforeFrames)
			hook->beforeFrame(i);
		if (internal->smoothModule)
			rack::engine::stepSmoothing(internal);
		rack::engine::stepWithWorkers(internal->workers, internal->modules.data(), internal->modules.size(), args,
		                              internal->frame + (uint64_t) i);
		if (hook)
			hook->afterFrame(i);
	}
}

} // namespace

void stepEngine(rack::engine::Engine* engine, int64_t frames) {
	stepEngine(engine, frames, NULL);
}

void stepEngine(rack::engine::Engine* engine, int64_t frames, FrameHook* hook) {
	rack::engine::Engine::Internal* internal = engine->internal;
	// As the host's engine thread: a new rate is applied, and every module told, between steps and
	// outside the engine's lock.
	rack::engine::applyRequestedSampleRate(internal);
	std::lock_guard<std::recursive_mutex> lock(internal->mutex);
	if (internal->paused || frames <= 0)
		return;
	rack::engine::FloatingPointMode mode;
	Frames f{internal, hook, internal->modules.data(), internal->modules.data() + internal->modules.size(), {}};
	f.args.sampleRate = internal->sampleRate;
	f.args.sampleTime = internal->sampleTime;
	if (internal->workers)
		stepFramesWithWorkers(internal, frames, hook, f.args);
	else
		stepFramesAlone(f, frames);
	internal->frame += (uint64_t) frames;
}

} // namespace headless
