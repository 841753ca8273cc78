// The opcodes this build of Csound leaves out: Csound says no more than
// "syntax error" of one, so the module's status line names it and its library.
// The libraries that need nothing from outside are built in and play.
#include "EngineFixture.hpp"
#include "../../src/module/LeftOutOpcodes.hpp"

#include <set>

using namespace ostreltest;

namespace {

class LeftOutOpcodesTest : public EngineTest {
protected:
	std::string path() const { return pluginUnderTest()->path + "/" + pluginUnderTest()->slug + ".csd"; }

	/** Saves text as the module's file and steps until its reload has an outcome. */
	std::string reloadWith(const std::string& text) {
		writeFile(path(), text);
		return printedBy([&] {
			module->reload();
			stepUntil([&] {
				module->finishReload();
				return !module->isReloading() && !module->hasPendingInstance();
			}, 20.0);
		});
	}
};

// An orchestra of instr 1 with the given body, its output on "out".
std::string orchestraWith(const std::string& body) {
	return "cvoutput bounds(10, 10, 24, 24), channel(\"out\")\n<CsoundSynthesizer>\n<CsInstruments>\nksmps = 16\n0dbfs = 1\ninstr 1\n" + body +
	       "\nendin\n</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
}

const char FLUID_NOTE[] = "line 12: \"fluidEngine\" is not in this build of Csound (fluid: needs FluidSynth)";
const char STK_NOTE[] = "line 11: \"STKMoog\" is not in this build of Csound (STK: needs the Synthesis ToolKit)";

TEST(LeftOutOpcodeScanTest, OnlyAWordUsedAsAnOpcodeCounts) {
	const struct {
		const char* name;
		std::string text;
		const char* opcode; // NULL for none
		int line;
	} cases[] = {
	    {"an opcode", "giE fluidEngine\n", "fluidEngine", 1},
	    {"an opcode called as a function", "instr 1\naL = fluidOut:a(1)\nendin\n", "fluidOut", 2},
	    {"outputs written without blanks", "aL,aR fluidOut(1)\n", "fluidOut", 1},
	    {"the first of two", "a1 STKFlute 1, 2\n\ngiE fluidEngine\n", "STKFlute", 1},
	    {"in a ; comment", "a1 oscili 1, 2 ; STKFlute would be better\n", NULL, 0},
	    {"in a // comment", "a1 oscili 1, 2 // fluidEngine\n", NULL, 0},
	    {"in a block comment, then used", "/* fluidEngine\nSTKFlute */\na1 STKMoog 1\n", "STKMoog", 3},
	    {"in a string", "Sname = \"fluidEngine\"\nprints \"a \\\" fluidEngine\"\n", NULL, 0},
	    {"in a {{ }} string", "Scode = {{\npyinit\n}}\n", NULL, 0},
	    {"part of a longer word", "kfluidEngine = 1\nk2 = STKMoog2 + fluidEngine_x + a.STKMoogs\n", NULL, 0},
	    {"a variable assigned", "imagesize = 3\n", NULL, 0},
	    {"compared, not assigned", "if STKMoog == 1 then\n", "STKMoog", 1},
	    {"a label and a jump to it", "\tkgoto control\ncontrol:\n", NULL, 0},
	    {"an instrument's name", "instr control, joystick\nendin\n", NULL, 0},
	    {"the orchestra's own opcode", "opcode STKMoog, a, k\nxout a(1)\nendop\ninstr 1\na1 STKMoog 1\nendin\n", NULL, 0},
	    {"a macro's name", "#define control #1#\nk1 = $control\n", NULL, 0},
	    {"only the orchestra of a .csd",
	     "button bounds(10, 10, 20, 20), channel(\"b\")\n<CsoundSynthesizer>\n<CsInstruments>\nkx control 1\n</CsInstruments>\n"
	     "<CsScore>\ni1 0 joystick\n</CsScore>\n",
	     "control", 4},
	    {"the interface section's words are no opcodes",
	     "button bounds(10, 10, 20, 20), channel(\"b\")\n<CsoundSynthesizer>\n<CsInstruments>\nkx chnget \"b\"\n</CsInstruments>\n",
	     NULL, 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const OstrelLeftOutUse use = ostrelFindLeftOutOpcode(c.text);
		if (!c.opcode) {
			EXPECT_EQ(use.opcode, nullptr) << use.opcode->name;
			EXPECT_EQ(ostrelLeftOutOpcodeNote(c.text), "");
			continue;
		}
		ASSERT_NE(use.opcode, nullptr);
		EXPECT_EQ(use.opcode->name, c.opcode);
		EXPECT_EQ(use.line, c.line);
	}
	EXPECT_EQ(ostrelLeftOutOpcodeNote(readFile(fixture("engine/left_out_fluid.csd"))), FLUID_NOTE);
	EXPECT_EQ(ostrelLeftOutOpcodeNote(readFile(fixture("engine/left_out_stk.csd"))), STK_NOTE);
}

// The table lists no opcode Csound has after all (the liblo-free OSC senders
// are Csound's own), and no name twice.
TEST_F(LeftOutOpcodesTest, NoLeftOutOpcodeIsInThisBuildsCsound) {
	OstrelRackModule* m = buildFromCsd(orchestraWith("chnset a(1), \"out\""));
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	CSOUND* cs = m->running.csound->GetCsound();
	opcodeListEntry* list = NULL;
	const int count = csoundNewOpcodeList(cs, &list);
	ASSERT_GT(count, 1000);
	std::set<std::string> known;
	for (int i = 0; i < count; i++) {
		const std::string name = list[i].opname;
		known.insert(name.substr(0, name.find('.')));
	}
	csoundDisposeOpcodeList(cs, list);
	for (const char* builtIn : {"lfsr", "MixerSetLevel", "OSCsend", "OSCraw", "doppler", "urandom"})
		EXPECT_EQ(known.count(builtIn), 1u) << builtIn;
	std::set<std::string> listed;
	for (const OstrelLeftOutOpcode& opcode : ostrelLeftOutOpcodes()) {
		EXPECT_EQ(known.count(opcode.name), 0u) << opcode.name << " (" << opcode.library->name << ") is in this build";
		EXPECT_TRUE(listed.insert(opcode.name).second) << opcode.name << " is listed twice";
	}
}

// The first compile's status line names the opcode; a failure that is not
// one keeps Csound's own first error.
TEST_F(LeftOutOpcodesTest, TheStatusLineNamesTheLeftOutOpcode) {
	const struct {
		const char* name;
		std::string text;
		std::string status;
	} cases[] = {
	    {"fluid", readFile(fixture("engine/left_out_fluid.csd")), std::string("Csound could not compile: ") + FLUID_NOTE},
	    {"STK", readFile(fixture("engine/left_out_stk.csd")), std::string("Csound could not compile: ") + STK_NOTE},
	    {"named in a comment only", orchestraWith("; fluidEngine would do\naout oscil oscil ,, ="),
	     "Csound could not compile: line 8: syntax error, unexpected ','"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		OstrelRackModule* m = buildFromCsd(c.text);
		ASSERT_NE(m->running.result, 0);
		EXPECT_EQ(m->statusLine().rfind(c.status, 0), 0u) << m->statusLine();
		step(256);
		EXPECT_EQ(m->outputs[0].getVoltage(), 0.f) << "the module is silent";
	}
}

// A reload to a file that uses one names it, and the previous version plays on.
TEST_F(LeftOutOpcodesTest, AFailedReloadNamesTheLeftOutOpcodeAndThePreviousVersionPlaysOn) {
	OstrelRackModule* m = buildFromCsd(readFile(fixture("engine/left_out_stk.csd")));
	ASSERT_NE(m->running.result, 0);
	const std::string good = orchestraWith("chnset a(0.25), \"out\"");
	std::string printed = reloadWith(good);
	ASSERT_EQ(m->running.result, 0) << printed;
	EXPECT_EQ(m->statusLine(), "") << printed;
	step(256);
	ASSERT_FLOAT_EQ(m->outputs[0].getVoltage(), 0.25f);

	printed = reloadWith(readFile(fixture("engine/left_out_stk.csd")));
	const std::string line = std::string("Reload failed: ") + STK_NOTE + "; the previous version plays on";
	EXPECT_EQ(m->statusLine(), line) << printed;
	EXPECT_NE(printed.find(line), std::string::npos) << "and the host's log says so\n" << printed;
	step(256);
	EXPECT_FLOAT_EQ(m->outputs[0].getVoltage(), 0.25f);
}

// Opcodes of libraries built into Csound here: the linear-feedback shift
// register, the mixer's busses and the padsynth table generator all play.
TEST_F(LeftOutOpcodesTest, OpcodesOfTheBuiltInLibrariesPlay) {
	const std::string text =
	    "cvoutput bounds(10, 10, 24, 24), channel(\"bits\")\n"
	    "cvoutput bounds(40, 10, 24, 24), channel(\"mix\")\n"
	    "cvoutput bounds(70, 10, 24, 24), channel(\"pad\")\n"
	    "<CsoundSynthesizer>\n<CsInstruments>\nksmps = 16\n0dbfs = 1\n"
	    "giPad ftgen 0, 0, 4096, \"padsynth\", 440, 20, 1, 1, 1, 1, 1, 0.5, 0.25\n"
	    "instr 1\n"
	    "\tkbits lfsr 8, 1, 7\n\tchnset a(kbits), \"bits\"\n"
	    "\tMixerSetLevel 1, 2, 0.5\n\tMixerSend a(0.8), 1, 2, 0\n"
	    "\tapad poscil 1, 10.77, giPad\n\tchnset apad, \"pad\"\n"
	    "endin\n"
	    "instr 2\n\tamix MixerReceive 2, 0\n\tchnset amix, \"mix\"\n\tMixerClear\nendin\n"
	    "</CsInstruments>\n<CsScore>\ni1 0 z\ni2 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
	OstrelRackModule* m = buildFromCsd(text);
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	std::set<float> bits;
	float padPeak = 0.f;
	for (int n = 0; n < 4096; n++) {
		step();
		bits.insert(m->outputs[0].getVoltage());
		padPeak = std::max(padPeak, std::fabs(m->outputs[2].getVoltage()));
	}
	EXPECT_GT(bits.size(), 20u) << "the register's values change every block";
	EXPECT_FLOAT_EQ(m->outputs[1].getVoltage(), 0.4f) << "the send, at the level set, reaches the buss";
	EXPECT_GT(padPeak, 0.01f) << "the padsynth table holds a sound";
	EXPECT_EQ(m->running.messages->initErrors.load(), 0);
}

} // namespace
