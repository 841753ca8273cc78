// Three compiles make a module's instances: the first one, a reload and a
// rate change. Whatever order they end in, the version that plays is the
// newest one that compiled, at the engine's rate, with its own ranges and
// channels, and the status line says what plays.
#include "EngineFixture.hpp"

#include "StdoutCapture.hpp"
#include "TestHost.hpp"

#include <cstdio>
#include <unistd.h>

using namespace ostreltest;

namespace {

// A ramp at RATE Hz on "saw", the knob's value on its light; one CV input,
// two outputs.
std::string rampOrchestra(const std::string& rate, const std::string& extraLines = "", const std::string& header = "") {
	return "rslider bounds(10, 10, 60, 60), channel(\"level\"), range(0, 1, 0.5)\n"
	       "light bounds(80, 10, 20, 20), channel(\"levelLight\")\n"
	       "cvinput bounds(10, 100, 24, 24), channel(\"in\")\n"
	       "cvoutput bounds(10, 150, 24, 24), channel(\"saw\")\n"
	       "cvoutput bounds(60, 150, 24, 24), channel(\"thru\")\n" +
	       extraLines +
	       "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = 8\n0dbfs = 1\n" + header +
	       "instr 1\n\tasaw phasor " + rate +
	       "\n\tchnset asaw, \"saw\"\n\tain chnget \"in\"\n\tchnset ain, \"thru\"\n"
	       "\tklevel chnget \"level\"\n\tchnset klevel, \"levelLight\"\nendin\n"
	       "</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
}

// A header that waits, at time 0, until the file at gate exists.
std::string waitFor(const std::string& gate) {
	return "while filevalid:i(\"" + gate + "\") == 0 do\nod\n";
}

class CompileOrderTest : public EngineTest {
protected:
	/** A file whose creation ends the headers made by waitFor(). */
	std::string gate = makeTempDir("gate") + "/open";
	void openGate() { writeFile(gate, ""); }

	std::string path() const { return pluginUnderTest()->path + "/" + pluginUnderTest()->slug + ".csd"; }

	/** Saves text as the module's file, with a modification time that differs from the last one. */
	void save(const std::string& text) {
		writeFile(path(), text);
		saves++;
		struct timespec times[2] = {{0, 0}, {1000000 + saves, 0}};
		utimensat(AT_FDCWD, path().c_str(), times, 0);
	}

	/** Reloads and steps until the reload's outcome is taken up (or refused, or failed) and nothing waits. */
	std::string reloadAndSettle(double seconds = 20.0) {
		return printedBy([&] {
			module->reload();
			stepUntil([&] {
				module->finishReload();
				return !module->isReloading() && !module->hasPendingInstance();
			}, seconds);
		});
	}

	/** Steps until the running instance plays at rate, with nothing waiting. */
	bool settlesAt(float rate, double seconds = 20.0) {
		return stepUntil([&] { return module->running.sampleRate == (double) rate && !module->hasPendingInstance(); }, seconds);
	}

	/** Falling edges of the ramp over one tenth of a second at rate: its frequency over 10. */
	int rampFalls(float rate) {
		int falls = 0;
		float previous = module->outputs[0].getVoltage();
		for (int n = 0; n < (int) rate / 10; n++) {
			step();
			const float v = module->outputs[0].getVoltage();
			falls += v < previous - 0.5f;
			previous = v;
		}
		return falls;
	}

	int saves = 0;
};

// After a refused reload (one jack more) or a failed one (a syntax error), a
// rate change compiles the version that plays, not the file on disk.
TEST_F(CompileOrderTest, ARateChangeAfterARefusedOrFailedReloadCompilesTheVersionThatPlays) {
	const struct {
		const char* name;
		std::string edit;
		const char* status;
	} cases[] = {
	    {"refused", rampOrchestra("300", "cvinput bounds(40, 100, 24, 24), channel(\"more\")\n"), "Reload refused: the file now has 2 CV inputs"},
	    {"failed", rampOrchestra("300 +"), "Reload failed: line "},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		buildFromCsd(rampOrchestra("100"));
		ASSERT_EQ(module->running.result, 0);
		save(c.edit);
		const std::string printed = reloadAndSettle();
		EXPECT_EQ(module->statusLine().compare(0, strlen(c.status), c.status), 0) << module->statusLine() << printed;
		printedBy([&] { APP->engine->setSampleRate(48000.f); });
		EXPECT_TRUE(settlesAt(48000.f));
		EXPECT_NEAR(rampFalls(48000.f), 10, 1) << "the ramp of the version that plays, at 100 Hz";
		EXPECT_EQ(module->statusLine().compare(0, strlen(c.status), c.status), 0) << module->statusLine();
		APP->engine->setSampleRate(44100.f);
		EXPECT_TRUE(settlesAt(44100.f));
	}
}

// A rate change while the module is silent (its file does not compile) is
// remembered: the next good version plays at the engine's rate.
TEST_F(CompileOrderTest, ARateChangeWhileSilentIsRememberedForTheNextVersion) {
	buildFromCsd(rampOrchestra("100 +"));
	ASSERT_NE(module->running.result, 0);
	printedBy([&] { APP->engine->setSampleRate(48000.f); });
	step(4096);
	save(rampOrchestra("100"));
	const std::string printed = reloadAndSettle();
	ASSERT_EQ(module->running.result, 0) << printed;
	EXPECT_EQ(module->running.sampleRate, 48000.0);
	EXPECT_NEAR(rampFalls(48000.f), 10, 1);
}

// A first compile that ran past its deadline and ends after a newer version
// was saved and taken up never replaces it.
TEST_F(CompileOrderTest, ALateFirstCompileNeverReplacesANewerVersion) {
	const double saved = OstrelRackModule::compileDeadlineSeconds;
	OstrelRackModule::compileDeadlineSeconds = 0.5;
	buildFromCsd(rampOrchestra("100", "", waitFor(gate)));
	OstrelRackModule::compileDeadlineSeconds = saved;
	ASSERT_NE(module->running.result, 0) << constructionOutput;
	save(rampOrchestra("300"));
	const std::string printed = reloadAndSettle();
	ASSERT_EQ(module->running.result, 0) << printed;
	openGate();
	// Long enough for the first compile to end and be offered.
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	step(4096);
	EXPECT_NEAR(rampFalls(44100.f), 30, 1) << "the newer version, at 300 Hz, plays on";
}

// A saved file whose header never ends holds no reload for ever: past the
// deadline the status line says so, and a later save reloads as usual.
TEST_F(CompileOrderTest, AnEndlessHeaderHoldsTheReloadNoLongerThanTheDeadline) {
	// The short deadline for the reload only: a process's first compile loads
	// Csound's opcode libraries, which takes longer under ThreadSanitizer.
	buildFromCsd(rampOrchestra("100"));
	const double saved = OstrelRackModule::compileDeadlineSeconds;
	OstrelRackModule::compileDeadlineSeconds = 0.5;
	save(rampOrchestra("200", "", waitFor(gate)));
	printedBy([&] { module->reload(); });
	EXPECT_TRUE(module->isReloading());
	printedBy([&] { stepUntil([&] { module->finishReload(); return !module->isReloading(); }, 5.0); });
	EXPECT_FALSE(module->isReloading());
	EXPECT_EQ(module->statusLine().compare(0, 50, "Reload: Csound has not finished compiling after 0."), 0) << module->statusLine();
	EXPECT_NEAR(rampFalls(44100.f), 10, 1) << "the previous version plays on";
	OstrelRackModule::compileDeadlineSeconds = saved;
	save(rampOrchestra("300"));
	const std::string printed = reloadAndSettle();
	EXPECT_EQ(module->statusLine(), "") << printed;
	EXPECT_NEAR(rampFalls(44100.f), 30, 1);
	// The endless compile ends at last, and is dropped.
	openGate();
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	step(4096);
	module->finishReload();
	step(4096);
	EXPECT_NEAR(rampFalls(44100.f), 30, 1);
}

// A newer save supersedes a reload that still compiles.
TEST_F(CompileOrderTest, ANewerSaveSupersedesAReloadThatStillCompiles) {
	buildFromCsd(rampOrchestra("100"));
	save(rampOrchestra("200", "", waitFor(gate)));
	printedBy([&] { module->reload(); });
	save(rampOrchestra("300"));
	const std::string printed = reloadAndSettle();
	EXPECT_NEAR(rampFalls(44100.f), 30, 1) << printed;
	openGate();
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	step(4096);
	module->finishReload();
	step(4096);
	EXPECT_NEAR(rampFalls(44100.f), 30, 1) << "the superseded compile never takes over";
}

// A carried value reaches the new version's init pass held to its new range.
TEST_F(CompileOrderTest, CarriedValuesAreHeldToTheNewRangesBeforeTheInitPass) {
	const std::string lines = "rslider bounds(10, 10, 60, 60), channel(\"k\"), range(0, 10, 5)\n"
	                          "combobox bounds(10, 80, 60, 20), channel(\"c\"), text(\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\")\n";
	auto file = [&](const std::string& ranges) {
		return ranges + "cvoutput bounds(10, 150, 24, 24), channel(\"atInit\")\n"
		                "<CsoundSynthesizer>\n<CsInstruments>\nksmps = 8\n0dbfs = 1\ninstr 1\n"
		                "ik chnget \"k\"\nic chnget \"c\"\nchnset a(ik * 100 + ic), \"atInit\"\nendin\n"
		                "</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
	};
	buildFromCsd(file(lines));
	module->params[0].setValue(7.3f);
	module->params[1].setValue(7.f);
	step(64);
	save(file("rslider bounds(10, 10, 60, 60), channel(\"k\"), range(0, 1, 0.5)\n"
	          "combobox bounds(10, 80, 60, 20), channel(\"c\"), text(\"a\", \"b\", \"c\")\n"));
	const std::string printed = reloadAndSettle();
	step(64);
	EXPECT_FLOAT_EQ(module->outputs[0].getVoltage(), 1.f * 100 + 3.f) << printed;
	EXPECT_FLOAT_EQ(module->params[0].getValue(), 1.f);
	EXPECT_FLOAT_EQ(module->params[1].getValue(), 3.f);
}

// An output that goes from 4 channels to 1 presents 1, the others at 0 V.
TEST_F(CompileOrderTest, AnOutputPresentsTheChannelsOfTheVersionThatPlays) {
	auto file = [](const std::string& channels) {
		return "cvoutput bounds(10, 150, 24, 24), channel(\"out\")" + channels +
		       "\n<CsoundSynthesizer>\n<CsInstruments>\nksmps = 8\n0dbfs = 1\ninstr 1\n"
		       "chnset a(1), \"out\"\nendin\n</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
	};
	buildFromCsd(file(", channels(4)"));
	// A cable in the output, as the host's cable leaves it.
	module->outputs[0].channels = 1;
	step(64);
	ASSERT_EQ(module->outputs[0].getChannels(), 4);
	save(file(""));
	const std::string printed = reloadAndSettle();
	step(64);
	EXPECT_EQ(module->outputs[0].getChannels(), 1) << printed;
	EXPECT_FLOAT_EQ(module->outputs[0].getVoltage(0), 1.f);
	for (int c = 1; c < 4; c++)
		EXPECT_EQ(module->outputs[0].getVoltage(c), 0.f) << c;
}

// A file that was deleted, or became a dangling link or a link to itself, is
// said to be missing.
TEST_F(CompileOrderTest, AMissingFileIsSaidToBeMissing) {
	const struct {
		const char* name;
		const char* reason;
		void (*make)(const std::string& path);
	} cases[] = {
	    {"deleted", "No such file or directory", [](const std::string& p) { std::remove(p.c_str()); }},
	    {"dangling link", "No such file or directory", [](const std::string& p) {
		     std::remove(p.c_str());
		     EXPECT_EQ(symlink((p + ".gone").c_str(), p.c_str()), 0);
	     }},
	    {"link to itself", "Too many levels of symbolic links", [](const std::string& p) {
		     std::remove(p.c_str());
		     EXPECT_EQ(symlink(p.c_str(), p.c_str()), 0);
	     }},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		buildFromCsd(rampOrchestra("100"));
		c.make(path());
		const std::string printed = reloadAndSettle();
		EXPECT_EQ(module->statusLine(), "Reload failed: " + path() + " cannot be read: " + c.reason + "; the previous version plays on")
		    << printed;
		EXPECT_NEAR(rampFalls(44100.f), 10, 1);
		std::remove(path().c_str());
	}
}

} // namespace
