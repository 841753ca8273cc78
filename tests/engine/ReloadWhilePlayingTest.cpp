// The host's engine thread plays on while the interface thread takes a reload
// up: the parameters keep their values at every block (the orchestra never
// hears a default in between), and the new file's ranges are in place once the
// reload is done.
#include "EngineFixture.hpp"

#include "TestHost.hpp"

#include <atomic>

using namespace ostreltest;

namespace {

TEST_F(EngineTest, AReloadTakenUpWhileTheEngineThreadPlaysKeepsEveryValue) {
	OstrelRackModule* m = build("phasor_rate.csd");
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	// The knob at 0.7, set as the host sets it; the orchestra echoes it into the light.
	APP->engine->setParam(m, 0, 0.7f);
	step(64);
	ASSERT_FLOAT_EQ(m->lights[0].getBrightness(), 0.7f);

	std::atomic<bool> stop{false};
	std::atomic<long> blocks{0}, otherValues{0};
	std::thread engine([&] {
		while (!stop.load()) {
			step(8);
			blocks++;
			otherValues += m->lights[0].getBrightness() != 0.7f;
		}
	});
	const std::string path = pluginUnderTest()->path + "/" + pluginUnderTest()->slug + ".csd";
	const std::string original = readFile(path);
	std::string printed;
	for (int k = 0; k < 8; k++) {
		// The knob's range doubled, then back: 0.7 fits both, so it carries over.
		std::string text = original;
		if (k % 2 == 0)
			text.replace(text.find("range(0, 1, 0.5)"), 16, "range(0, 2, 0.5)");
		writeFile(path, text);
		bool finished = false;
		printed += printedBy([&] {
			m->reload();
			const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
			while (!(finished = m->finishReload()) && std::chrono::steady_clock::now() < end)
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
		});
		ASSERT_TRUE(finished) << printed;
		EXPECT_EQ(m->paramQuantities[0]->maxValue, k % 2 == 0 ? 2.f : 1.f);
		const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (m->hasPendingInstance() && std::chrono::steady_clock::now() < end)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	const long before = blocks.load();
	while (blocks.load() < before + 64)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	stop = true;
	engine.join();
	EXPECT_FALSE(m->hasPendingInstance());
	EXPECT_EQ(otherValues.load(), 0) << "blocks in which the orchestra got another value than the knob's, of " << blocks.load();
	EXPECT_FLOAT_EQ(m->params[0].getValue(), 0.7f);
	EXPECT_EQ(m->paramQuantities[0]->maxValue, 1.f);
}

} // namespace
