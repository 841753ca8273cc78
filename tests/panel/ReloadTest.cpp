// The author's loop, end to end in the stand-in host: the .csd is edited on
// disk, the panel's step notices it (or the menu's Reload asks for it), and the
// next blocks play the new orchestra with the parameter values carried over by
// channel name. A broken edit keeps the running orchestra and says why on the
// panel; a file that changes the number of jacks or lights is refused.
#include "PanelFixture.hpp"
#include "TestHost.hpp"

#include <chrono>
#include <cmath>
#include <thread>

using namespace ostreltest;

namespace {

/** An orchestra whose one output carries the expression out = <expression of the named channels>. */
std::string orchestraWriting(const std::string& reads, const std::string& expression) {
	return "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = 16\n0dbfs = 1\n"
	       "instr 1\n" + reads + "aout = " + expression + "\nchnset aout, \"out\"\nain chnget \"in\"\nchnset ain, \"thru\"\nendin\n"
	       "</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
}

const char* JACKS = "cvinput bounds(10, 300, 24, 24), channel(\"in\")\n"
                    "cvoutput bounds(60, 300, 24, 24), channel(\"out\")\n"
                    "cvoutput bounds(90, 300, 24, 24), channel(\"thru\")\n";

class ReloadTest : public PanelTest {
protected:
	std::string path() { return pluginUnderTest()->path + "/" + pluginUnderTest()->slug + ".csd"; }

	void edit(const std::string& text) { writeFile(path(), text); }

	/** Builds the module and its panel from the text, and adds the module to the engine. */
	void start(const std::string& text) {
		usePluginWithCsd(text);
		modulePrinted = printedBy([&] { module = new OstrelRackModule; });
		ASSERT_EQ(module->running.result, 0) << modulePrinted;
		buildPanel();
		run();
	}

	/** Chooses Reload in the module's context menu. */
	void chooseReload() {
		rack::ui::Menu menu;
		panel->appendContextMenu(&menu);
		rack::ui::MenuItem* reload = NULL;
		for (rack::widget::Widget* child : menu.children) {
			auto* item = dynamic_cast<rack::ui::MenuItem*>(child);
			if (item && item->text == "Reload")
				reload = item;
		}
		ASSERT_NE(reload, nullptr) << "the context menu has no Reload item";
		reload->doAction();
	}

	/** Steps the panel and the engine, as the host's two threads would, until done() holds; false after 20 s. */
	template <class Done>
	bool stepUntil(Done done, std::string* printed = nullptr) {
		auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		std::string all;
		bool held = false;
		while (!held && std::chrono::steady_clock::now() < end) {
			all += printedBy([&] {
				panel->step();
				headless::stepEngine(APP->engine, 64);
				held = done();
			});
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		if (printed)
			*printed = all;
		return held;
	}

	float out() { return module->outputs[0].getVoltage(); }
	/** The status line as the panel's next frame shows it. */
	std::string status() {
		panel->step();
		return panel->statusLine ? panel->statusLine->text : "(no status line)";
	}
};

TEST_F(ReloadTest, AnEditPlaysAtTheNextBlocksWithTheValuesCarriedOverByChannel) {
	start(std::string("rslider bounds(10, 10, 60, 60), channel(\"gain\"), range(0, 1, 0.5), text(\"Gain\")\n") +
	      "rslider bounds(70, 10, 60, 60), channel(\"bias\"), range(0, 1, 0)\n" + JACKS +
	      orchestraWriting("kg chnget \"gain\"\nkb chnget \"bias\"\n", "a(kg) + a(kb)"));
	rack::app::PortWidget* outputWidget = panel->getOutput(0);
	rack::engine::Output* output = &module->outputs[0];
	module->params[0].setValue(0.75f);
	module->params[1].setValue(0.125f);
	ASSERT_TRUE(stepUntil([&] { return std::fabs(out() - 0.875f) < 1e-6f; })) << out();

	// The two knobs change places, a third comes in, and the sum is weighted.
	edit(std::string("rslider bounds(10, 10, 60, 60), channel(\"bias\"), range(0, 1, 0)\n") +
	     "rslider bounds(70, 10, 60, 60), channel(\"gain\"), range(0, 2, 0.5), text(\"Gain\")\n" +
	     "rslider bounds(130, 10, 60, 60), channel(\"fresh\"), range(0, 1, 0.25)\n" + JACKS +
	     orchestraWriting("kg chnget \"gain\"\nkb chnget \"bias\"\nkf chnget \"fresh\"\n", "a(kg) * 2 + a(kb) + a(kf)"));
	chooseReload();
	std::string printed;
	bool playing = stepUntil([&] { return std::fabs(out() - (0.75f * 2 + 0.125f + 0.25f)) < 1e-6f; }, &printed);
	ASSERT_TRUE(playing) << "output " << out() << "\n" << printed;

	EXPECT_FLOAT_EQ(module->params[0].getValue(), 0.125f);
	EXPECT_FLOAT_EQ(module->params[1].getValue(), 0.75f);
	EXPECT_FLOAT_EQ(module->params[2].getValue(), 0.25f);
	EXPECT_EQ(module->paramQuantities[1]->maxValue, 2.f);
	EXPECT_EQ(module->paramQuantities[1]->label, "Gain");
	EXPECT_EQ(module->paramQuantities[2]->label, "fresh");
	EXPECT_EQ(widgets(), (std::vector<std::string>{"rslider p0", "rslider p1", "rslider p2", "input 0", "output 0", "output 1"}));
	// The jacks the host's cables hold are the same objects, in their places.
	EXPECT_EQ(panel->getOutput(0), outputWidget);
	EXPECT_EQ(&module->outputs[0], output);
	EXPECT_EQ(status(), "");
	// The old instance went back to be destroyed off the engine thread.
	EXPECT_TRUE(stepUntil([&] { return !module->hasPendingInstance(); }));
}

TEST_F(ReloadTest, ABrokenEditKeepsTheOldSoundAndSaysWhyAndFixingItRecovers) {
	const std::string jacks = JACKS;
	start(jacks + orchestraWriting("", "a(0.5)"));
	ASSERT_TRUE(stepUntil([&] { return out() == 0.5f; }));

	std::string broken = jacks + orchestraWriting("", "a(0.25)");
	broken.replace(broken.find("aout ="), 6, "aout oscil oscil ,, =");
	edit(broken);
	chooseReload();
	std::string printed;
	ASSERT_TRUE(stepUntil([&] { return !status().empty(); }, &printed)) << printed;
	EXPECT_EQ(status().rfind("Reload failed: line ", 0), 0u) << status();
	EXPECT_NE(status().find("syntax error"), std::string::npos) << status();
	EXPECT_NE(status().find("the previous version plays on"), std::string::npos) << status();
	EXPECT_NE(printed.find("Status: Reload failed"), std::string::npos) << printed;
	for (int i = 0; i < 20; i++) {
		panel->step();
		headless::stepEngine(APP->engine, 64);
		ASSERT_EQ(out(), 0.5f) << "the running orchestra stopped after a failed reload";
		ASSERT_EQ(module->running.result, 0);
	}

	edit(jacks + orchestraWriting("", "a(0.25)"));
	chooseReload();
	ASSERT_TRUE(stepUntil([&] { return out() == 0.25f; }, &printed)) << printed;
	EXPECT_EQ(status(), "");
}

TEST_F(ReloadTest, ThePanelNoticesAnEditOnDiskWithinASecond) {
	const std::string jacks = JACKS;
	start(jacks + orchestraWriting("", "a(0.5)"));
	edit(jacks + orchestraWriting("", "a(-0.5)"));
	auto begin = std::chrono::steady_clock::now();
	ASSERT_TRUE(stepUntil([&] { return out() == -0.5f; }));
	EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), 5.0);
}

// The host's cables name ports by module and index, and its panel holds one
// widget per jack: such a change is refused, the jacks and what flows through
// them stay as they were.
TEST_F(ReloadTest, AnEditThatChangesTheJacksOrLightsIsRefusedAndTheCablesKeepWorking) {
	const std::string jacks = JACKS;
	start(jacks + orchestraWriting("", "a(0.5)"));
	rack::engine::Input* input = &module->inputs[0];
	rack::app::PortWidget* inputWidget = panel->getInput(0);
	const std::string extra[] = {
		"cvinput bounds(10, 330, 24, 24), channel(\"in2\")\n",
		"cvoutput bounds(10, 330, 24, 24), channel(\"out2\")\n",
		"light bounds(10, 330, 20, 20), channel(\"l\")\n",
	};
	const char* counts[] = {"2 CV inputs, 2 CV outputs and 0 lights", "1 CV input, 3 CV outputs and 0 lights", "1 CV input, 2 CV outputs and 1 light"};
	for (int i = 0; i < 3; i++) {
		SCOPED_TRACE(extra[i]);
		const std::string previous = status();
		edit(jacks + extra[i] + orchestraWriting("", "a(0.25)"));
		chooseReload();
		ASSERT_TRUE(stepUntil([&] { return !status().empty() && status() != previous; }));
		EXPECT_EQ(status().rfind(std::string("Reload refused: the file now has ") + counts[i] + ", the module 1 CV input, 2 CV outputs and 0 lights", 0), 0u)
		    << status();
		EXPECT_EQ(module->inputs.size(), 1u);
		EXPECT_EQ(module->outputs.size(), 2u);
		EXPECT_EQ(module->lights.size(), 0u);
		EXPECT_EQ(&module->inputs[0], input);
		EXPECT_EQ(panel->getInput(0), inputWidget);
		// What the cable into the input brings still comes out of the through output.
		module->inputs[0].setVoltage(3.f);
		headless::stepEngine(APP->engine, 64);
		EXPECT_EQ(module->outputs[1].getVoltage(), 3.f);
		EXPECT_EQ(out(), 0.5f);
	}
}

TEST_F(ReloadTest, TheStatusLineSaysWhyTheFirstCompileFailedAndWhenThePerformanceEndedAndAReloadRestarts) {
	usePluginWithCsd(std::string(JACKS) + "<CsoundSynthesizer>\n<CsInstruments>\nksmps = 16\ninstr 1\n"
	                 "aout oscil oscil ,, =\nendin\n</CsInstruments>\n<CsScore>\ni1 0 1\n</CsScore>\n</CsoundSynthesizer>\n");
	modulePrinted = printedBy([&] { module = new OstrelRackModule; });
	ASSERT_NE(module->running.result, 0);
	EXPECT_NE(modulePrinted.find("Csound's first error: line 8: syntax error"), std::string::npos) << modulePrinted;
	buildPanel();
	run();
	ASSERT_TRUE(stepUntil([&] { return !status().empty(); }));
	EXPECT_EQ(status().rfind("Csound could not compile: line 8: syntax error", 0), 0u) << status();

	// A reload of a fixed file brings the silent module to life.
	edit(std::string(JACKS) + "<CsoundSynthesizer>\n<CsInstruments>\nksmps = 16\n0dbfs = 1\ninstr 1\n"
	     "chnset a(0.5), \"out\"\nendin\n</CsInstruments>\n<CsScore>\ni1 0 0.05\n</CsScore>\n</CsoundSynthesizer>\n");
	chooseReload();
	ASSERT_TRUE(stepUntil([&] { return out() == 0.5f; }));
	EXPECT_EQ(status(), "");
	// Its score lasts 50 ms: then the performance ends, and the line says so.
	ASSERT_TRUE(stepUntil([&] { return !status().empty(); }));
	EXPECT_EQ(status(), "Performance ended: the score ended");
	EXPECT_EQ(out(), 0.f);

	// A reload after the end plays the file from its start again.
	chooseReload();
	std::string printed;
	ASSERT_TRUE(stepUntil([&] { return out() == 0.5f; }, &printed)) << out() << " " << status() << " " << module->running.result << printed;
	EXPECT_EQ(status(), "");
}

} // namespace
