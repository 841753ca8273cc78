// Polyphonic jacks (channels(n) on a cvinput or cvoutput) with real orchestras:
// each channel through its own Csound channel, the counts at block boundaries.
#include "EngineFixture.hpp"

#include "AllocationCounter.hpp"

#include <cmath>
#include <chrono>
#include <functional>
#include <thread>

using namespace ostreltest;

namespace {

// poly_copy.csd: "in" (16 channels) to "out" (16), which presents the count
// of the cable into "in"; "mono" to "monoout", one channel each.
const int COPY_KSMPS = 8;
const float COPY_LEVEL = 2.f;
enum { POLY_IN = 0, MONO_IN = 1 };
enum { POLY_OUT = 0, MONO_OUT = 1 };

// A cable of `count` channels into a port, as the host's cable leaves it: the
// count, and 0 V on every channel above it.
void plugCable(rack::engine::Port& port, int count) {
	port.channels = (uint8_t) count;
	for (int c = count; c < rack::engine::PORT_MAX_CHANNELS; c++)
		port.voltages[c] = 0.f;
}

// The voltage a test cable carries on channel c at sample n: different on every channel and sample.
float cableVoltage(int c, int64_t n) {
	return 0.5f * (float) (c + 1) + 0.01f * (float) n;
}

class PolyphonyTest : public EngineTest {
protected:
	/** Csound's buffer of an audio channel, ksmps samples. */
	MYFLT* audioChannel(const std::string& name) {
		MYFLT* p = NULL;
		EXPECT_EQ(csoundGetChannelPtr(module->running.csound->GetCsound(), &p, name.c_str(), CSOUND_AUDIO_CHANNEL | CSOUND_INPUT_CHANNEL),
		          CSOUND_SUCCESS)
		    << name;
		return p;
	}

	/** Plays poly_copy.csd for `total` samples with the poly input's cable count given per sample by `countAt`,
	and checks every output channel, and the mono jack beside them, against the input one block earlier; returns
	after the first failing sample. Another block size or 0dBFS plays the same orchestra with those. */
	void playAndCheckCopy(int64_t total, const std::function<int(int64_t)>& countAt, int ksmps = COPY_KSMPS, float level = COPY_LEVEL) {
		std::string csd = readFile(fixture("engine/poly_copy.csd"));
		csd.replace(csd.find("ksmps = 8"), 9, "ksmps = " + std::to_string(ksmps));
		csd.replace(csd.find("0dbfs = 2"), 9, "0dbfs = " + std::to_string((int) level));
		OstrelRackModule* m = buildFromCsd(csd);
		ASSERT_EQ(m->running.result, 0) << constructionOutput;
		ASSERT_EQ(m->running.ksmps, ksmps);
		plugCable(m->outputs[POLY_OUT], 1);
		plugCable(m->outputs[MONO_OUT], 1);
		plugCable(m->inputs[MONO_IN], 1);
		std::vector<int> counts;
		for (int64_t n = 0; n < total; n++) {
			const int count = countAt(n);
			counts.push_back(count);
			plugCable(m->inputs[POLY_IN], count);
			for (int c = 0; c < count; c++)
				m->inputs[POLY_IN].voltages[c] = cableVoltage(c, n);
			m->inputs[MONO_IN].setVoltage(-cableVoltage(3, n));
			step();
			const rack::engine::Output& out = m->outputs[POLY_OUT];
			if (n < ksmps) {
				for (int c = 0; c < rack::engine::PORT_MAX_CHANNELS; c++)
					ASSERT_EQ(out.voltages[c], 0.f) << "before the first block, sample " << n << " channel " << c + 1;
				continue;
			}
			// The output presents the count the input had at the latest block boundary.
			const int boundary = (int) (n - n % ksmps);
			const int presented = std::max(counts[(size_t) boundary], 1);
			ASSERT_EQ(out.channels, presented) << "sample " << n;
			const int64_t source = n - ksmps;
			const int carried = counts[(size_t) source];
			for (int c = 0; c < rack::engine::PORT_MAX_CHANNELS; c++) {
				float expected = 0.f;
				if (c < presented)
					expected = carried == 1 ? cableVoltage(0, source) / level : c < carried ? cableVoltage(c, source) / level : 0.f;
				ASSERT_FLOAT_EQ(out.voltages[c], expected) << "sample " << n << " channel " << c + 1 << " (" << carried
				                                           << " channels in, " << presented << " out)";
			}
			ASSERT_FLOAT_EQ(m->outputs[MONO_OUT].getVoltage(), -cableVoltage(3, source) / level) << "the mono jack, sample " << n;
		}
	}
};

TEST_F(PolyphonyTest, EachChannelInComesOutOnTheSameChannelOneBlockLater) {
	// Blocks of four samples and more move in fours, shorter ones a sample at a time; a 0dBFS that is no power
	// of two divides.
	const struct {
		int ksmps;
		float level;
	} shapes[] = {{COPY_KSMPS, COPY_LEVEL}, {5, 3.f}, {3, COPY_LEVEL}, {2, 3.f}, {1, 1.f}};
	for (const auto& shape : shapes) {
		for (int count : {16, 5, 2}) {
			SCOPED_TRACE("ksmps " + std::to_string(shape.ksmps) + ", 0dBFS " + std::to_string((int) shape.level) + ", " +
			             std::to_string(count) + " channels");
			playAndCheckCopy(shape.ksmps * 6 + 3, [count](int64_t) { return count; }, shape.ksmps, shape.level);
			if (HasFatalFailure())
				return;
			EXPECT_DOUBLE_EQ(channel("in.channels"), (double) count);
		}
	}
}

TEST_F(PolyphonyTest, ChannelCountChangesWhileItRunsAndReachesCsoundAtTheNextBoundary) {
	// 3 channels, then 12 from the middle of block 4, then 1, then 16, then 7.
	playAndCheckCopy(COPY_KSMPS * 16, [](int64_t n) {
		return n < COPY_KSMPS * 4 + 3 ? 3 : n < COPY_KSMPS * 8 + 5 ? 12 : n < COPY_KSMPS * 11 ? 1 : n < COPY_KSMPS * 14 + 1 ? 16 : 7;
	});
}

TEST_F(PolyphonyTest, EveryChannelCarriesOverWhenTheInstanceChangesForANewRate) {
	// The block being filled when the instance for the new rate takes over
	// moves with it on every channel: no channel loses a block.
	OstrelRackModule* m = build("poly_copy.csd");
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	plugCable(m->outputs[POLY_OUT], 1);
	plugCable(m->inputs[POLY_IN], 16);
	APP->engine->setSampleRate(48000.f);
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	int64_t switchedAt = -1;
	for (int64_t n = 0; switchedAt < 0 || n < switchedAt + 4 * COPY_KSMPS; n++) {
		ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no instance at 48000 Hz";
		for (int c = 0; c < 16; c++)
			m->inputs[POLY_IN].voltages[c] = cableVoltage(c, n);
		step();
		if (switchedAt < 0 && m->running.sampleRate == 48000.0)
			switchedAt = n;
		// Give the compile time at each block boundary until it has taken over.
		if (switchedAt < 0 && n % COPY_KSMPS == 0)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		if (n < COPY_KSMPS)
			continue;
		ASSERT_EQ(m->outputs[POLY_OUT].channels, 16) << "sample " << n;
		for (int c = 0; c < 16; c++)
			ASSERT_FLOAT_EQ(m->outputs[POLY_OUT].voltages[c], cableVoltage(c, n - COPY_KSMPS) / COPY_LEVEL)
			    << "sample " << n << " channel " << c + 1 << (switchedAt >= 0 ? ", after the take-over" : "");
	}
}

TEST_F(PolyphonyTest, ChangedCountStaysUntilTheBlockBoundary) {
	OstrelRackModule* m = build("poly_copy.csd");
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	plugCable(m->outputs[POLY_OUT], 1);
	plugCable(m->inputs[POLY_IN], 4);
	// Calls 8, 16, 24, ... run a block: 26 calls end just after the third one.
	step(COPY_KSMPS * 3 + 2);
	EXPECT_EQ(m->outputs[POLY_OUT].channels, 4);
	EXPECT_DOUBLE_EQ(channel("in.channels"), 4.0);
	plugCable(m->inputs[POLY_IN], 9);
	step(COPY_KSMPS - 2);
	EXPECT_EQ(m->outputs[POLY_OUT].channels, 4) << "inside the block";
	EXPECT_DOUBLE_EQ(channel("in.channels"), 4.0) << "inside the block";
	step(1);
	EXPECT_EQ(m->outputs[POLY_OUT].channels, 9) << "after the boundary";
	EXPECT_DOUBLE_EQ(channel("in.channels"), 9.0) << "after the boundary";
}

TEST_F(PolyphonyTest, MonoCableOnAPolyphonicInputReachesEveryChannel) {
	OstrelRackModule* m = build("poly_copy.csd");
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	plugCable(m->inputs[POLY_IN], 1);
	m->inputs[POLY_IN].voltages[0] = 3.f;
	step(COPY_KSMPS * 3);
	EXPECT_DOUBLE_EQ(channel("in.channels"), 1.0) << "the count is the cable's own";
	for (int c = 1; c <= 16; c++) {
		MYFLT* buffer = audioChannel(c == 1 ? "in" : "in." + std::to_string(c));
		ASSERT_TRUE(buffer);
		for (int i = 0; i < COPY_KSMPS; i++)
			ASSERT_EQ(buffer[i], 3.0) << "channel " << c << " sample " << i;
	}
}

TEST_F(PolyphonyTest, ChannelsTheCableDoesNotCarryReadZero) {
	OstrelRackModule* m = build("poly_copy.csd");
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	const struct {
		const char* name;
		int count;
	} cases[] = {{"a cable of 2 channels", 2}, {"no cable", 0}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// Whatever the port holds above the count is not the cable's.
		for (int v = 0; v < rack::engine::PORT_MAX_CHANNELS; v++)
			m->inputs[POLY_IN].voltages[v] = 7.f;
		m->inputs[POLY_IN].channels = (uint8_t) c.count;
		if (c.count == 0)
			m->inputs[POLY_IN].voltages[0] = 0.f;
		step(COPY_KSMPS * 2);
		EXPECT_DOUBLE_EQ(channel("in.channels"), (double) c.count);
		for (int ch = 1; ch <= 16; ch++) {
			MYFLT* buffer = audioChannel(ch == 1 ? "in" : "in." + std::to_string(ch));
			ASSERT_TRUE(buffer);
			EXPECT_EQ(buffer[COPY_KSMPS - 1], ch <= c.count ? 7.0 : 0.0) << "channel " << ch;
		}
	}
}

TEST_F(PolyphonyTest, JacksOfOneChannelBesideThemStayMonophonic) {
	OstrelRackModule* m = build("poly_copy.csd");
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	// A polyphonic cable into the mono input: channel 1 reaches Csound, as before;
	// the mono output's count is never touched.
	plugCable(m->inputs[MONO_IN], 3);
	m->inputs[MONO_IN].voltages[0] = 1.5f;
	m->inputs[MONO_IN].voltages[1] = 9.f;
	plugCable(m->outputs[MONO_OUT], 1);
	step(COPY_KSMPS * 3);
	EXPECT_FLOAT_EQ(m->outputs[MONO_OUT].getVoltage(0), 1.5f / COPY_LEVEL);
	EXPECT_EQ(m->outputs[MONO_OUT].channels, 1);
	EXPECT_EQ(m->outputs[MONO_OUT].getVoltage(1), 0.f);
	m->outputs[MONO_OUT].channels = 0;
	step(COPY_KSMPS * 2);
	EXPECT_EQ(m->outputs[MONO_OUT].channels, 0);
}

TEST_F(PolyphonyTest, ChangingCountsAllocatesNothing) {
	if (!canCountAllocations())
		GTEST_SKIP() << "allocations are not counted under a sanitizer, which owns malloc";
	OstrelRackModule* m = build("poly_copy.csd");
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	plugCable(m->outputs[POLY_OUT], 1);
	step(4096);
	long allocations;
	{
		AllocationCounter counter;
		for (int i = 0; i < 200; i++) {
			plugCable(m->inputs[POLY_IN], i % 17);
			for (int c = 0; c < i % 17; c++)
				m->inputs[POLY_IN].voltages[c] = (float) c;
			step(13);
		}
		allocations = counter.count();
	}
	EXPECT_EQ(allocations, 0);
	EXPECT_EQ(m->running.result, 0);
}

// poly_out_count.csd: channel c of a 4-channel output carries c volts; the
// orchestra asks for the count in "want" unless it is 0.
TEST_F(PolyphonyTest, OutputPresentsTheCountTheOrchestraAsksForHeldToItsChannels) {
	OstrelRackModule* m = build("poly_out_count.csd");
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	const int ksmps = 4;
	rack::engine::Output& out = m->outputs[0];
	plugCable(out, 1);
	step(ksmps * 2);
	EXPECT_EQ(out.channels, 4) << "an orchestra that never sets the count presents all the channels";
	const struct {
		double wanted;
		int presented;
	} cases[] = {{2, 2}, {3, 3}, {2.4, 2}, {2.6, 3}, {99, 4}, {1, 1}, {-3, 1}, {0.4, 1}, {4, 4}, {1e300, 4}};
	for (const auto& c : cases) {
		module->running.csound->SetChannel("want", c.wanted);
		step(ksmps * 2);
		ASSERT_EQ(out.channels, c.presented) << "asked for " << c.wanted;
		for (int ch = 0; ch < rack::engine::PORT_MAX_CHANNELS; ch++)
			EXPECT_FLOAT_EQ(out.voltages[ch], ch < c.presented ? (float) (ch + 1) : 0.f) << "asked for " << c.wanted << ", channel " << ch + 1;
	}
	// An unplugged output stays unplugged.
	out.channels = 0;
	module->running.csound->SetChannel("want", 3.0);
	step(ksmps * 2);
	EXPECT_EQ(out.channels, 0);
}

TEST_F(PolyphonyTest, EndOfPerformanceSilencesEveryChannel) {
	OstrelRackModule* m = build("poly_score_end.csd");
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	rack::engine::Output& out = m->outputs[0];
	plugCable(out, 1);
	step(4 * 2);
	ASSERT_FLOAT_EQ(out.voltages[3], 4.f);
	// 0.01 s at 44100 Hz is 441 samples.
	for (int n = 0; n < 44100 && m->running.result == 0; n++)
		step();
	ASSERT_NE(m->running.result, 0);
	for (int c = 0; c < rack::engine::PORT_MAX_CHANNELS; c++)
		EXPECT_EQ(out.voltages[c], 0.f) << "channel " << c + 1;
}

TEST_F(PolyphonyTest, RefusedChannelsAreNamedAndTheJackKeepsWhatCsoundAccepted) {
	OstrelRackModule* m = build("poly_refused.csd");
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	EXPECT_NE(constructionOutput.find("Csound refused the channel \"in.3\"; input 0 carries only 2 channels\n"), std::string::npos)
	    << constructionOutput;
	EXPECT_NE(constructionOutput.find("Csound refused the control channel \"out.channels\"; output 0 presents all its channels\n"),
	          std::string::npos)
	    << constructionOutput;
	plugCable(m->inputs[0], 4);
	for (int c = 0; c < 4; c++)
		m->inputs[0].voltages[c] = (float) (c + 1);
	plugCable(m->outputs[0], 1);
	step(4 * 3);
	const rack::engine::Output& out = m->outputs[0];
	EXPECT_EQ(out.channels, 4);
	EXPECT_FLOAT_EQ(out.voltages[0], 1.f);
	EXPECT_FLOAT_EQ(out.voltages[1], 2.f);
	EXPECT_FLOAT_EQ(out.voltages[2], 3.f);
	EXPECT_FLOAT_EQ(out.voltages[3], 4.f);
}

// The example voice: one instrument instance per channel, each sounding on its own channel of OUT.
TEST_F(PolyphonyTest, ExampleVoicePlaysOneVoicePerChannel) {
	OstrelRackModule* m = buildFromCsd(readFile(std::string(OSTREL_SOURCE_DIR) + "/examples/05-poly-voice.csd"));
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	const int voices = 3;
	plugCable(m->inputs[0], voices);
	plugCable(m->inputs[1], voices);
	for (int c = 0; c < voices; c++) {
		m->inputs[0].voltages[c] = c * 0.25f;
		m->inputs[1].voltages[c] = 10.f;
	}
	plugCable(m->outputs[0], 1);
	plugCable(m->outputs[1], 1);
	std::vector<double> energy(rack::engine::PORT_MAX_CHANNELS, 0.0);
	for (int n = 0; n < 8820; n++) {
		step();
		for (int c = 0; c < rack::engine::PORT_MAX_CHANNELS; c++)
			energy[c] += (double) m->outputs[0].voltages[c] * m->outputs[0].voltages[c];
	}
	EXPECT_EQ(m->outputs[0].channels, voices) << "OUT follows the V/OCT cable";
	for (int c = 0; c < rack::engine::PORT_MAX_CHANNELS; c++) {
		if (c < voices)
			EXPECT_GT(energy[c], 1000.0) << "voice " << c + 1 << " sounds";
		else
			EXPECT_EQ(energy[c], 0.0) << "channel " << c + 1;
	}
	EXPECT_NE(m->outputs[1].getVoltage(), 0.f) << "MIX";
	// Lamp c is light c: the first three voices' envelopes are open, the rest closed.
	for (int c = 0; c < 16; c++)
		EXPECT_EQ(m->lights[c].getBrightness() > 0.5f, c < voices) << "lamp " << c + 1;
}

} // namespace
