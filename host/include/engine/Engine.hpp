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
	/** Removes every module (without deleting them). */
	void clear();
	void setPaused(bool paused);
	bool isPaused();
	float getSampleRate();
	/** Asks for a new rate. The next headless::stepEngine() applies it and then calls each module's
	onSampleRateChange() on its own thread, before stepping, as the real engine thread does; with no
	module added the rate applies at once. getSampleRate() tells the rate applied. */
	void setSampleRate(float sampleRate);
	void setSuggestedSampleRate(float suggestedSampleRate);
	float getSampleTime();
	uint64_t getFrame();

	/** Adds a module, assigning its id; the caller keeps ownership. */
	void addModule(Module* module);
	/** Removes a module without deleting it. */
	void removeModule(Module* module);
	Module* getModule(int moduleId);
	void resetModule(Module* module);
	void randomizeModule(Module* module);
	void bypassModule(Module* module, bool bypass);
	void setParam(Module* module, int paramId, float value);
	float getParam(Module* module, int paramId);
	void setSmoothParam(Module* module, int paramId, float value);
	float getSmoothParam(Module* module, int paramId);
};

} // namespace engine
} // namespace rack
