// The layout of an interface section: the parameter, jack and light each record
// takes, as the reader's records give it and as a module made from the same
// file holds it and sizes its ports, lights and parameters by it.
#include "../panel/PanelFixture.hpp"
#include "CaseName.hpp"
#include "module/Layout.hpp"

#include <sstream>

using namespace ostreltest;

namespace {

struct LayoutCase {
	const char* name;
	std::string lines;
	/** One word per record in file order: p<j> parameter j, i<k> input k, o<k> output k, l<k> light k, p- a
	parameter record past the module's parameters, - none. */
	std::string slots;
};

// The layout in the words of LayoutCase::slots.
std::string describe(const OstrelLayout& layout) {
	std::string s;
	for (const OstrelLayout::Slot& slot : layout.slots) {
		static const char* const LETTERS[] = {"-", "p", "i", "o", "l"};
		std::string word = LETTERS[(int) slot.numbering];
		if (slot.numbering != OstrelNumbering::NONE)
			word += slot.id >= 0 ? std::to_string(slot.id) : "-";
		s += (s.empty() ? "" : " ") + word;
	}
	return s;
}

// How many words of `slots` start with `letter` and go on with a digit (a dash for "p-" when `placed` is false).
size_t countOf(const std::string& slots, char letter, bool placed = true) {
	std::istringstream words(slots);
	size_t n = 0;
	for (std::string w; words >> w;)
		n += w.size() > 1 && w[0] == letter && (w[1] == '-') != placed;
	return n;
}

// `times` rsliders, one under another, and their slots from parameter `first` on.
LayoutCase manySliders(const char* name, int times, const std::string& after, const std::string& afterSlots) {
	LayoutCase c = {name, "", ""};
	for (int j = 0; j < times; j++) {
		c.lines += "rslider bounds(0, " + std::to_string(j) + ", 10, 10), channel(\"k" + std::to_string(j) + "\")\n";
		c.slots += (j ? " " : "") + (j < OSTREL_PARAMETER_COUNT ? "p" + std::to_string(j) : std::string("p-"));
	}
	c.lines += after;
	c.slots += " " + afterSlots;
	return c;
}

class LayoutTest : public PanelTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutTest, EachRecordTakesTheIdOfItsListAndTheModuleIsSizedByIt) {
	const LayoutCase& c = GetParam();
	const std::vector<OstrelControl> records = OstrelParser::getOstrelControlVectorFromText(c.lines + silentOrchestra(), false);
	const OstrelLayout layout = OstrelLayout::of(records);
	EXPECT_EQ(describe(layout), c.slots);
	EXPECT_EQ((size_t) layout.unplacedParameters, countOf(c.slots, 'p', false));
	// Each list names its records in id order.
	for (int n = (int) OstrelNumbering::PARAMETER; n <= (int) OstrelNumbering::LIGHT; n++) {
		const std::vector<size_t>& list = layout.list((OstrelNumbering) n);
		for (size_t k = 0; k < list.size(); k++) {
			ASSERT_LT(list[k], layout.slots.size());
			EXPECT_EQ((int) layout.slots[list[k]].numbering, n);
			EXPECT_EQ(layout.slots[list[k]].id, (int) k);
		}
	}

	makeModule(c.lines);
	ASSERT_EQ(module->running.result, 0) << modulePrinted;
	EXPECT_EQ(describe(module->layout), c.slots);
	EXPECT_EQ(module->inputs.size(), countOf(c.slots, 'i'));
	EXPECT_EQ(module->outputs.size(), countOf(c.slots, 'o'));
	EXPECT_EQ(module->lights.size(), countOf(c.slots, 'l'));
	EXPECT_EQ((size_t) module->configuredParameters, countOf(c.slots, 'p'));
	EXPECT_EQ(module->params.size(), (size_t) OSTREL_PARAMETER_COUNT);
}

INSTANTIATE_TEST_SUITE_P(
	Sections, LayoutTest,
	::testing::Values(
		LayoutCase{"NoRecords", "", ""},
		LayoutCase{"EveryKindInFileOrder",
		           "form size(400, 380)\n"
		           "label bounds(0, 0, 60, 20), text(\"Title\")\n"
		           "rslider bounds(0, 20, 60, 60), channel(\"gain\")\n"
		           "cvinput bounds(0, 90, 20, 20), channel(\"in\")\n"
		           "button bounds(0, 120, 60, 20), channel(\"gate\"), text(\"off\", \"on\")\n"
		           "cvoutput bounds(30, 90, 20, 20), channel(\"out\")\n"
		           "light bounds(60, 90, 10, 10), channel(\"lamp\")\n"
		           "groupbox bounds(0, 150, 100, 50), text(\"Group\")\n"
		           "image bounds(0, 210, 20, 20)\n"
		           "checkbox bounds(0, 240, 60, 16), channel(\"mute\"), text(\"Mute\")\n"
		           "screw bounds(0, 260, 10, 10)\n"
		           "light bounds(80, 90, 10, 10), channel(\"lamp2\")\n"
		           "combobox bounds(0, 280, 60, 20), channel(\"wave\"), text(\"a\", \"b\")\n"
		           "cvinput bounds(0, 310, 20, 20), channel(\"in2\")\n"
		           "hslider bounds(0, 340, 60, 20), channel(\"h\")\n"
		           "Rslider bounds(0, 360, 60, 20), channel(\"r\")\n",
		           "- - p0 i0 p1 o0 l0 - - p2 - l1 p3 i1 - -"},
		// A jack takes one id whatever number of channels it carries.
		LayoutCase{"PolyphonicJacksTakeOneIdEach",
		           "cvinput bounds(0, 0, 20, 20), channel(\"poly\"), channels(4)\n"
		           "cvoutput bounds(30, 0, 20, 20), channel(\"wide\"), channels(16)\n"
		           "cvinput bounds(0, 30, 20, 20), channel(\"mono\")\n"
		           "light bounds(60, 0, 10, 10), channel(\"lamp\")\n"
		           "cvoutput bounds(30, 30, 20, 20), channel(\"pair\"), channels(2)\n",
		           "i0 o0 i1 l0 o1"},
		// Parameters past the module's count have none, and the jacks and
		// lights after them keep their own numbering.
		manySliders("ParametersPastTheModulesCount", OSTREL_PARAMETER_COUNT + 1,
		            "cvoutput bounds(0, 0, 20, 20), channel(\"out\")\n"
		            "button bounds(0, 0, 20, 20), channel(\"late\")\n"
		            "light bounds(0, 0, 10, 10), channel(\"lamp\")\n",
		            "o0 p- l0"),
		manySliders("ExactlyTheModulesCount", OSTREL_PARAMETER_COUNT, "cvinput bounds(0, 0, 20, 20), channel(\"in\")\n", "i0")),
	caseName<LayoutCase>);

} // namespace
