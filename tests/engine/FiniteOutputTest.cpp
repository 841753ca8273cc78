// Rack's voltages are finite: every CV output and every light is 0 wherever
// Csound's value is not a finite voltage, and a 0dBFS of 0 or below is said.
#include "EngineFixture.hpp"

#include <cmath>
#include <limits>

using namespace ostreltest;

namespace {

class FiniteOutputTest : public EngineTest {};

TEST_F(FiniteOutputTest, InfinityAndNaNFromTheOrchestraReachTheRackAsZero) {
	OstrelRackModule* m = build("non_finite.csd");
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	// The counts are asserted first because the loops below index five outputs and four lights
	// directly.
	ASSERT_EQ(m->outputs.size(), 5u);
	ASSERT_EQ(m->lights.size(), 4u);
	struct Expected {
		float outputs[5];
		float lights[4];
	};
	// inverse, ratio, -inverse, 1e300, 0.5; lights: inverse, ratio, 1e300, 0.25.
	const Expected atZero = {{0.f, 0.f, 0.f, 0.f, 0.5f}, {0.f, 0.f, 0.f, 0.25f}};
	const Expected atHalf = {{2.f, 1.f, -2.f, 0.f, 0.5f}, {2.f, 1.f, 0.f, 0.25f}};
	// Going back to 0 at the end shows that outputs which have carried finite voltages return to 0
	// V. The 1e300 entries expect 0 at both knob positions: finite as a double, it is too large
	// for a float.
	const struct {
		float knob;
		const Expected& expected;
	} cases[] = {{0.f, atZero}, {0.5f, atHalf}, {0.f, atZero}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.knob);
		m->params[0].setValue(c.knob);
		// Finiteness is required at each of the 48 steps, so also while the knob's change is on
		// its way; exact values are compared only afterwards.
		for (int n = 0; n < 16 * 3; n++) {
			step();
			for (size_t k = 0; k < 5; k++)
				ASSERT_TRUE(std::isfinite(m->outputs[k].getVoltage())) << "output " << k << " sample " << n;
			for (size_t i = 0; i < 4; i++)
				ASSERT_TRUE(std::isfinite(m->lights[i].getBrightness())) << "light " << i << " sample " << n;
		}
		for (size_t k = 0; k < 5; k++)
			EXPECT_EQ(m->outputs[k].getVoltage(), c.expected.outputs[k]) << "output " << k;
		for (size_t i = 0; i < 4; i++)
			EXPECT_EQ(m->lights[i].getBrightness(), c.expected.lights[i]) << "light " << i;
	}
	// The last case left the knob at 0, and the channel itself still holds infinity: the zero
	// appears on the way to the light, not in Csound.
	EXPECT_TRUE(std::isinf(channel("inverseLight")));
}

TEST_F(FiniteOutputTest, VoltagesOfEveryKindOfSampleAreFinite) {
	OstrelRackModule* m = build("copy_ksmps1.csd");
	const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
	const float largest = std::numeric_limits<float>::max();
	// Past the largest float, but nearer to it than to the next power of two: it rounds to the largest float.
	const double roundsToLargest = 3.4028235e38;
	const struct {
		double sample;
		float volts;
	} cases[] = {{0.5, 0.5f}, {-3.0, -3.f}, {nan, 0.f}, {inf, 0.f}, {-inf, 0.f}, {1e300, 0.f}, {-1e39, 0.f}, {3e38, 3e38f},
	             {roundsToLargest, largest}, {-roundsToLargest, -largest}, {3.4028236e38, 0.f}};
	for (const auto& c : cases)
		EXPECT_EQ(ostrelOutputVoltage((MYFLT) c.sample, m->running.outputScaleIsExact, m->running.outputScale, m->running.zeroDBFS), c.volts)
		    << c.sample;
}

TEST_F(FiniteOutputTest, A0dBFSNotAbove0IsSaidAndKeepsTheOutputsAt0V) {
	const std::string text = readFile(fixture("engine/copy_ksmps32.csd"));
	const struct {
		const char* level;
		float zeroDBFS;
		const char* message;  // empty: nothing said, the CV passes
	} cases[] = {
	    {"0", 0.f, "OstrelRack.csd: 0dbfs is 0; a level must be above 0, so the CV outputs stay at 0 V; set 0dbfs to a positive number such as 1\n"},
	    {"-2 (Csound keeps its default)", 32768.f, ""},
	    {"2", 2.f, ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.level);
		std::string csd = text;
		size_t at = csd.find("0dbfs = 1");
		ASSERT_NE(at, std::string::npos);
		// Only the text before the first space goes into the orchestra, so the second case writes
		// "0dbfs = -2"; without a space, find gives npos and substr keeps the whole string.
		csd.replace(at, 9, std::string("0dbfs = ") + std::string(c.level).substr(0, std::string(c.level).find(' ')));
		OstrelRackModule* m = buildFromCsd(csd);
		ASSERT_EQ(m->running.result, 0) << constructionOutput;
		EXPECT_EQ(m->running.zeroDBFS, c.zeroDBFS) << "Csound's own value is kept";
		m->inputs[0].setVoltage(1.f);
		step(32 * 3);
		if (*c.message) {
			EXPECT_NE(constructionOutput.find(c.message), std::string::npos) << constructionOutput;
			EXPECT_EQ(m->outputs[0].getVoltage(), 0.f);
		}
		else {
			EXPECT_EQ(constructionOutput.find("0dbfs is"), std::string::npos) << constructionOutput;
			// 1 V in comes out divided by the level in force: 0.5 V for 2, and 1/32768 V where -2
			// was written.
			EXPECT_FLOAT_EQ(m->outputs[0].getVoltage(), 1.f / c.zeroDBFS);
		}
	}
}

} // namespace
