// What goes wrong in a note is said on the status line and in the log: an
// init error or a performance error (the note aborted), whichever came first,
// with its instrument and line; and a header that fails in Csound's start
// says its own error, not one of the reports Csound makes at the error level.
#include "../engine/EngineFixture.hpp"

using namespace ostreltest;

namespace {

class CsoundErrorsTest : public EngineTest {
protected:
	/** Steps the engine until the service thread has had a round or two, and returns what was printed meanwhile. */
	std::string printedOverRounds() {
		return printedBy([&] {
			for (int i = 0; i < 4; i++) {
				step(64);
				std::this_thread::sleep_for(std::chrono::milliseconds(60));
			}
		});
	}
};

// A jack's audio channel read at k-rate: Csound warns that the channel exists
// with another type, and the next block aborts the note with a PERF ERROR.
const std::string VOCT_AT_K_RATE = "cvinput bounds(18, 320, 24, 24), channel(\"voct\")\n"
                                   "cvoutput bounds(78, 320, 24, 24), channel(\"out\")\n"
                                   "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = 16\n0dbfs = 1\n"
                                   "instr 1\nkvoct chnget \"voct\"\nchnset oscili(0.5, 440 * 2 ^ kvoct), \"out\"\nendin\n"
                                   "</CsInstruments>\n<CsScore>\ni1 0 0.1\n</CsScore>\n</CsoundSynthesizer>\n";

TEST_F(CsoundErrorsTest, APerformanceErrorIsSaidOnTheStatusLineInTheLogAndAtTheEnd) {
	OstrelRackModule* m = buildFromCsd(VOCT_AT_K_RATE);
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	const std::string error = "instr 1, line 10: chnget.k: not initialised";
	const std::string printed = printedOverRounds();
	EXPECT_EQ(m->statusLine(), "Performance error: " + error);
	EXPECT_EQ(m->running.messages->perfErrors.load(), 1);
	EXPECT_EQ(m->running.messages->initErrors.load(), 0);
	EXPECT_NE(printed.find(": Csound's first performance error: " + error + "; that note was aborted\n"), std::string::npos) << printed;

	const std::string atTheEnd = printedBy([&] {
		stepUntil([&] { return m->running.result != 0; }, 10.0);
		std::this_thread::sleep_for(std::chrono::milliseconds(200));
	});
	EXPECT_EQ(m->statusLine(), "Performance ended: the score ended; first performance error: " + error);
	EXPECT_NE(atTheEnd.find("the score ended; first performance error: " + error), std::string::npos) << atTheEnd;
	EXPECT_EQ(atTheEnd.find("Csound's first performance error"), std::string::npos) << "said once:\n" << atTheEnd;
}

// Of an init error and a performance error, the status line and the log say
// the one that came first, with its own kind.
TEST_F(CsoundErrorsTest, TheFirstErrorInANoteIsTheOneSaid) {
	const std::string orchestra = "<CsoundSynthesizer>\n<CsInstruments>\nksmps = 16\n0dbfs = 1\nchn_a \"sound\", 3\n"
	                              "instr 1\nkx chnget \"sound\"\nendin\n"
	                              "instr 2\nix chnget \"sound\"\nendin\n</CsInstruments>\n<CsScore>\nf0 10\n";
	const struct {
		const char* name;
		const char* score;
		std::string said;
	} cases[] = {
	    {"performance error first", "i1 0 1\ni2 0.05 1\n", "Performance error: instr 1, line 7: chnget.k: not initialised"},
	    {"init error first", "i2 0 1\ni1 0.05 1\n", "Init error: instr 2, line 10: channel already exists with incompatible type"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		OstrelRackModule* m = buildFromCsd(orchestra + c.score + "</CsScore>\n</CsoundSynthesizer>\n");
		ASSERT_EQ(m->running.result, 0) << constructionOutput;
		std::string printed = printedBy([&] { stepUntil([&] { return m->running.messages->noteErrors() >= 2; }, 10.0); });
		printed += printedOverRounds();
		EXPECT_EQ(m->running.messages->initErrors.load(), 1);
		EXPECT_EQ(m->running.messages->perfErrors.load(), 1);
		EXPECT_EQ(m->statusLine(), c.said);
		std::string logged = c.said;
		logged[0] = (char) std::tolower((unsigned char) logged[0]);
		EXPECT_NE(printed.find(": Csound's first " + logged + "; that note"), std::string::npos) << printed;
		EXPECT_EQ(printed.find("Csound's first", printed.find("Csound's first") + 1), std::string::npos) << "one line:\n" << printed;
	}
}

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
