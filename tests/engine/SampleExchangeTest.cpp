// What reaches Csound and what comes back, sample by sample, with real orchestras.
#include "EngineFixture.hpp"

#include <cmath>

using namespace ostreltest;

namespace {

/** A text with every byte of a literal, NULs included. */
template <size_t N>
std::string bytes(const char (&literal)[N]) {
	return std::string(literal, N - 1);
}


struct CopyCase {
	const char* fixture;
	int ksmps;
	double zeroDBFS;
};

class CvCopyTest : public EngineTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CvCopyTest, OutputIsTheInputDelayedByOneBlockAndDividedBy0dBFS) {
	OstrelRackModule* m = build(GetParam().fixture);
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	ASSERT_EQ(m->running.ksmps, GetParam().ksmps);
	ASSERT_EQ(m->inputs.size(), 1u);
	ASSERT_EQ(m->outputs.size(), 1u);
	EXPECT_FLOAT_EQ(m->running.zeroDBFS, (float) GetParam().zeroDBFS);

	const int ksmps = GetParam().ksmps;
	const int total = ksmps * 6 + 3;
	std::vector<float> in(total), out(total);
	for (int n = 0; n < total; n++) {
		in[n] = std::sin(0.37f * n) * 5.f + 0.01f * n;
		m->inputs[0].setVoltage(in[n]);
		step();
		out[n] = m->outputs[0].getVoltage();
	}
	for (int n = 0; n < ksmps; n++)
		EXPECT_EQ(out[n], 0.f) << "before the first block, sample " << n;
	for (int n = ksmps; n < total; n++)
		ASSERT_FLOAT_EQ(out[n], (float) (in[n - ksmps] / GetParam().zeroDBFS)) << "sample " << n;
}

INSTANTIATE_TEST_SUITE_P(Orchestras, CvCopyTest, ::testing::Values(
	CopyCase{"copy_ksmps1.csd", 1, 1.0},
	CopyCase{"copy_ksmps32.csd", 32, 1.0},
	CopyCase{"copy_0dbfs.csd", 8, 32768.0},
	CopyCase{"copy_ksmps2_0dbfs3.csd", 2, 3.0},
	CopyCase{"kr_only.csd", 100, 1.0}));

TEST_F(EngineTest, CvPortsAreNumberedByTheirOwnKindInFileOrder) {
	OstrelRackModule* m = build("two_copies.csd");
	ASSERT_EQ(m->inputs.size(), 2u);
	ASSERT_EQ(m->outputs.size(), 2u);
	m->inputs[0].setVoltage(1.f);
	m->inputs[1].setVoltage(1.f);
	step(8);
	EXPECT_FLOAT_EQ(m->outputs[0].getVoltage(), 2.f);
	EXPECT_FLOAT_EQ(m->outputs[1].getVoltage(), 3.f);
}

TEST_F(EngineTest, FirstBlockSeesPrimedValuesThenParametersArriveAtTheNextBoundary) {
	OstrelRackModule* m = build("params.csd");
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	const int ksmps = 4;
	ASSERT_EQ(m->running.ksmps, ksmps);
	// The slider's parameter starts at its range default, 0.5, while its
	// channel was primed with value(0.25); the button's with value(1).
	EXPECT_FLOAT_EQ(m->params[0].getValue(), 0.5f);
	EXPECT_FLOAT_EQ(m->params[1].getValue(), 0.f);

	step(ksmps);  // before the first block
	EXPECT_EQ(m->outputs[0].getVoltage(), 0.f);
	step(1);  // first block: primed values
	EXPECT_FLOAT_EQ(m->outputs[0].getVoltage(), 0.25f);
	EXPECT_FLOAT_EQ(m->outputs[1].getVoltage(), 1.f);
	step(ksmps - 1);
	step(1);  // second block: the parameters' own values
	EXPECT_FLOAT_EQ(m->outputs[0].getVoltage(), 0.5f);
	EXPECT_FLOAT_EQ(m->outputs[1].getVoltage(), 0.f);

	// Two moves inside one block: only the value at the boundary reaches Csound,
	// and the block after that boundary plays it.
	step(1);
	m->params[0].setValue(0.7f);
	step(1);
	m->params[0].setValue(0.8f);
	step(ksmps - 2);  // up to the boundary, which writes 0.8
	EXPECT_DOUBLE_EQ(channel("p"), (double) 0.8f);
	EXPECT_FLOAT_EQ(m->outputs[0].getVoltage(), 0.5f);
	step(ksmps);
	EXPECT_FLOAT_EQ(m->outputs[0].getVoltage(), 0.8f);
}

TEST_F(EngineTest, LightsFollowTheirChannelsOncePerBlock) {
	OstrelRackModule* m = build("lights.csd");
	ASSERT_EQ(m->lights.size(), 2u);
	ASSERT_EQ(m->lights.size(), 2u);
	const int ksmps = 16;
	step(ksmps);
	EXPECT_EQ(m->lights[0].getBrightness(), 0.f);
	for (int block = 1; block <= 5; block++) {
		for (int n = 0; n < ksmps; n++) {
			step();
			ASSERT_FLOAT_EQ(m->lights[0].getBrightness(), block / 100.f) << "block " << block << " sample " << n;
			ASSERT_FLOAT_EQ(m->lights[1].getBrightness(), block / 200.f);
		}
	}
}

TEST_F(EngineTest, EndOfScoreSilencesOutputsAndLightsAndStopsParameterWrites) {
	OstrelRackModule* m = build("score_end.csd");
	ASSERT_EQ(m->running.result, 0);
	// 0.01 s at 44100 Hz is 441 samples, under 30 blocks of 16.
	int64_t n = 0;
	float lastLight = 0.f;
	while (m->running.result == 0 && n < 44100) {
		lastLight = m->lights[0].getBrightness();
		step();
		n++;
	}
	ASSERT_NE(m->running.result, 0) << "the score should have ended";
	EXPECT_GT(lastLight, 0.f);
	EXPECT_EQ(m->outputs[0].getVoltage(), 0.f);
	EXPECT_EQ(m->lights[0].getBrightness(), 0.f);
	double channelAtEnd = channel("p");

	m->params[0].setValue(0.9f);
	step(16 * 10);
	EXPECT_EQ(m->outputs[0].getVoltage(), 0.f);
	EXPECT_EQ(m->lights[0].getBrightness(), 0.f);
	EXPECT_EQ(channel("p"), channelAtEnd);
	EXPECT_FLOAT_EQ(m->params[0].getValue(), 0.9f);
}

TEST_F(EngineTest, FileThatDoesNotCompileKeepsItsControlsAndStaysSilent) {
	OstrelRackModule* m = build("no_compile.csd");
	EXPECT_NE(m->running.result, 0);
	EXPECT_NE(constructionOutput.find("Csound could not compile\n"), std::string::npos);
	EXPECT_EQ(m->params.size(), 1000u);
	EXPECT_EQ(m->paramQuantities.size(), 1000u);
	EXPECT_EQ(m->inputs.size(), 1u);
	EXPECT_EQ(m->outputs.size(), 1u);
	EXPECT_EQ(m->lights.size(), 1u);
	EXPECT_TRUE(m->running.cvInputChannels.empty());
	EXPECT_TRUE(m->running.cvOutputLinks.empty());
	m->inputs[0].setVoltage(3.f);
	step(1000);
	EXPECT_EQ(m->outputs[0].getVoltage(), 0.f);
	EXPECT_EQ(m->lights[0].getBrightness(), 0.f);
}

// Csound 6 never finishes reading a .csd in which, before the closing tag, a
// carriage return is followed by a NUL byte or ends the file. Such files are
// refused before Csound sees them; other line ends still reach Csound.
TEST_F(EngineTest, LineEndsCsoundCannotReadAreRefusedBeforeCompiling) {
	const std::string head = "<CsoundSynthesizer>\n<CsInstruments>\nksmps = 16\ninstr 1\nendin\n</CsInstruments>\n<CsScore>\n";
	const std::string orchestra = head + "i1 0 z\n</CsScore>\n";
	const std::string closing = "</CsoundSynthesizer>";
	struct Case {
		const char* name;
		std::string text;
		const char* message;  // empty: the file compiles
	};
	const Case cases[] = {
	    {"CR and NUL before the orchestra", bytes("light channel(\"l\")\r\0\n") + orchestra + closing,
	     ": the carriage return ending line 1 is followed by a NUL byte"},
	    {"CR and NUL in the score", head + bytes("i1 0 z\r\0\n</CsScore>\n") + closing,
	     ": the carriage return ending line 8 is followed by a NUL byte"},
	    {"CR ending a file without its closing tag", orchestra + "\r", ": line 10 ends the file with a carriage return"},
	    {"CR alone", "\r", ": line 1 ends the file with a carriage return"},
	    {"CR-LF line ends", withLineEnd(orchestra + closing + "\n", "\r\n"), ""},
	    {"lone CR line ends", withLineEnd(orchestra + closing, "\r"), ""},
	    {"CR and NUL after an indented closing tag", orchestra + "\t" + closing + bytes("\r\0"), ""},
	    {"CR ending the file after the closing tag", orchestra + closing + "\n; end\r", ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		buildFromCsd(c.text);
		const std::string& output = constructionOutput;
		if (*c.message) {
			EXPECT_NE(module->running.result, 0);
			EXPECT_NE(output.find(std::string("OstrelRack.csd") + c.message), std::string::npos) << output;
			EXPECT_NE(output.find("Csound could not compile\n"), std::string::npos);
		}
		else {
			EXPECT_EQ(module->running.result, 0) << output;
			EXPECT_EQ(module->running.ksmps, 16);
		}
	}
}

TEST_F(EngineTest, EmptyInterfaceStillRunsBlocks) {
	OstrelRackModule* m = build("empty_interface.csd");
	ASSERT_EQ(m->running.result, 0);
	EXPECT_TRUE(m->controls.empty());
	EXPECT_TRUE(m->inputs.empty());
	EXPECT_TRUE(m->outputs.empty());
	EXPECT_TRUE(m->lights.empty());
	EXPECT_EQ(m->params.size(), 1000u);
	step(16 * 4 + 1);
	EXPECT_EQ(m->ksmpsIndex, 1);
	EXPECT_EQ(m->running.result, 0);
}

TEST_F(EngineTest, CsoundRunsAtTheHostsSampleRate) {
	APP->engine->setSampleRate(48000.f);
	OstrelRackModule* m = build("sample_rate.csd");
	ASSERT_EQ(m->running.result, 0);
	step(11);
	EXPECT_FLOAT_EQ(m->lights[0].getBrightness(), 0.48f);
}

TEST_F(EngineTest, SavedPatchRestoresParametersWhichReachCsoundAtTheNextBoundary) {
	OstrelRackModule* first = build("params.csd");
	first->params[0].setValue(0.3f);
	first->params[1].setValue(1.f);
	json_t* patch = headless::saveModule(first);
	ASSERT_NE(patch, nullptr);
	// Parameter values, and the orchestra the module's own data carries.
	EXPECT_TRUE(json_is_string(json_object_get(json_object_get(patch, "data"), "orchestra")));
	APP->engine->removeModule(first);
	module.reset();

	OstrelRackModule* second = build("params.csd");
	headless::loadModule(second, patch);
	json_decref(patch);
	EXPECT_FLOAT_EQ(second->params[0].getValue(), 0.3f);
	EXPECT_FLOAT_EQ(second->params[1].getValue(), 1.f);
	step(4 + 1);  // the first boundary writes them
	EXPECT_DOUBLE_EQ(channel("p"), (double) 0.3f);
	EXPECT_DOUBLE_EQ(channel("b"), 1.0);
}

TEST_F(EngineTest, ResetAndRandomizeWithoutAPanelLeaveTheParameters) {
	// The panel's widgets reset and randomize parameters; the engine alone only calls the module's handlers.
	OstrelRackModule* m = build("params.csd");
	m->params[0].setValue(0.3f);
	APP->engine->randomizeModule(m);
	APP->engine->resetModule(m);
	EXPECT_FLOAT_EQ(m->params[0].getValue(), 0.3f);
	EXPECT_FLOAT_EQ(m->params[1].getValue(), 0.f);
	// The knob has no caption: its channel names it.
	EXPECT_EQ(m->paramQuantities[0]->label, "p");
}

} // namespace
