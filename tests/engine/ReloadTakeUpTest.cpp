// A reload's instance changes hands at a block boundary as a rate-change
// instance does: by swapping, with the carried-over values written in place.
// The engine thread allocates nothing then, and plays the new orchestra.
#include "EngineFixture.hpp"

#include "StdoutCapture.hpp"
#include "TestHost.hpp"

using namespace ostreltest;

namespace {

TEST_F(EngineTest, TakingUpAReloadedInstanceAllocatesNothingAndCarriesTheValues) {
	if (!canCountAllocations())
		GTEST_SKIP() << "allocations are not counted under a sanitizer, which owns malloc";
	OstrelRackModule* m = build("phasor_rate.csd");
	ASSERT_EQ(m->running.result, 0);
	m->params[0].setValue(0.7f);
	step(4096);

	// The same jacks and light; the ramp at 200 Hz, the knob's range doubled.
	const std::string path = pluginUnderTest()->path + "/" + pluginUnderTest()->slug + ".csd";
	std::string text = readFile(path);
	text.replace(text.find("phasor 100"), 10, "phasor 200");
	text.replace(text.find("range(0, 1, 0.5)"), 16, "range(0, 2, 0.5)");
	writeFile(path, text);
	std::string printed = printedBy([&] {
		m->reload();
		auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (!m->finishReload() && std::chrono::steady_clock::now() < end)
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
	});
	ASSERT_TRUE(m->hasPendingInstance()) << printed;
	EXPECT_EQ(allocationsOverSteps(64), 0);
	EXPECT_FALSE(m->hasPendingInstance());
	EXPECT_FLOAT_EQ(m->params[0].getValue(), 0.7f);
	EXPECT_EQ(m->paramQuantities[0]->maxValue, 2.f);
	// The light follows the knob through the new orchestra, the ramp is twice as fast.
	step(64);
	EXPECT_FLOAT_EQ(m->lights[0].getBrightness(), 0.7f);
	int falls = 0;
	float previous = m->outputs[0].getVoltage();
	for (int n = 0; n < 4410; n++) {
		step();
		const float v = m->outputs[0].getVoltage();
		falls += v < previous - 0.5f;
		previous = v;
	}
	EXPECT_EQ(falls, 20);
}

// A rate change while a reload compiles, or a reload while a rate compile
// runs: whichever ends first, the module ends up playing the new file at the
// new rate, with as many parameter bounds as parameter channels.
TEST_F(EngineTest, AReloadAndARateChangeAtOnceEndWithTheNewFileAtTheNewRate) {
	OstrelRackModule* m = build("phasor_rate.csd");
	ASSERT_EQ(m->running.result, 0);
	const std::string path = pluginUnderTest()->path + "/" + pluginUnderTest()->slug + ".csd";
	std::string text = readFile(path);
	text.replace(text.find("phasor 100"), 10, "phasor 200");
	text = "rslider bounds(10, 200, 60, 60), channel(\"extra\"), range(0, 4, 3)\n" + text;
	writeFile(path, text);
	for (int order = 0; order < 2; order++) {
		SCOPED_TRACE(order == 0 ? "reload first" : "rate first");
		const float rate = order == 0 ? 48000.f : 44100.f;
		std::string printed = printedBy([&] {
			if (order == 0)
				m->reload();
			APP->engine->setSampleRate(rate);
			if (order == 1)
				m->reload();
			bool done = stepUntil([&] {
				m->finishReload();
				return !m->isReloading() && !m->hasPendingInstance() && m->running.sampleRate == (double) rate && m->running.parameterChannels.size() == 2;
			}, 20.0);
			EXPECT_TRUE(done);
		});
		EXPECT_EQ(m->running.parameterBounds.size(), m->running.parameterChannels.size()) << printed;
		EXPECT_FLOAT_EQ(m->params[0].getValue(), 3.f);
		int falls = 0;
		float previous = m->outputs[0].getVoltage();
		for (int n = 0; n < (int) rate / 10; n++) {
			step();
			const float v = m->outputs[0].getVoltage();
			falls += v < previous - 0.5f;
			previous = v;
		}
		EXPECT_EQ(falls, 20) << printed;
	}
}

} // namespace
