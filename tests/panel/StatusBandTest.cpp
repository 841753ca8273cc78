// The status band at the panel's top: one text line high whatever the text, so
// that it covers as few controls as it can, the text cut with "…" where the
// panel ends, and the whole text (Csound's >>> context of a syntax error
// included) at the end of the module's menu. Pictures of each panel drawn here
// are written to the test's temporary folder, named after the test.
#include "PanelFixture.hpp"
#include "TestHost.hpp"
#include <headless/RecordingBackend.hpp>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace ostreltest;

namespace {

const char* const ELLIPSIS = "\xe2\x80\xa6";

// A 120 px panel, grey, with a knob below the band's place and a lamp.
const char* const PANEL = "form size(120, 380), colour(60, 60, 60)\n"
                          "rslider bounds(30, 40, 60, 60), channel(\"gain\"), range(0, 1, 0.5), text(\"Gain\")\n"
                          "light bounds(54, 120, 12, 12), channel(\"lamp\"), colour(0, 255, 0)\n";

std::string orchestraPlaying(const std::string& body) {
	return "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = 16\n0dbfs = 1\ninstr 1\n" + body +
	       "\nendin\n</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
}

// Whether the pixel is the band's dark red (0x8b1010 over the grey panel).
bool bandRed(const headless::Rgba8& p) {
	return p.r > 100 && p.g < 40 && p.b < 40;
}

// Whether text is a whole run of UTF-8 characters (no character cut).
bool wholeCharacters(const std::string& text) {
	return text.empty() || ((unsigned char) text.back() & 0x80) == 0 || ((unsigned char) text.back() & 0xc0) == 0x80;
}

class StatusBandTest : public PanelTest {
protected:
	headless::RecordingBackend recorder;

	std::string path() { return pluginUnderTest()->path + "/" + pluginUnderTest()->slug + ".csd"; }

	/** Builds the module and its panel from the text, and adds the module to the engine. */
	void start(const std::string& text) {
		build("", text);
		ASSERT_EQ(module->running.result, 0) << modulePrinted;
		run();
	}

	/** Writes text over the module's file and reloads it, stepping the panel and the engine as the host's two
	threads would until the reload is over; the status line then. */
	std::string reloadWith(const std::string& text) {
		writeFile(path(), text);
		module->reload();
		auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		do {
			printedBy([&] {
				panel->step();
				headless::stepEngine(APP->engine, 64);
			});
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		} while (module->isReloading() && std::chrono::steady_clock::now() < end);
		printedBy([&] { panel->step(); });
		return panel->statusLine->text;
	}

	/** The panel as drawnPanel draws it, also written as a picture named after the test. */
	std::unique_ptr<headless::CairoBackend> picture() {
		std::unique_ptr<headless::CairoBackend> image = drawnPanel(panel.get());
		const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
		image->writePng(::testing::TempDir() + "ostrel-" + test->test_suite_name() + "-" + test->name() + ".png");
		return image;
	}

	/** The text runs the status line draws at the given panel width. */
	std::vector<std::string> runsDrawn(const std::string& text, float width) {
		OstrelStatusLine line;
		line.text = text;
		line.box.size = rack::math::Vec(width, 380);
		NVGcontext* vg = APP->window->vg;
		recorder.clear();
		headless::setBackend(vg, &recorder);
		rack::widget::Widget::DrawArgs args;
		args.vg = vg;
		args.clipBox = rack::math::Rect(rack::math::Vec(), line.box.size);
		line.draw(args);
		headless::setBackend(vg, nullptr);
		std::vector<std::string> runs;
		for (const headless::RecordedText& run : recorder.texts())
			runs.push_back(run.text);
		return runs;
	}

	/** The advance of text in the status line's font and size. */
	float advance(const std::string& text) {
		NVGcontext* vg = APP->window->vg;
		nvgSave(vg);
		nvgFontSize(vg, 10.f);
		nvgFontFaceId(vg, APP->window->loadFont(rack::asset::plugin(pluginInstance, "res/Vera-Bold.ttf"))->handle);
		nvgTextLetterSpacing(vg, 0);
		const float a = nvgTextBounds(vg, 0, 0, text.c_str(), NULL, NULL);
		nvgRestore(vg);
		return a;
	}

	/** The labels the module's menu ends with, after its last entry. */
	std::vector<std::string> menuLabelsAfterTheEntries() {
		rack::ui::Menu menu;
		panel->appendContextMenu(&menu);
		std::vector<std::string> labels;
		for (rack::widget::Widget* child : menu.children) {
			if (dynamic_cast<rack::ui::MenuItem*>(child))
				labels.clear();
			else if (auto* label = dynamic_cast<rack::ui::MenuLabel*>(child))
				labels.push_back(label->text);
		}
		return labels;
	}
};

TEST_F(StatusBandTest, AFailedReloadIsOneCutLineOnThePanelAndWhole_WithCsoundsContext_InTheMenu) {
	start(PANEL + orchestraPlaying("a1 = 0"));
	EXPECT_EQ(menuLabelsAfterTheEntries(), std::vector<std::string>()) << "nothing to say, nothing said";

	const std::string status = reloadWith(PANEL + orchestraPlaying("aout oscil oscil ,, ="));
	ASSERT_EQ(status.rfind("Reload failed: line 11: syntax error", 0), 0u) << status;
	EXPECT_NE(status.find(" >>> aout oscil oscil ,, <<<;"), std::string::npos) << "Csound's context of the error: " << status;
	EXPECT_EQ(std::count_if(status.begin(), status.end(), [](char c) { return (unsigned char) c < ' '; }), 0)
	    << "no control character (Csound ends its context with a NUL byte)";
	EXPECT_NE(status.find("the previous version plays on"), std::string::npos) << status;

	// The panel: one line, cut, over the panel's top and nothing below it.
	std::unique_ptr<headless::CairoBackend> image = picture();
	const std::vector<std::string> runs = runsDrawn(status, panel->box.size.x);
	ASSERT_EQ(runs.size(), 2u) << "the text and its ellipsis, on one line";
	EXPECT_EQ(runs[1], ELLIPSIS);
	EXPECT_EQ(status.rfind(runs[0], 0), 0u) << runs[0];
	EXPECT_LT(runs[0].size(), status.size());
	int bandRows = 0;
	for (int y = 0; y < image->heightPx(); y++) {
		bool red = false;
		for (int x = 0; x < image->widthPx() && !red; x++)
			red = bandRed(image->pixel(x, y));
		if (!red)
			break;
		bandRows++;
	}
	EXPECT_GE(bandRows, 2 * 12) << "a text line and its margins, at scale 2";
	EXPECT_LE(bandRows, 2 * 20);
	int redBelow = 0;
	for (int y = bandRows; y < image->heightPx(); y++) {
		for (int x = 0; x < image->widthPx(); x++)
			redBelow += bandRed(image->pixel(x, y));
	}
	EXPECT_EQ(redBelow, 0) << "the band goes no lower than its one line";

	// The menu: the whole text, in lines a menu can hold, after the file's entries.
	const std::vector<std::string> labels = menuLabelsAfterTheEntries();
	ASSERT_FALSE(labels.empty());
	std::string joined;
	for (const std::string& label : labels) {
		EXPECT_LE(label.size(), 60u) << label;
		joined += (joined.empty() ? "" : " ") + label;
	}
	EXPECT_EQ(joined, status);

	// Mended, the band and the menu's lines go.
	EXPECT_EQ(reloadWith(PANEL + orchestraPlaying("a1 = 0")), "");
	EXPECT_EQ(menuLabelsAfterTheEntries(), std::vector<std::string>());
}

// The cut keeps as much of the text as fits before the ellipsis, and never
// splits a character.
TEST_F(StatusBandTest, TheTextIsCutWhereThePanelEndsWithAnEllipsis) {
	usePluginWithCsd(PANEL + orchestraPlaying("a1 = 0"));
	const struct {
		const char* name;
		std::string text;
		float width;
		bool cut;
	} cases[] = {
	    {"a short text whole", "Init error", 120, false},
	    {"a sentence on a narrow panel", "Reload failed: line 8: syntax error, unexpected ','; the previous version plays on", 120, true},
	    {"the same sentence on a wide panel", "Reload failed: line 8: syntax error, unexpected ','; the previous version plays on", 600, false},
	    {"one long word", std::string(200, 'x'), 120, true},
	    {"a long word on a very wide panel", std::string(1500, 'x'), 6000, true},
	    {"two-byte characters", "Fichier illisible : " + std::string(60, 'e') + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 160, true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const std::vector<std::string> runs = runsDrawn(c.text, c.width);
		const float room = c.width - 2 * 3;
		if (!c.cut) {
			EXPECT_EQ(runs, std::vector<std::string>{c.text});
			continue;
		}
		ASSERT_EQ(runs.size(), 2u);
		EXPECT_EQ(runs[1], ELLIPSIS);
		EXPECT_EQ(c.text.rfind(runs[0], 0), 0u) << runs[0];
		EXPECT_TRUE(wholeCharacters(runs[0])) << runs[0];
		EXPECT_NE(runs[0].back(), ' ');
		EXPECT_LE(advance(runs[0] + ELLIPSIS), room + 1) << runs[0];
		EXPECT_GT(advance(runs[0] + ELLIPSIS), room - 2 * advance("W")) << "cut no earlier than it must: " << runs[0];
	}
}

TEST(StatusBandMenuLines, WrapAtSpacesWithinTheColumnsAndCutOnlyWordsLongerThanALine) {
	const struct {
		const char* name;
		std::string text;
		size_t columns;
		std::vector<std::string> lines;
	} cases[] = {
	    {"none for nothing", "", 10, {}},
	    {"a short text whole", "Init error", 10, {"Init error"}},
	    {"broken at the last space that fits", "Reload failed: line 8 syntax", 14, {"Reload failed:", "line 8 syntax"}},
	    {"a word longer than a line cut", "a " + std::string(25, 'x') + " b", 10,
	     {"a", std::string(10, 'x'), std::string(10, 'x'), std::string(5, 'x') + " b"}},
	    {"characters, not bytes, counted", "\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9", 6, {"\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9"}},
	    {"Csound's context kept", "unexpected ',' >>>aout oscil oscil ,<<< after", 20,
	     {"unexpected ','", ">>>aout oscil oscil", ",<<< after"}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(ostrelWrapText(c.text, c.columns), c.lines);
	}
}

} // namespace
