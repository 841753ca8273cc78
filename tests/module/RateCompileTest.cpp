// The module plays at the engine's rate whatever came between: a first compile
// that ends late, after the engine's rate changed, is compiled again at the
// new rate; a compile for a new rate that fails leaves the former rate
// playing, and the status line says so, with Csound's first error.
#include "../engine/EngineFixture.hpp"

using namespace ostreltest;

namespace {

class RateCompileTest : public EngineTest {
protected:
	double savedDeadline = OstrelRackModule::compileDeadlineSeconds;
	std::string folder;

	void TearDown() override {
		OstrelRackModule::compileDeadlineSeconds = savedDeadline;
		EngineTest::TearDown();
	}

	/** A module built from csdText in an engine at 44100 Hz, with `beside` written next to it as part.inc, and not
	yet added to the engine. */
	OstrelRackModule* construct(const std::string& csdText, const std::string& beside = "") {
		if (module)
			APP->engine->removeModule(module.get());
		module.reset();
		// With no module to tell, the stand-in's engine takes the rate at once.
		APP->engine->setSampleRate(44100.f);
		folder = usePluginWithCsd(csdText);
		if (!beside.empty())
			writeFile(folder + "/part.inc", beside);
		constructionOutput = printedBy([&] { module.reset(new OstrelRackModule); });
		return module.get();
	}

	/** Steps until output 0, the rate over 100000, says the module plays at `rate`. */
	bool playsAt(double rate) {
		return stepUntil([&] { return module->running.sampleRate == rate && module->outputs[0].getVoltage() == (float) (rate / 100000.0); }, 30.0);
	}
};

// Its output is the rate Csound runs at, over 100000.
std::string rateOrchestra(const std::string& header) {
	return "cvoutput bounds(10, 150, 24, 24), channel(\"rate\")\n"
	       "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = 16\n0dbfs = 1\n" +
	       header + "instr 1\nchnset a(sr / 100000), \"rate\"\nendin\n</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
}

// The engine's rate changes while the module waits, silent, for a first
// compile that ran past its deadline (here the header takes 2 s, the deadline
// half a second): once in the engine, and once before the host added the
// module, which no host need tell it of. Either way the late compile, made at
// the rate the constructor read, is compiled again at the engine's.
TEST_F(RateCompileTest, AFirstCompileThatEndsLateAfterARateChangeIsCompiledAgainAtTheEnginesRate) {
	const std::string csd = rateOrchestra("istart rtclock\nwhile rtclock:i() < istart + 2 do\nod\n");
	for (bool beforeAdding : {false, true}) {
		SCOPED_TRACE(beforeAdding ? "before the module was added" : "while it was in the engine");
		OstrelRackModule::compileDeadlineSeconds = 0.5;
		OstrelRackModule* m = construct(csd);
		ASSERT_NE(m->running.result, 0) << constructionOutput;
		ASSERT_EQ(m->shared->compiledSampleRate.load(), 44100.f);
		if (beforeAdding)
			APP->engine->setSampleRate(96000.f);
		APP->engine->addModule(m);
		if (!beforeAdding)
			APP->engine->setSampleRate(96000.f);
		step(64);
		ASSERT_TRUE(stepUntil([&] { return m->running.result == 0; }, 30.0)) << "the late compile never played";
		EXPECT_TRUE(playsAt(96000.0)) << "plays at " << m->running.sampleRate << " Hz in a 96000 Hz engine";
		EXPECT_EQ(m->statusLine(), "");
	}
}

// An #include of the orchestra breaks while it plays: the compile for the
// engine's next rate fails, the version before plays on at its own, and the
// status line says so in one line with Csound's first error, until a compile
// at the engine's rate works again.
TEST_F(RateCompileTest, ARateCompileThatFailsIsSaidOnTheStatusLine) {
	const std::string part = "instr 2\nendin\n";
	OstrelRackModule* m = construct(rateOrchestra("#include \"part.inc\"\n"), part);
	APP->engine->addModule(m);
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	ASSERT_TRUE(playsAt(44100.0));
	EXPECT_EQ(m->statusLine(), "");

	writeFile(folder + "/part.inc", "instr 2\n  kx nosuchopcode 1\nendin\n");
	std::string printed = printedBy([&] {
		APP->engine->setSampleRate(48000.f);
		stepUntil([&] { return !m->statusLine().empty(); }, 30.0);
	});
	EXPECT_EQ(m->statusLine(), "Plays at 44100 Hz in a 48000 Hz engine: the compile for 48000 Hz failed: "
	                           "line 2: syntax error, unexpected T_IDENT (token \"nosuchopcode\") >>> kx nosuchopcode <<<");
	EXPECT_NE(printed.find("the compile at 48000 Hz failed; the module plays on at its former rate"), std::string::npos) << printed;
	EXPECT_TRUE(playsAt(44100.0)) << "the version before plays on";

	writeFile(folder + "/part.inc", part);
	APP->engine->setSampleRate(96000.f);
	EXPECT_TRUE(playsAt(96000.0));
	EXPECT_EQ(m->statusLine(), "");
}

} // namespace
