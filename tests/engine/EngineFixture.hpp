// A real Csound module built from a fixture orchestra, stepped by the stand-in engine.
#pragma once
#include <gtest/gtest.h>
#include <headless/HostApp.hpp>

#include "AllocationCounter.hpp"
#include "PluginUnderTest.hpp"
#include "../../src/module/OstrelRackModule.hpp"

#include <chrono>
#include <memory>
#include <thread>

namespace ostreltest {

class EngineTest : public ::testing::Test {
protected:
	std::unique_ptr<OstrelRackModule> module;
	std::string constructionOutput;

	void SetUp() override { pluginUnderTest(); }
	void TearDown() override {
		if (module)
			APP->engine->removeModule(module.get());
		module.reset();
		APP->engine->setSampleRate(44100.f);
		useBuiltPlugin();
	}

	/** A module built from the .csd text and added to the engine, in place of the one built before, if any. */
	OstrelRackModule* buildFromCsd(const std::string& csdText) {
		if (module)
			APP->engine->removeModule(module.get());
		module.reset();
		usePluginWithCsd(csdText);
		constructionOutput = printedBy([&] { module.reset(new OstrelRackModule); });
		APP->engine->addModule(module.get());
		return module.get();
	}

	OstrelRackModule* build(const std::string& fixtureName) { return buildFromCsd(readFile(fixture("engine/" + fixtureName))); }

	void step(int64_t frames = 1) { headless::stepEngine(APP->engine, frames); }

	/** Steps the engine a block of frames at a time, with a pause between blocks, until done() holds
	or seconds of real time have passed; true when done() held. For what other threads finish. */
	template <class Done>
	bool stepUntil(Done done, double seconds, int64_t frames = 64) {
		auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
		while (!done()) {
			if (std::chrono::steady_clock::now() > end)
				return false;
			step(frames);
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return true;
	}

	double channel(const char* name) { return module->running.csound->GetChannel(name, NULL); }

	/** The heap allocations of the whole process while the engine steps frames, after a pause that lets
	a compile thread finish its last steps. Only where canCountAllocations(). */
	long allocationsOverSteps(int64_t frames) {
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		AllocationCounter counter;
		step(frames);
		return counter.count();
	}
};

} // namespace ostreltest
