// The module follows the engine's sample rate: the same file is compiled again
// at the new rate off the engine thread and takes over at a block boundary,
// with the parameter values, ports and panel kept.
#include "EngineFixture.hpp"

#include <map>

using namespace ostreltest;

namespace {

class SampleRateTest : public EngineTest {
protected:
	/** The most common distance in samples between the falls of output 0's ramp, over samples samples. */
	int rampPeriod(int samples) {
		std::map<int, int> periods;
		float previous = module->outputs[0].getVoltage();
		int lastFall = -1;
		for (int n = 0; n < samples; n++) {
			step();
			float v = module->outputs[0].getVoltage();
			if (v < previous - 0.5f) {
				if (lastFall >= 0)
					periods[n - lastFall]++;
				lastFall = n;
			}
			previous = v;
		}
		int best = 0, count = 0;
		for (const auto& p : periods) {
			if (p.second > count) {
				best = p.first;
				count = p.second;
			}
		}
		return best;
	}

	/** Asks for a new rate and steps until the module plays at it; the old instance must play on meanwhile. */
	void changeRate(float rate) {
		APP->engine->setSampleRate(rate);
		bool stoppedMeanwhile = false;
		bool switched = stepUntil([&] {
			stoppedMeanwhile = stoppedMeanwhile || module->running.result != 0;
			return module->running.sampleRate == (double) rate;
		}, 20.0);
		ASSERT_TRUE(switched) << "still at " << module->running.sampleRate << " Hz";
		EXPECT_FALSE(stoppedMeanwhile);
		EXPECT_EQ(APP->engine->getSampleRate(), rate);
	}
};

TEST_F(SampleRateTest, AnOscillatorsPeriodFollowsTheEngineRateAndTheValuesStay) {
	OstrelRackModule* m = build("phasor_rate.csd");
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	EXPECT_EQ(m->running.sampleRate, 44100.0);
	m->params[0].setValue(0.7f);
	EXPECT_EQ(rampPeriod(4000), 441);

	const float rates[] = {96000.f, 48000.f, 44100.f};
	const int periods[] = {960, 480, 441};
	for (int i = 0; i < 3; i++) {
		SCOPED_TRACE(rates[i]);
		changeRate(rates[i]);
		EXPECT_EQ(rampPeriod(4000), periods[i]);
		EXPECT_FLOAT_EQ(m->params[0].getValue(), 0.7f);
		EXPECT_DOUBLE_EQ(channel("level"), (double) 0.7f);
		EXPECT_FLOAT_EQ(m->lights[0].getBrightness(), 0.7f);
		ASSERT_EQ(m->inputs.size(), 1u);
		ASSERT_EQ(m->outputs.size(), 2u);
		// The CV input still reaches Csound through the new instance, one block late.
		m->inputs[0].setVoltage(2.5f);
		step(2 * m->running.ksmps);
		EXPECT_FLOAT_EQ(m->outputs[1].getVoltage(), 2.5f);
	}
}

TEST_F(SampleRateTest, ChangesInQuickSuccessionEndAtTheLastRate) {
	OstrelRackModule* m = build("phasor_rate.csd");
	ASSERT_EQ(m->running.result, 0);
	APP->engine->setSampleRate(48000.f);
	step(1);
	APP->engine->setSampleRate(88200.f);
	step(1);
	changeRate(96000.f);
	// Nothing later replaces it.
	step(96000 / 4);
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	step(96000 / 4);
	EXPECT_EQ(m->running.sampleRate, 96000.0);
	EXPECT_EQ(rampPeriod(4000), 960);
}

// The file's own options win over the engine's rate; the module says so, naming both rates.
TEST_F(SampleRateTest, ARateForcedByTheFilesOptionsIsReported) {
	struct Case {
		const char* name;
		const char* options;
		double playedRate;
		const char* message;  // empty: nothing is said
	};
	const Case cases[] = {
	    {"-r", "-r 48000", 48000.0, "the file's options set the sample rate to 48000 Hz, but the engine runs at 44100 Hz"},
	    {"--sample-rate", "--sample-rate=32000", 32000.0, "the file's options set the sample rate to 32000 Hz, but the engine runs at 44100 Hz"},
	    {"-r at the engine's rate", "-r 44100", 44100.0, ""},
	    {"no rate", "", 44100.0, ""},
	};
	const std::string text = readFile(fixture("engine/phasor_rate.csd"));
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		std::string csd = text;
		csd.replace(csd.find("<CsOptions>\n") + 12, 0, std::string(c.options) + "\n");
		testing::internal::CaptureStderr();
		OstrelRackModule* m = buildFromCsd(csd);
		std::string log = testing::internal::GetCapturedStderr();
		ASSERT_EQ(m->running.result, 0) << constructionOutput;
		EXPECT_EQ(m->running.sampleRate, c.playedRate);
		if (*c.message) {
			EXPECT_NE(constructionOutput.find(std::string("OstrelRack.csd: ") + c.message + "; the orchestra plays at the wrong pitch and speed\n"),
			          std::string::npos) << constructionOutput;
			EXPECT_NE(log.find(" warn "), std::string::npos) << log;
			EXPECT_NE(log.find(c.message), std::string::npos) << log;
		}
		else {
			EXPECT_EQ(constructionOutput.find("the file's options set the sample rate"), std::string::npos) << constructionOutput;
		}
	}
}

// In the real host the engine thread calls onSampleRateChange() before it steps;
// the stand-in's engine does the same, not setSampleRate() itself.
TEST_F(SampleRateTest, TheStandInCallsTheHandlerFromTheSteppingThread) {
	struct Listener : rack::engine::Module {
		std::thread::id calledOn;
		int calls = 0;
		void onSampleRateChange() override {
			calledOn = std::this_thread::get_id();
			calls++;
		}
	};
	Listener listener;
	APP->engine->addModule(&listener);
	APP->engine->setSampleRate(48000.f);
	EXPECT_EQ(listener.calls, 0);
	EXPECT_EQ(APP->engine->getSampleRate(), 44100.f);
	std::thread engineThread([] { headless::stepEngine(APP->engine, 1); });
	const std::thread::id engineId = engineThread.get_id();
	engineThread.join();
	EXPECT_EQ(listener.calls, 1);
	EXPECT_EQ(listener.calledOn, engineId);
	EXPECT_EQ(APP->engine->getSampleRate(), 48000.f);
	step(1);
	EXPECT_EQ(listener.calls, 1);
	APP->engine->removeModule(&listener);
}

} // namespace
