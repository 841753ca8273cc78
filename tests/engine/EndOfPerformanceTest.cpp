// The end of a performance, by the score, by exitnow or by a failed step: one
// line with Csound's result, the CV outputs fall to 0 V and the lights go dark
// (a gate held for ever is a stuck note), and the parameters keep their values.
#include "EngineFixture.hpp"
#include "StdoutCapture.hpp"
#include "AddressSanitizer.hpp"

// The failing orchestra asks for a delay line Csound cannot allocate.
OSTREL_LET_ALLOCATIONS_FAIL_WITH_NULL()

using namespace ostreltest;

namespace {

struct EndCase {
	const char* name;
	const char* fixture;
	const char* how;
	const char* level;
};

class EndOfPerformanceTest : public EngineTest, public ::testing::WithParamInterface<EndCase> {};

size_t occurrences(const std::string& text, const std::string& part) {
	size_t count = 0;
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
		count++;
	return count;
}

TEST_P(EndOfPerformanceTest, SaysSoOnceAndLetsOutputsAndLightsFall) {
	OstrelRackModule* m = build(GetParam().fixture);
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	StdoutCapture capture;
	testing::internal::CaptureStderr();
	m->params[0].setValue(0.8f);
	step(16 * 4);
	ASSERT_EQ(m->outputs[0].getVoltage(), 10.f) << "the gate is open while the instrument plays";
	ASSERT_EQ(m->lights[0].getBrightness(), 1.f);
	int64_t n = 0;
	while (m->running.result == 0 && n < 44100) {
		step();
		n++;
	}
	const int result = m->running.result;
	ASSERT_NE(result, 0) << "the performance should have ended";
	EXPECT_EQ(m->outputs[0].getVoltage(), 0.f);
	EXPECT_EQ(m->lights[0].getBrightness(), 0.f);
	step(16 * 10);
	EXPECT_EQ(m->outputs[0].getVoltage(), 0.f);
	EXPECT_EQ(m->lights[0].getBrightness(), 0.f);
	EXPECT_FLOAT_EQ(m->params[0].getValue(), 0.8f);
	// The line comes from the module's service thread, or at the latest when the module goes.
	APP->engine->removeModule(m);
	module.reset();
	const std::string printed = capture.take();
	const std::string log = testing::internal::GetCapturedStderr();
	const std::string line = "Csound's performance ended (result " + std::to_string(result) + "): " + GetParam().how +
	                         "; the CV outputs are at 0 V and the lights dark, the parameters keep their values";
	EXPECT_EQ(occurrences(printed, line + "\n"), 1u) << printed;
	EXPECT_EQ(occurrences(log, std::string(" ") + GetParam().level + " "), 1u) << log;
	EXPECT_EQ(occurrences(log, line), 1u) << log;
}

INSTANTIATE_TEST_SUITE_P(Ends, EndOfPerformanceTest,
	::testing::Values(EndCase{"ScoreEnds", "gate_score_end.csd", "the score ended", "info"},
	                  EndCase{"Exitnow", "exitnow.csd", "the orchestra called exitnow", "info"},
	                  EndCase{"FatalError", "perf_error.csd", "a performance step failed", "warn"}),
	[](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

} // namespace
