// The panel without a module, as the host's module browser and its screenshots
// make it: the default instrument's widgets read from its file alone, numbered
// and placed as a module's panel places them, drawn as a new module's panel,
// and nothing printed; a file that cannot be read gives the background alone.
#include "PanelFixture.hpp"
#include <headless/CairoBackend.hpp>
#include <headless/Drawing.hpp>

#include <cstdio>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostreltest;

namespace {

class PreviewTest : public PanelTest {
protected:
	std::unique_ptr<OstrelRackWidget> preview;
	std::string previewPrinted;

	void TearDown() override {
		preview.reset();
		PanelTest::TearDown();
	}

	/** The panel the browser makes for the plug-in as it stands, with what it printed. */
	OstrelRackWidget* buildPreview() {
		previewPrinted = printedBy([&] { preview.reset(new OstrelRackWidget(nullptr)); });
		return preview.get();
	}
};

// Each child after the background: what it is and is bound to, its place and its size.
std::vector<std::string> layout(OstrelRackWidget* panel, rack::engine::Module* module) {
	std::vector<std::string> list;
	for (rack::widget::Widget* child : panel->children) {
		if (child == ostrel::panelOf(panel))
			continue;
		std::ostringstream line;
		line << describe(child, module) << " @" << child->box.pos.x << "," << child->box.pos.y << " " << child->box.size.x << "x"
		     << child->box.size.y;
		list.push_back(line.str());
	}
	return list;
}

TEST_F(PreviewTest, ShowsTheWidgetsOfTheDefaultInstrumentAtTheirPlacesUnbound) {
	usePluginWithFixture("panel/preview.csd");
	buildPreview();
	EXPECT_EQ(previewPrinted, "") << "neither the file's lines, the form's width, the knob's caption nor the image's file";
	EXPECT_EQ(preview->module, nullptr);
	EXPECT_EQ(preview->box.size.x, 180.f) << "the form's size(...)";
	EXPECT_EQ(layout(preview.get(), nullptr), (std::vector<std::string>{
		"form @0,0 531.496x379.429",
		"label @10,20 160x16",
		"rslider unbound @10,50 70x70",
		"button unbound @100,50 70x30",
		"checkbox unbound @100,90 70x16",
		"combobox unbound @100,120 70x20",
		"image @10,150 80x30",
		"light 0 @140,200 16x16",
		"input 0 @10,300 24x24",
		"input 1 @50,300 24x24",
		"output 0 @140,300 24x24",
		"screw @0,0 15x15",
	}));
	// The host's own lists, through which it finds ports and parameters.
	EXPECT_EQ(preview->params.size(), 4u);
	ASSERT_EQ(preview->inputs.size(), 2u);
	ASSERT_EQ(preview->outputs.size(), 1u);
	EXPECT_EQ(preview->getInput(1)->box.pos.x, 50.f);
	EXPECT_EQ(preview->getOutput(0)->box.pos.x, 140.f);
	// The host steps a preview as it steps any panel: nothing is read from a module.
	preview->step();
}

struct SectionCase {
	const char* name;
	std::string interfaceLines;
};

class PreviewNumberingTest : public PreviewTest, public ::testing::WithParamInterface<SectionCase> {};

// The same numbering as a module's panel: the same records get widgets, with the
// same ids, places and sizes; only the binding differs. A module leaves out the
// parameter controls past its parameters, and says so; the preview leaves out
// the same ones, silently.
TEST_P(PreviewNumberingTest, HasTheWidgetsOfANewModulesPanelAndPrintsNothing) {
	usePluginWithCsd(GetParam().interfaceLines + silentOrchestra());
	buildPreview();
	modulePrinted = printedBy([&] { module = new OstrelRackModule; });
	buildPanel();
	std::vector<std::string> expected;
	for (const std::string& line : layout(panel.get(), module))
		expected.push_back(std::regex_replace(line, std::regex(" p[0-9]+ @"), " unbound @"));
	EXPECT_EQ(layout(preview.get(), nullptr), expected);
	EXPECT_EQ(preview->box.size.x, panel->box.size.x);
	EXPECT_EQ(preview->params.size(), panel->params.size());
	EXPECT_EQ(previewPrinted, "");
}

std::string manyButtons(int count) {
	std::string lines;
	for (int i = 0; i < count; i++)
		lines += "button bounds(" + std::to_string(i % 100) + ", 0, 10, 10), channel(\"b" + std::to_string(i) + "\")\n";
	return lines;
}

INSTANTIATE_TEST_SUITE_P(Sections, PreviewNumberingTest, ::testing::Values(
	SectionCase{"EveryKindInFileOrder",
		"groupbox bounds(0, 0, 150, 100), text(\"Group\")\n"
		"cvoutput bounds(0, 0, 24, 24), channel(\"o0\")\n"
		"rslider bounds(0, 20, 60, 60), channel(\"k\"), range(-1, 1, 0.25)\n"
		"light bounds(0, 90, 10, 10), channel(\"l0\")\n"
		"cvinput bounds(30, 0, 24, 24), channel(\"i0\")\n"
		"combobox bounds(0, 140, 80, 20), channel(\"c\"), text(\"x\", \"y\")\n"
		"form size(150, 380), colour(1, 2, 3)\n"
		"light bounds(20, 90, 10, 10), channel(\"l1\")\n"
		"cvoutput bounds(60, 0, 24, 24), channel(\"o1\")\n"
		"checkbox bounds(0, 170, 80, 20), channel(\"d\")\n"
		"label bounds(0, 200, 60, 20), text(\"Over the form\")\n"},
	SectionCase{"UnknownTypesTakeNoId",
		"hslider bounds(0, 0, 60, 60), channel(\"h\")\n"
		"Rslider bounds(0, 0, 60, 60), channel(\"R\")\n"
		"xlight bounds(0, 0, 10, 10), channel(\"x\")\n"
		"rslider bounds(5, 6, 60, 60), channel(\"k\")\n"
		"light bounds(7, 8, 10, 10), channel(\"l\")\n"},
	SectionCase{"FormsOneAfterAnother",
		"form bounds(0, 0, 10, 10), size(300, 380)\n"
		"form bounds(0, 0, 20, 10), size(210, 380)\n"
		"form bounds(0, 0, 30, 10)\n"},
	SectionCase{"ParameterControlsPastTheModulesParameters", manyButtons(1001) + "light bounds(0, 0, 10, 10), channel(\"l\")\n"}),
	[](const ::testing::TestParamInfo<SectionCase>& info) { return std::string(info.param.name); });

// Where a light of the panel paints: its disc and its halo, 4 widths square.
bool inLight(OstrelRackWidget* panel, float x, float y) {
	for (rack::widget::Widget* child : panel->children) {
		if (!dynamic_cast<OstrelLight*>(child))
			continue;
		const float s = child->box.size.x;
		if (rack::math::Rect(child->box.pos.minus(rack::math::Vec(1.5f * s, 1.5f * s)), rack::math::Vec(4 * s, 4 * s)).isContaining(rack::math::Vec(x, y)))
			return true;
	}
	return false;
}

// A new module's panel shows its parameters at their defaults and its lamps
// dark; the preview shows the same defaults (the knob at 1.5 of 0..2, the
// button off, the checkbox on, the combobox at its first entry) and its lamps
// at full brightness, the host's way of showing a lamp without a module.
TEST_F(PreviewTest, DrawsAsANewModulesPanelWithItsLampsLit) {
	usePluginWithFixture("panel/preview.csd");
	buildPreview();
	modulePrinted = printedBy([&] { module = new OstrelRackModule; });
	buildPanel();
	ASSERT_EQ(module->running.result, 0) << modulePrinted;
	// As in the host's browser, which steps the preview once before drawing it.
	preview->step();
	panel->step();
	std::unique_ptr<headless::CairoBackend> shown = drawnPanel(preview.get());
	std::unique_ptr<headless::CairoBackend> fresh = drawnPanel(panel.get());
	ASSERT_EQ(shown->widthPx(), 360);
	ASSERT_EQ(fresh->widthPx(), shown->widthPx());
	ASSERT_EQ(fresh->heightPx(), shown->heightPx());

	int differing = 0;
	std::string first;
	for (int y = 0; y < shown->heightPx(); y++) {
		for (int x = 0; x < shown->widthPx(); x++) {
			if (inLight(preview.get(), (x + 0.5f) / 2, (y + 0.5f) / 2))
				continue;
			headless::Rgba8 a = shown->pixel(x, y), b = fresh->pixel(x, y);
			if (a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a) {
				if (differing++ == 0)
					first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
			}
		}
	}
	if (differing > 0) {
		const std::string stem = ::testing::TempDir() + "ostrel-preview-" + std::to_string(getpid());
		shown->writePng(stem + "-preview.png");
		fresh->writePng(stem + "-module.png");
		ADD_FAILURE() << differing << " image pixels outside the lamps differ, the first at " << first << "; see " << stem
		              << "-preview.png and " << stem << "-module.png";
	}
	// The lamp's centre, (148, 208) on the panel: lit green in the preview, dark on the new module.
	headless::Rgba8 lit = shown->pixel(296, 416), dark = fresh->pixel(296, 416);
	EXPECT_EQ(lit.g, 255);
	EXPECT_LT(lit.r, 10);
	EXPECT_LT(dark.g, 10);
}

// Never opened unless it is a regular file: a FIFO would hold the interface
// thread until something wrote to it, and a device could be read for ever.
TEST_F(PreviewTest, AFileThatIsMissingOrNotARegularOneGivesTheBackgroundAlone) {
	struct Case {
		const char* name;
		bool (*make)(const std::string& path);
	};
	const Case cases[] = {
	    {"missing", [](const std::string&) { return true; }},
	    {"FIFO", [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }},
	    {"link to a device", [](const std::string& path) { return symlink("/dev/zero", path.c_str()) == 0; }},
	    {"folder", [](const std::string& path) { return mkdir(path.c_str(), 0700) == 0; }},
	    {"link to itself", [](const std::string& path) { return symlink(path.c_str(), path.c_str()) == 0; }},
	    {"empty file", [](const std::string& path) {
		    FILE* file = std::fopen(path.c_str(), "w");
		    return file && std::fclose(file) == 0;
	    }},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const std::string path = usePluginWithCsd("form size(300, 380)\n") + "/OstrelRack.csd";
		ASSERT_EQ(std::remove(path.c_str()), 0);
		ASSERT_TRUE(c.make(path));
		buildPreview();
		EXPECT_EQ(preview->box.size.x, 120.f);
		ASSERT_EQ(preview->children.size(), 1u);
		EXPECT_EQ(describe(preview->children.front(), nullptr), "background");
		EXPECT_EQ(previewPrinted, "");
		preview->step();
	}
}

} // namespace
