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

// An orchestra of instr 1 with the given body, and a score that plays it.
std::string orchestraWith(const std::string& body) {
	return "<CsoundSynthesizer>\n<CsInstruments>\nksmps = 16\n0dbfs = 1\ninstr 1\n" + body +
	       "\nendin\n</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
}

// Csound's first error keeps its line and what Csound says on the lines after
// it, whatever the length of the token it names.
TEST_F(MessagesTest, TheFirstErrorKeepsItsLineAndDetail) {
	const struct {
		const char* name;
		std::string body;
		std::string error;
	} cases[] = {
	    {"syntax error", "aout oscil oscil ,, =", "line 6: syntax error, unexpected ','"},
	    {"type error", "a1 vco2 0.5, 440, \"x\"\nout a1",
	     "line 6: Unable to find opcode entry for 'vco2' with matching argument types: Found: a vco2 ccS"},
	    {"variable used before defined", "out amix", "line 6: Variable 'amix' used before defined"},
	    {"a token of 3000 characters", "a1 = 1 " + std::string(3000, 'x') + " 2",
	     "line 6: syntax error, unexpected T_IDENT, expecting NEWLINE or ',' (token \"" + std::string(40, 'x') + "...\")"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		OstrelRackModule* m = buildFromCsd(orchestraWith(c.body));
		ASSERT_NE(m->running.result, 0);
		EXPECT_EQ(m->running.messages->firstError().rfind(c.error, 0), 0u) << m->running.messages->firstError();
		EXPECT_EQ(m->statusLine().rfind("Csound could not compile: " + c.error, 0), 0u) << m->statusLine();
	}
}

// An init error is said as one, on the status line while the orchestra plays
// on and in the line that says the performance ended.
TEST_F(MessagesTest, AnInitErrorIsSaidAsOne) {
	OstrelRackModule* m = buildFromCsd("<CsoundSynthesizer>\n<CsInstruments>\nksmps = 16\n0dbfs = 1\ninstr 1\n"
	                                   "kx chnget \"gainz\"\nchnset \"s\", \"gainz\"\nendin\n</CsInstruments>\n"
	                                   "<CsScore>\ni1 0 0.05\ni1 0.1 0.05\n</CsScore>\n</CsoundSynthesizer>\n");
	ASSERT_EQ(m->running.result, 0);
	step(64);
	const std::string error = "instr 1, line 7: channel already exists with incompatible type";
	EXPECT_EQ(m->statusLine(), "Init error: " + error);
	const std::string printed = printedBy([&] {
		stepUntil([&] { return m->running.result != 0; }, 10.0);
		std::this_thread::sleep_for(std::chrono::milliseconds(200));
	});
	EXPECT_EQ(m->statusLine(), "Performance ended: the score ended; first init error: " + error);
	EXPECT_NE(printed.find("the score ended; first init error: " + error), std::string::npos) << printed;
}

} // namespace
