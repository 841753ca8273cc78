// The block forms of the audio path's conversions give, sample for sample,
// what the one-sample forms give: every block length (the four-at-a-time
// body and the samples past it), every channel count (whole and partial
// groups of four), output counts below the jack's channels, and samples that
// are no finite voltage.
#include "../../src/module/PolyBlocks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

const int MAX_CHANNELS = 16;

// Samples of every kind an orchestra can leave in its buffers: ordinary ones,
// ones past the largest float, infinities and NaN.
std::vector<MYFLT> someSamples(std::mt19937& random, int count) {
	const MYFLT specials[] = {std::numeric_limits<MYFLT>::quiet_NaN(), std::numeric_limits<MYFLT>::infinity(),
	                          -std::numeric_limits<MYFLT>::infinity(), 1e300, -1e39, 3e38, 3.4028235e38, -3.4028236e38, -0.0, 0.5};
	std::uniform_real_distribution<MYFLT> ordinary(-12.0, 12.0);
	std::vector<MYFLT> samples((size_t) count);
	for (int i = 0; i < count; i++)
		samples[(size_t) i] = random() % 5 == 0 ? specials[random() % 10] : ordinary(random);
	return samples;
}

// Equal as voltages: the same float, or both NaN (which no conversion here may give).
bool sameVolts(float a, float b) {
	return std::memcmp(&a, &b, sizeof a) == 0 || a == b;
}

const struct Scaling {
	const char* name;
	bool exact;
	double scale;
	float level;
} SCALINGS[] = {{"0dBFS 1", true, 1.0, 1.f}, {"0dBFS 4", true, 0.25, 4.f}, {"0dBFS 3", false, 1.0 / 3.0, 3.f}, {"0dBFS 0", true, 0.0, 0.f}};

const int BLOCKS[] = {1, 2, 3, 4, 5, 7, 8, 9, 16, 17};

// Each instruction set's form of the output block, where the processor has
// it, for a scaling that multiplies and for one that divides.
const bool ALWAYS = true;
typedef void (*BlockForm)(const MYFLT* samples, float* voltages, int count, double factor);
const struct {
	const char* name;
	BlockForm exact;
	BlockForm divided;
	/** Whether the processor has it: read when the test runs, after the plug-in's start-up set it. */
	const bool* present;
} BLOCK_FORMS[] = {
#if defined(__SSE2__)
    {"SSE2", ostrelOutputVoltagesBy4<true>, ostrelOutputVoltagesBy4<false>, &ALWAYS},
#endif
#if defined(OSTREL_OUTPUT_VOLTAGES_AVX)
    {"AVX", ostrelOutputVoltagesAvx<true>, ostrelOutputVoltagesAvx<false>, &ostrelProcessorHasAvx},
#endif
};

// The block as the audio path converts it (name NULL), or in one form.
void convertBlock(const char* form, const std::vector<MYFLT>& samples, std::vector<float>& voltages, const Scaling& s) {
	const int count = (int) samples.size();
	for (const auto& f : BLOCK_FORMS) {
		if (form && std::string(form) == f.name) {
			if (s.exact)
				f.exact(samples.data(), voltages.data(), count, s.scale);
			else
				f.divided(samples.data(), voltages.data(), count, (double) s.level);
			return;
		}
	}
	ostrelOutputVoltages(samples.data(), voltages.data(), count, s.exact, s.scale, s.level);
}

TEST(BlockTurnsTest, AnOutputBlockIsEachSampleAsAVoltage) {
	std::mt19937 random(7);
	std::vector<const char*> forms = {NULL};
	for (const auto& f : BLOCK_FORMS) {
		if (*f.present)
			forms.push_back(f.name);
	}
	for (const char* form : forms) {
		for (const Scaling& s : SCALINGS) {
			for (int count : BLOCKS) {
				SCOPED_TRACE(std::string(form ? form : "as the audio path chooses") + ", " + s.name + ", block of " + std::to_string(count));
				const std::vector<MYFLT> samples = someSamples(random, count);
				std::vector<float> voltages((size_t) count + 1, 99.f);
				convertBlock(form, samples, voltages, s);
				for (int i = 0; i < count; i++) {
					const float expected = ostrelOutputVoltage(samples[(size_t) i], s.exact, s.scale, s.level);
					EXPECT_TRUE(sameVolts(voltages[(size_t) i], expected)) << "sample " << i << ": " << voltages[(size_t) i] << " for " << expected;
					EXPECT_TRUE(std::isfinite(voltages[(size_t) i])) << "sample " << i;
				}
				EXPECT_EQ(voltages[(size_t) count], 99.f) << "nothing is written past the block";
			}
		}
	}
}

// Csound's buffers of a jack: one per channel, each a block long.
struct Voices {
	std::vector<std::vector<MYFLT>> buffers;
	MYFLT* pointers[MAX_CHANNELS];
	Voices(int channels, int samples, MYFLT fill) : buffers((size_t) channels, std::vector<MYFLT>((size_t) samples, fill)) {
		for (int c = 0; c < MAX_CHANNELS; c++)
			pointers[c] = c < channels ? buffers[(size_t) c].data() : NULL;
	}
};

TEST(BlockTurnsTest, InputRowsReachEachChannelsBuffer) {
	std::mt19937 random(11);
	for (int channels = 2; channels <= MAX_CHANNELS; channels++) {
		for (int samples : BLOCKS) {
			SCOPED_TRACE(std::to_string(channels) + " channels, block of " + std::to_string(samples));
			const int stride = ostrelRowStride(channels);
			ASSERT_EQ(stride % 4, 0);
			ASSERT_GE(stride, channels);
			std::vector<float> rows((size_t) (stride * samples));
			for (float& v : rows)
				v = (float) (random() % 2001) / 100.f - 10.f;
			// One sample more in each buffer: the turn writes only the block.
			Voices voices(channels, samples + 1, -99.0);
			ostrelRowsToVoices(rows.data(), stride, voices.pointers, channels, samples);
			for (int c = 0; c < channels; c++) {
				for (int i = 0; i < samples; i++)
					ASSERT_EQ(voices.pointers[c][i], (MYFLT) rows[(size_t) (i * stride + c)]) << "channel " << c << " sample " << i;
				EXPECT_EQ(voices.pointers[c][samples], -99.0) << "channel " << c;
			}
		}
	}
}

TEST(BlockTurnsTest, OutputRowsHoldThePresentedChannelsAsVoltagesAndZeroPastThem) {
	std::mt19937 random(13);
	const int channelCounts[] = {2, 3, 4, 5, 8, 13, 16};
	for (const Scaling& s : SCALINGS) {
		for (int channels : channelCounts) {
			for (int presented : {1, channels / 2 + 1, channels}) {
				for (int samples : BLOCKS) {
					SCOPED_TRACE(std::string(s.name) + ", " + std::to_string(presented) + " of " + std::to_string(channels) +
					             " channels, block of " + std::to_string(samples));
					Voices voices(channels, samples, 0.0);
					for (std::vector<MYFLT>& buffer : voices.buffers) {
						const std::vector<MYFLT> samplesOfOne = someSamples(random, samples);
						std::copy(samplesOfOne.begin(), samplesOfOne.end(), buffer.begin());
					}
					const int stride = ostrelRowStride(channels);
					std::vector<float> rows((size_t) (stride * samples + 1), 99.f);
					ostrelVoicesToRows(voices.pointers, presented, rows.data(), stride, samples, s.exact, s.scale, s.level);
					for (int i = 0; i < samples; i++) {
						for (int c = 0; c < stride; c++) {
							const float expected =
							    c < presented ? ostrelOutputVoltage(voices.pointers[c][i], s.exact, s.scale, s.level) : 0.f;
							ASSERT_TRUE(sameVolts(rows[(size_t) (i * stride + c)], expected)) << "channel " << c << " sample " << i;
						}
					}
					EXPECT_EQ(rows.back(), 99.f) << "nothing is written past the rows";
				}
			}
		}
	}
}

TEST(BlockTurnsTest, ARowIsCopiedWhole) {
	for (int stride : {4, 8, 12, 16}) {
		float from[MAX_CHANNELS], to[MAX_CHANNELS + 1];
		for (int c = 0; c < MAX_CHANNELS; c++) {
			from[c] = (float) c + 0.5f;
			to[c] = -1.f;
		}
		to[MAX_CHANNELS] = -1.f;
		ostrelCopyRow(to, from, stride);
		for (int c = 0; c <= MAX_CHANNELS; c++)
			EXPECT_EQ(to[c], c < stride ? from[c] : -1.f) << "stride " << stride << " channel " << c;
	}
}

} // namespace
