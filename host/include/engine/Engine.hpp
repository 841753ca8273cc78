#pragma once
#include <common.hpp>
#include <engine/Module.hpp>

namespace rack {
namespace engine {

/** Runs the modules: calls each one's process() once per sample. */
struct Engine {
	struct Internal;
	Internal* internal;

	Engine();
	~Engine();
	void setPaused(bool paused);
	bool isPaused();
	float getSampleRate();
	/** Asks for a new rate. The next headless::stepEngine() applies it and then calls each module's
	onSampleRateChange() on its own thread, before stepping, as the real engine thread does; with no
	module added the rate applies at once. getSampleRate() tells the rate applied. */
	void setSampleRate(float sampleRate);
	float getSampleTime();
	/** A hint that the calling process() will take long; this host's workers do not wait, so it does nothing. */
	void yieldWorkers();
	uint64_t getFrame();

	/** Adds a module; the caller keeps ownership. An id of -1 gets the next free one; a set id (from a patch)
	must be unused, and later automatic ids come after it. Calls onAdd(). Under the engine lock. */
	void addModule(Module* module);
	/** Removes a module without deleting it, after onRemove(). Under the engine lock. */
	void removeModule(Module* module);
	Module* getModule(int moduleId);
	/** Calls onReset() under the engine lock, and nothing else: the panel's widgets reset the parameters
	first (app::ModuleWidget::resetAction). */
	void resetModule(Module* module);
	/** Calls onRandomize() under the engine lock, and nothing else: the panel's widgets randomize the
	parameters first (app::ModuleWidget::randomizeAction). */
	void randomizeModule(Module* module);
	/** A module changing state has its plugged outputs cleared to one silent channel. */
	void bypassModule(Module* module, bool bypass);
	/** Sets the value outright, ending any smoothing of that parameter. Does not clamp. */
	void setParam(Module* module, int paramId, float value);
	float getParam(Module* module, int paramId);
	/** Moves the parameter towards value over the next samples (time constant 1/60 s). One parameter moves
	at a time: the one moving before jumps to its target. */
	void setSmoothParam(Module* module, int paramId, float value);
	/** The target while the parameter moves, else its value. */
	float getSmoothParam(Module* module, int paramId);
};

} // namespace engine
} // namespace rack
