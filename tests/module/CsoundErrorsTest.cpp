// A header that fails in Csound's start says its own error, not one of the
// reports Csound makes at the error level before it.
#include "../engine/EngineFixture.hpp"

using namespace ostreltest;

namespace {

class CsoundErrorsTest : public EngineTest {};

// A GEN01 that cannot open its file in the orchestra's header fails Csound's
// start after Csound has reported its version, its rates and its timings at
// the error level: the first error is the GEN01's, with its line.
TEST_F(CsoundErrorsTest, AHeaderWhoseGen01FailsSaysItsOwnError) {
	OstrelRackModule* m = buildFromCsd("cvoutput bounds(78, 320, 24, 24), channel(\"out\")\n"
	                                   "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = 16\n0dbfs = 1\n"
	                                   "giTab ftgen 0, 0, 0, 1, \"missing.wav\", 0, 0, 0\n"
	                                   "instr 1\nchnset a(0), \"out\"\nendin\n</CsInstruments>\n"
	                                   "<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n");
	ASSERT_NE(m->running.result, 0);
	const std::string first = m->running.messages->firstError();
	EXPECT_EQ(first.rfind("line 8: ", 0), 0u) << first;
	EXPECT_NE(first.find("Failed to open file missing.wav"), std::string::npos) << first;
	EXPECT_EQ(m->statusLine(), "Csound could not compile: " + first);
	EXPECT_NE(constructionOutput.find("Csound's first error: " + first + "\n"), std::string::npos) << constructionOutput;
}

} // namespace
