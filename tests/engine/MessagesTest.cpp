// The module's lines: every channel Csound refuses is said, with the reason, on
// standard output and in the host's log; the rest of the module plays on.
#include "EngineFixture.hpp"

using namespace ostreltest;

namespace {

class MessagesTest : public EngineTest {};

TEST_F(MessagesTest, EachRefusedChannelGetsOneLineNamingItAndWhy) {
	testing::internal::CaptureStderr();
	OstrelRackModule* m = build("refusals.csd");
	const std::string log = testing::internal::GetCapturedStderr();
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	const char* const lines[] = {
	    "Csound refused the rslider channel \"knob\": the orchestra uses it as an audio channel; parameter 0 does not reach Csound",
	    "Csound refused the checkbox channel \"words\": the orchestra uses it as a string channel; parameter 1 does not reach Csound",
	    "Csound refused the light channel \"glow\": the orchestra uses it as an audio channel; light 0 stays dark",
	    "Csound refused the CV output channel \"ctl\"; output 0 stays silent",
	    "Csound refused the CV input channel \"words\"; input 0 is not read",
	};
	for (const char* line : lines) {
		SCOPED_TRACE(line);
		EXPECT_NE(constructionOutput.find(std::string(line) + "\n"), std::string::npos) << constructionOutput;
		EXPECT_NE(log.find(std::string(" warn ")), std::string::npos) << log;
		EXPECT_NE(log.find(std::string(line) + "\n"), std::string::npos) << log;
	}
	EXPECT_EQ(constructionOutput.find("channel \"fine\""), std::string::npos) << "an accepted channel is not mentioned";
	EXPECT_EQ(constructionOutput.find("channel \"lit\""), std::string::npos);

	// The accepted ones work: the knob on "fine" reaches the light on "lit".
	m->params[2].setValue(0.75f);
	step(16 * 3);
	EXPECT_FLOAT_EQ(m->lights[1].getBrightness(), 0.75f);
	EXPECT_EQ(m->lights[0].getBrightness(), 0.f);
	EXPECT_EQ(m->outputs[0].getVoltage(), 0.f);
}

// The host's log line has the real SDK's shape: time, level, source position, text.
TEST_F(MessagesTest, LogLinesHaveTheHostsShape) {
	testing::internal::CaptureStderr();
	WARN("a %s of %d", "test", 3);
	INFO("plain");
	const std::string log = testing::internal::GetCapturedStderr();
	EXPECT_TRUE(testing::internal::RE::PartialMatch(log, testing::internal::RE("^\\[[0-9]+\\.[0-9][0-9][0-9] warn .*MessagesTest\\.cpp:[0-9]+\\] a test of 3\n")))
	    << log;
	EXPECT_NE(log.find(" info "), std::string::npos) << log;
	EXPECT_NE(log.find("] plain\n"), std::string::npos) << log;
}

} // namespace
