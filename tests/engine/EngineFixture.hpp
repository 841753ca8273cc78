// A real Csound module built from a fixture orchestra, stepped by the stand-in engine.
#pragma once
#include <gtest/gtest.h>
#include <headless/HostApp.hpp>

#include "PluginUnderTest.hpp"
#include "../../src/OstrelRackModule.hpp"

#include <memory>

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

	double channel(const char* name) { return module->csound->GetChannel(name, NULL); }
};

} // namespace ostreltest
