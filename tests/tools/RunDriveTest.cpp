// `ostrelrack run` playing a little patch: parameters that move at given
// times, gates, voltage steps and one channel of a cable at a time, read back
// from the dump, sample by sample.
#include <gtest/gtest.h>

#include "TestHost.hpp"
#include "ToolsTestHelpers.hpp"

using namespace ostreltest;

namespace {

// At 1000 Hz every sample is a millisecond, so times in the forms are sample indices over 1000.
const std::string AT_1000_HZ = " --sample-rate 1000 --dump-outputs -";

// copy_ksmps1.csd plays its input one sample late.
TEST(RunDrive, GateAndStepsInputsChangeAtTheirSamples) {
	ToolRun gate = runTool("run " + shellQuoted(fixture("engine/copy_ksmps1.csd")) + " --samples 40 --input 0=gate:0.01:0.004" + AT_1000_HZ);
	ASSERT_EQ(gate.status, 0) << gate.err;
	std::vector<std::vector<double>> rows = dumpRows(gate.out);
	ASSERT_EQ(rows.size(), 40u) << gate.out;
	for (int n = 1; n < 40; n++)
		EXPECT_EQ(rows[n][1], (n - 1) % 10 < 4 ? 10.0 : 0.0) << "sample " << n;

	// A ramp from 1 V at 0 s to 3 V at 10 ms, then a step to -2 V at 15 ms.
	ToolRun steps = runTool("run " + shellQuoted(fixture("engine/copy_ksmps1.csd")) + " --samples 30 --input 0=steps:1@0,~3@0.01,-2@0.015" + AT_1000_HZ);
	ASSERT_EQ(steps.status, 0) << steps.err;
	rows = dumpRows(steps.out);
	ASSERT_EQ(rows.size(), 30u) << steps.out;
	for (int n = 1; n < 30; n++) {
		const int m = n - 1;
		const double expected = m < 10 ? 1 + 2 * m / 10.0 : m < 15 ? 3 : -2;
		EXPECT_NEAR(rows[n][1], expected, 1e-6) << "sample " << n;
	}
}

// params.csd sends its parameter to outP: the value the block before read at its start, four samples a block.
TEST(RunDrive, TimedParameterStepsAndRampsAtItsTimes) {
	ToolRun r = runTool("run " + shellQuoted(fixture("engine/params.csd")) + " --samples 40 --param 0=0.2@0,0.6@0.012,~1@0.032" + AT_1000_HZ);
	ASSERT_EQ(r.status, 0) << r.err;
	std::vector<std::vector<double>> rows = dumpRows(r.out);
	ASSERT_EQ(rows.size(), 40u) << r.out;
	auto value = [](int m) { return m < 12 ? 0.2 : m < 32 ? 0.6 + 0.4 * (m - 12) / 20.0 : 1.0; };
	for (int n = 8; n < 40; n++)
		EXPECT_NEAR(rows[n][1], value(4 * (n / 4 - 1)), 1e-6) << "sample " << n;
}

// poly_copy.csd halves each channel of its cable into "out", eight samples late.
TEST(RunDrive, OneChannelOfACableAtATime) {
	ToolRun r = runTool("run " + shellQuoted(fixture("engine/poly_copy.csd")) + " --samples 16 --input 0.1=dc:1 --input 0.3=steps:0@0,-2@0.004" +
	                    AT_1000_HZ);
	ASSERT_EQ(r.status, 0) << r.err;
	std::vector<std::string> poly = dumpFields(r.out, 0);
	ASSERT_EQ(poly.size(), 16u) << r.out;
	EXPECT_EQ(poly[8], "0.5,0,0") << "channel 2 has no signal of its own; channel 3 steps at 4 ms";
	EXPECT_EQ(poly[12], "0.5,0,-1");
}

// A gate's period and width in samples are whole numbers; one far longer
// than any run (past what an integer of samples holds) means the same as one
// a little longer than the run: no edge to come.
struct LongGate {
	const char* name;
	const char* signal;
	const char* sampleRate;
	/** Samples from the start of the run at 10 V; the rest are at 0 V. */
	int high;
};

class RunDriveLongGates : public ::testing::TestWithParam<LongGate> {};

TEST_P(RunDriveLongGates, HaveNoEdgePastTheRun) {
	ToolRun r = runTool("run " + shellQuoted(fixture("engine/copy_ksmps1.csd")) + " --samples 40 --input 0=" + GetParam().signal + " --sample-rate " +
	                    GetParam().sampleRate + " --dump-outputs -");
	ASSERT_EQ(r.status, 0) << r.err;
	std::vector<std::vector<double>> rows = dumpRows(r.out);
	ASSERT_EQ(rows.size(), 40u) << r.out;
	for (int n = 1; n < 40; n++)
		EXPECT_EQ(rows[n][1], n - 1 < GetParam().high ? 10.0 : 0.0) << "sample " << n;
}

INSTANTIATE_TEST_SUITE_P(Cases, RunDriveLongGates, ::testing::Values(
	LongGate{"PeriodAsLongAsTheRun", "gate:0.08", "1000", 40},
	LongGate{"PeriodPastTheSamplesAnIntegerHolds", "gate:1e16", "44100", 40},
	LongGate{"PeriodNearTheLargestNumber", "gate:1e300", "44100", 40},
	LongGate{"LongPeriodWithAWidthOfFiveSeconds", "gate:1e16:5", "44100", 40},
	LongGate{"LongPeriodWithAWidthInsideTheRun", "gate:1e300:0.012", "1000", 12},
	LongGate{"LongPeriodWithNoWidth", "gate:1e300:0", "1000", 0}),
	[](const ::testing::TestParamInfo<LongGate>& info) { return std::string(info.param.name); });

struct BadForm {
	const char* name;
	std::string arguments;
	const char* message;
};

class RunDriveErrors : public ::testing::TestWithParam<BadForm> {};

TEST_P(RunDriveErrors, AreRefusedWithStatusTwo) {
	ToolRun r = runTool(GetParam().arguments);
	EXPECT_EQ(r.status, 2) << r.err;
	EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
}

const std::string PARAMS = "run " + shellQuoted(fixture("engine/params.csd")) + " --seconds 1 ";
const std::string POLY = "run " + shellQuoted(fixture("engine/poly_copy.csd")) + " --seconds 1 ";

INSTANTIATE_TEST_SUITE_P(Cases, RunDriveErrors, ::testing::Values(
	BadForm{"UnsortedTimes", PARAMS + "--param 0=0.2@0.5,0.3@0.2", "--param 0: \"0.3@0.2\": the times must rise, and 0.2 s does not come after 0.5 s"},
	BadForm{"TimePastTheRun", PARAMS + "--param 0=0.2@0,0.4@2", "\"0.4@2\": 2 s is past the end of the run at 1 s; run longer (--seconds) or drop the point"},
	BadForm{"ValueNotANumber", PARAMS + "--param 0=x@0", "\"x@0\": the value \"x\" is not a number"},
	BadForm{"HeldValueNotANumber", PARAMS + "--param 0=loud", "bad --param \"0=loud\": the value \"loud\" is not a number"},
	BadForm{"TimeNotANumber", PARAMS + "--param 0=1@soon", "the time \"soon\" is not a number of seconds from 0"},
	BadForm{"PointWithoutATime", PARAMS + "--param 0=1@0,2", "\"2\" has no time: write each point as V@T, or ~V@T for a ramp to it"},
	BadForm{"StepsUnsorted", POLY + "--input 0=steps:1@0.5,2@0.5", "--input 0: bad steps in \"steps:1@0.5,2@0.5\": \"2@0.5\": the times must rise"},
	BadForm{"GateWithoutAPeriod", POLY + "--input 0=gate:0", "bad gate in \"gate:0\""},
	BadForm{"GateWiderThanItsPeriod", POLY + "--input 0=gate:1:2", "a width from 0 to the period"},
	BadForm{"CableWholeAndByChannel", POLY + "--input 0=dc:1 --input 0.2=dc:1", "input 0 is given both whole (K=SIGNAL) and by channel (K.C=SIGNAL)"},
	BadForm{"ChannelPastSixteen", POLY + "--input 0.17=dc:1", "bad --input \"0.17=dc:1\" (K=SIGNAL, or K.C=SIGNAL for channel C from 1 to 16)"},
	BadForm{"ChannelGivenACable", POLY + "--input 0.2=dc:1,2", "a channel takes a signal of one channel"},
	BadForm{"PlotWindowPastTheRun", PARAMS + "--plot x.png --plot-window 0.5:2", "bad --plot-window \"0.5:2\" (T0:T1 in seconds, 0 <= T0 < T1 <= 1"},
	BadForm{"PlotWindowBackwards", PARAMS + "--plot x.png --plot-window 0.5:0.2", "bad --plot-window"},
	BadForm{"PlotSizeTooSmall", PARAMS + "--plot x.png --plot-size 10x10", "bad --plot-size \"10x10\""},
	BadForm{"PlotOptionWithoutAPlot", PARAMS + "--plot-window 0:1", "give --plot FILE.png as well"},
	BadForm{"CompileLimitOfZero", PARAMS + "--compile-limit 0", "bad --compile-limit \"0\" (seconds, above 0 and at most 86400)"}),
	[](const ::testing::TestParamInfo<BadForm>& info) { return std::string(info.param.name); });

} // namespace
