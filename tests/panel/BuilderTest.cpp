// The panel: its frame, one widget per record in file order, the numbering that
// binds widgets to the module's parameters, ports and lights, and the form.
#include "PanelFixture.hpp"

using namespace ostreltest;

namespace {

TEST_F(PanelTest, EmptyInterfaceSectionGivesTheSamePanel) {
	// The silent orchestra is still appended, so unlike the preview this panel has a real module,
	// just one with no records.
	build("");
	ASSERT_TRUE(module->controls.empty());
	EXPECT_EQ(panel->box.size.x, 120.f);
	EXPECT_TRUE(widgets().empty());
	EXPECT_EQ(panelPrinted, "");
}

// The widgets field holds the expected describe() strings in record order, without the background,
// which widgets() removes.
struct NumberingCase {
	const char* name;
	const char* interfaceLines;
	std::vector<std::string> widgets;
};

class NumberingTest : public PanelTest, public ::testing::WithParamInterface<NumberingCase> {};

// Checks the ids through the children first, then counts the expected strings by kind and compares
// those counts with the panel's own lists.
TEST_P(NumberingTest, EachRecordBecomesOneWidgetBoundByTheCountOfItsKind) {
	build(GetParam().interfaceLines);
	EXPECT_EQ(widgets(), GetParam().widgets);
	// The host's own lists agree with the children.
	size_t params = 0, inputs = 0, outputs = 0;
	for (const std::string& w : GetParam().widgets) {
		// The leading space matters: "rslider p0" contains " p", while "input 0" and "output 0"
		// contain a p but not after a space. Each match adds 1.
		params += w.find(" p") != std::string::npos;
		// rfind with position 0 can match only at the start, so this is a prefix test.
		inputs += w.rfind("input ", 0) == 0;
		outputs += w.rfind("output ", 0) == 0;
	}
	EXPECT_EQ(panel->params.size(), params);
	EXPECT_EQ(panel->inputs.size(), inputs);
	EXPECT_EQ(panel->outputs.size(), outputs);
}

// Parameters, inputs, outputs and lights each have their own count from 0, and the four parameter
// types share one. In the first case the label between slider and button takes no number, so the
// button is p1. In the lights case the second light is 1 although a slider stands before it.
INSTANTIATE_TEST_SUITE_P(Sections, NumberingTest, ::testing::Values(
	NumberingCase{"MixedParameterKinds",
		"rslider bounds(0, 0, 60, 60), channel(\"a\")\n"
		"label bounds(0, 70, 60, 20), text(\"Mix\")\n"
		"button bounds(0, 100, 80, 30), channel(\"b\"), text(\"off\", \"on\")\n"
		"combobox bounds(0, 140, 80, 20), channel(\"c\"), text(\"x\", \"y\", \"z\")\n"
		"checkbox bounds(0, 170, 80, 20), channel(\"d\")\n",
		{"rslider p0", "label", "button p1", "combobox p2", "checkbox p3"}},
	NumberingCase{"InputsAndOutputsCountedApart",
		"cvinput bounds(0, 0, 24, 24), channel(\"i0\")\n"
		"cvoutput bounds(30, 0, 24, 24), channel(\"o0\")\n"
		"cvinput bounds(60, 0, 24, 24), channel(\"i1\")\n",
		{"input 0", "output 0", "input 1"}},
	NumberingCase{"OutputsFirst",
		"cvoutput bounds(0, 0, 24, 24), channel(\"o0\")\n"
		"cvinput bounds(30, 0, 24, 24), channel(\"i0\")\n"
		"cvinput bounds(60, 0, 24, 24), channel(\"i1\")\n"
		"cvoutput bounds(90, 0, 24, 24), channel(\"o1\")\n",
		{"output 0", "input 0", "input 1", "output 1"}},
	NumberingCase{"LightsWhereverTheyStand",
		"light bounds(0, 0, 10, 10), channel(\"l0\")\n"
		"rslider bounds(0, 20, 60, 60), channel(\"k\")\n"
		"light bounds(0, 90, 10, 10), channel(\"l1\")\n"
		"label bounds(0, 110, 60, 20)\n"
		"cvinput bounds(0, 140, 24, 24), channel(\"in\")\n"
		"light bounds(30, 140, 10, 10), channel(\"l2\")\n",
		{"light 0", "rslider p0", "light 1", "label", "input 0", "light 2"}},
	NumberingCase{"UnknownAndWronglyCasedTypesAddNothingAndTakeNoId",
		"hslider bounds(0, 0, 60, 60), channel(\"h\")\n"
		"Rslider bounds(0, 0, 60, 60), channel(\"R\")\n"
		"rsliders bounds(0, 0, 60, 60), channel(\"s\")\n"
		"xlight bounds(0, 0, 10, 10), channel(\"x\")\n"
		"mybutton bounds(0, 0, 80, 30), channel(\"m\")\n"
		"rslider bounds(0, 0, 60, 60), channel(\"k\")\n"
		"light bounds(0, 0, 10, 10), channel(\"l\")\n",
		{"rslider p0", "light 0"}},
	NumberingCase{"DecorationsInFileOrder",
		"groupbox bounds(0, 0, 120, 100), text(\"Group\")\n"
		"screw bounds(0, 0, 15, 15), colour(255, 0, 0)\n"
		"image bounds(10, 10, 80, 30)\n"
		"form size(120, 380)\n"
		"label bounds(10, 50, 60, 20), text(\"Over the form\")\n",
		{"groupbox", "screw", "image", "form", "label"}}),
	caseName<NumberingCase>);

TEST_F(PanelTest, TypeWordsThatOnlyResembleAKeywordStillMakeRecords) {
	// What the numbering case above relies on: the reader keeps these lines as
	// records, so it is the panel that gives them no widget.
	build("hslider bounds(0, 0, 60, 60)\nRslider bounds(0, 0, 60, 60)\nxlight bounds(0, 0, 10, 10)\n");
	// Guards the indexing below; a reader that dropped one of the lines would stop the test here.
	ASSERT_EQ(module->controls.size(), 3u);
	EXPECT_EQ(module->controls[1].type, "Rslider");
	EXPECT_FALSE(module->controls[1].isParameter);
	EXPECT_TRUE(widgets().empty());
}

TEST_F(PanelTest, OnlyFlaggedRecordsOfTheFourParameterTypesBecomeParameters) {
	// The module is made alone so that the flags can be changed before the panel's constructor
	// reads them.
	makeModule(
		"rslider bounds(0, 0, 60, 60), channel(\"a\")\n"
		"label bounds(0, 70, 60, 20)\n"
		"hslider bounds(0, 0, 60, 60)\n"
		"button bounds(0, 100, 80, 30), channel(\"b\"), text(\"off\", \"on\")\n");
	ASSERT_EQ(module->controls.size(), 4u);
	module->controls[0].isParameter = false;  // a slider without the flag: no widget, no id
	module->controls[1].isParameter = true;   // a label with it: still a label, no id
	module->controls[2].isParameter = true;   // an unknown type with it: nothing
	buildPanel();
	// The button is the second parameter in the text but gets p0, because the unflagged slider is
	// no longer counted.
	EXPECT_EQ(widgets(), (std::vector<std::string>{"label", "button p0"}));
}

TEST_F(PanelTest, FormSizeWidthInMillimetresSetsThePanelWidthInPixels) {
	build("form bounds(0, 0, 100, 100), size(300, 380), colour(1, 2, 3)\n");
	// The number printed is the width from bounds, 100, and not the 300 from size.
	EXPECT_EQ(panelPrinted, "\n100\n");
	EXPECT_EQ(panel->box.size.x, 300.f);
	std::vector<OstrelForm*> forms = childrenOfType<OstrelForm>();
	ASSERT_EQ(forms.size(), 1u);
	EXPECT_EQ(forms[0]->box.pos.x, 0.f);
	EXPECT_EQ(forms[0]->box.pos.y, 0.f);
	// The same 300 is used twice: unchanged as the panel's width, and multiplied by 2.952756 for
	// the form, about 885.8, so the form reaches past the panel's right edge.
	EXPECT_FLOAT_EQ(forms[0]->box.size.x, 300 * 2.952756f);
	// The height does not follow the 380 in size; a form without size gets the same value.
	EXPECT_FLOAT_EQ(forms[0]->box.size.y, 379.42914f);
	// Colour components are written from 0 to 255 and stored as fractions, so 1 becomes 1/255.
	EXPECT_FLOAT_EQ(forms[0]->colour.r, 1 / 255.f);
	EXPECT_FLOAT_EQ(forms[0]->colour.b, 3 / 255.f);
}

TEST_F(PanelTest, FormDefaultsFillDarkGreyAndAHundredMillimetresSpanMoreThanThePanel) {
	build("form size(100, 380)\n");
	EXPECT_EQ(panelPrinted, "\n100\n");  // the bounds width, 100 by default
	EXPECT_EQ(panel->box.size.x, 100.f);
	std::vector<OstrelForm*> forms = childrenOfType<OstrelForm>();
	ASSERT_EQ(forms.size(), 1u);
	EXPECT_FLOAT_EQ(forms[0]->box.size.x, 295.2756f);
	EXPECT_FLOAT_EQ(forms[0]->colour.r, 20 / 255.f);
	EXPECT_FLOAT_EQ(forms[0]->colour.a, 1.f);
}

TEST_F(PanelTest, FormWithoutSizeKeepsThePanelWidthAndSpansIt) {
	build("form bounds(0, 0, 64, 100), colour(9, 9, 9)\n");
	EXPECT_EQ(panelPrinted, "\n64\n");
	// Only size changes the panel's width. The 64 from bounds is printed and otherwise leaves the
	// 120 alone.
	EXPECT_EQ(panel->box.size.x, 120.f);
	std::vector<OstrelForm*> forms = childrenOfType<OstrelForm>();
	ASSERT_EQ(forms.size(), 1u);
	EXPECT_EQ(forms[0]->box.size.x, 120.f);
	EXPECT_FLOAT_EQ(forms[0]->box.size.y, 379.42914f);
}

TEST_F(PanelTest, EveryFormIsBuiltAndTheLastSizedOneDecidesTheWidth) {
	build("form bounds(0, 0, 10, 10), size(300, 380)\n"
	      "form bounds(0, 0, 20, 10), size(200, 380)\n"
	      "form bounds(0, 0, 30, 10)\n");
	EXPECT_EQ(panelPrinted, "\n10\n\n20\n\n30\n");
	// The width goes to 300, then 200, and the third form, having no size, leaves it at 200.
	EXPECT_EQ(panel->box.size.x, 200.f);
	std::vector<OstrelForm*> forms = childrenOfType<OstrelForm>();
	ASSERT_EQ(forms.size(), 3u);
	EXPECT_FLOAT_EQ(forms[0]->box.size.x, 300 * 2.952756f);
	EXPECT_FLOAT_EQ(forms[1]->box.size.x, 200 * 2.952756f);
	EXPECT_EQ(forms[2]->box.size.x, 200.f) << "a form without size spans the panel as it stands";
}

TEST_F(PanelTest, PrintsFormWidthsSliderBannersAndImageFilesInRecordOrder) {
	const std::string row = "++++++++++++++++++++++++++++++";
	build("form bounds(0, 0, 77, 10), size(120, 380)\n"
	      "rslider bounds(0, 0, 60, 60), channel(\"g\"), text(\"Gain\")\n"
	      "image bounds(0, 0, 80, 30), file(\"pic.png\")\n"
	      "button bounds(0, 0, 80, 30), channel(\"b\"), text(\"a\", \"b\")\n"
	      "form bounds(0, 0, 5, 10)\n");
	// A form prints its width between two newlines, so the newline after "pic.png" belongs to the
	// last form. The button prints nothing.
	EXPECT_EQ(panelPrinted, "\n77\n" + row + "\nGain" + row + "\npic.png\n5\n");
}

TEST_F(PanelTest, JacksAndScrewsArePlacedByTheirBoundsAndSizedByTheirArtwork) {
	build("cvinput bounds(30, 200, 500, 500), channel(\"in\")\n"
	      "screw bounds(7, 8, 90, 90)\n");
	std::vector<OstrelPort*> ports = childrenOfType<OstrelPort>();
	std::vector<OstrelScrew*> screws = childrenOfType<OstrelScrew>();
	ASSERT_EQ(ports.size(), 1u);
	ASSERT_EQ(screws.size(), 1u);
	EXPECT_EQ(ports[0]->box.pos.x, 30.f);
	EXPECT_EQ(ports[0]->box.pos.y, 200.f);
	// A port made without a record supplies the natural size, so the test need not hard-code the
	// artwork's dimensions.
	OstrelPort plain;
	EXPECT_EQ(ports[0]->box.size.x, plain.box.size.x);
	EXPECT_EQ(ports[0]->box.size.y, plain.box.size.y);
	EXPECT_LT(ports[0]->box.size.x, 500.f);
	EXPECT_EQ(screws[0]->box.pos.x, 7.f);
	EXPECT_EQ(screws[0]->box.pos.y, 8.f);
	EXPECT_LT(screws[0]->box.size.x, 90.f);
}

TEST_F(PanelTest, WidgetsTakeTheirOwnBoundsAndTheModulesParameter) {
	build("label bounds(1, 2, 3, 4)\n"
	      "combobox bounds(5, 6, 70, 20), channel(\"c\"), text(\"x\", \"y\")\n"
	      "light bounds(9, 10, 11, 12), channel(\"l\")\n");
	std::vector<OstrelLabel*> labels = childrenOfType<OstrelLabel>();
	std::vector<OstrelCombobox*> boxes = childrenOfType<OstrelCombobox>();
	std::vector<OstrelLight*> lights = childrenOfType<OstrelLight>();
	ASSERT_EQ(labels.size(), 1u);
	ASSERT_EQ(boxes.size(), 1u);
	ASSERT_EQ(lights.size(), 1u);
	EXPECT_TRUE(labels[0]->box.isEqual(rack::math::Rect(rack::math::Vec(1, 2), rack::math::Vec(3, 4))));
	EXPECT_TRUE(boxes[0]->box.isEqual(rack::math::Rect(rack::math::Vec(5, 6), rack::math::Vec(70, 20))));
	EXPECT_TRUE(lights[0]->box.isEqual(rack::math::Rect(rack::math::Vec(9, 10), rack::math::Vec(11, 12))));
	// The combobox's range comes from its two entries, and its widget reads it.
	EXPECT_EQ(boxes[0]->paramQuantity, module->paramQuantities[0]);
	// Entries are numbered from 1, so two texts give a maximum of 2.
	EXPECT_EQ(boxes[0]->paramQuantity->getMaxValue(), 2.f);
}

TEST_F(PanelTest, ParameterControlsPastTheModulesParametersGetNoWidget) {
	std::string lines;
	// One more button than the 1000 parameters asserted below, so exactly one is left over.
	for (int i = 0; i < 1001; i++)
		lines += "button bounds(0, 0, 10, 10), channel(\"b" + std::to_string(i) + "\"), text(\"a\", \"b\")\n";
	lines += "light bounds(0, 0, 10, 10), channel(\"l\")\n";
	build(lines);
	ASSERT_EQ(module->params.size(), 1000u);
	EXPECT_EQ(panel->params.size(), 1000u);
	// Ids start at 0, so the thousandth button is p999 and the button left out is the one that
	// would have been p1000.
	EXPECT_EQ(describe(panel->params.back(), module), "button p999");
	EXPECT_EQ(widgets().back(), "light 0") << "records after the last parameter are still built";
	EXPECT_EQ(panelPrinted, "The panel leaves out 1 of 1001 parameter controls: the module provides 1000\n");
	// Nothing is asserted after this: the test passes if the widgets can be stepped with the
	// bindings they were given.
	panel->step();
}

TEST_F(PanelTest, PortsAndLightsTheModuleDoesNotHaveGetNoWidget) {
	makeModule("cvinput bounds(0, 0, 24, 24), channel(\"i0\")\n"
	           "cvinput bounds(30, 0, 24, 24), channel(\"i1\")\n"
	           "cvoutput bounds(60, 0, 24, 24), channel(\"o0\")\n"
	           "light bounds(0, 30, 10, 10), channel(\"l0\")\n"
	           "light bounds(20, 30, 10, 10), channel(\"l1\")\n");
	// Confirms that the module started with both inputs, so the shortage below comes from the
	// resizing and not from the reader.
	ASSERT_EQ(module->inputs.size(), 2u);
	// A module may expose fewer than its records describe; the panel follows the module.
	module->inputs.resize(1);
	// The zero case: even the first output has nothing to bind to, hence "1 of 1" in the message.
	module->outputs.clear();
	module->lights.resize(1);
	buildPanel();
	// The earlier records of a kind keep their widgets and the later ones lose theirs.
	EXPECT_EQ(widgets(), (std::vector<std::string>{"input 0", "light 0"}));
	// One line per kind that falls short, in the order inputs, outputs, lights. Parameters are not
	// mentioned, as none are missing.
	EXPECT_EQ(panelPrinted,
	          "The panel leaves out 1 of 2 CV inputs: the module provides 1\n"
	          "The panel leaves out 1 of 1 CV outputs: the module provides 0\n"
	          "The panel leaves out 1 of 2 lights: the module provides 1\n");
	// Stepping reads every bound port and light: none past the module's lists.
	panel->step();
}

// The host's window caches a font only while something holds it, and the
// drawing context never frees a font it loaded: a panel made after every
// earlier one went must not load the file into the context again.
TEST_F(PanelTest, APanelMadeAfterTheLastOneWentDrawsWithTheFontAlreadyLoaded) {
	build("label bounds(0, 0, 50, 14), text(\"A\")\n");
	const int first = panel->statusLine->font.handle();
	ASSERT_GE(first, 0);
	panel.reset();
	// The same plug-in folder, so the same font file.
	modulePrinted = printedBy([&] { module = new OstrelRackModule; });
	buildPanel();
	EXPECT_EQ(panel->statusLine->font.handle(), first);
}

} // namespace
