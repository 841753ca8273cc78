// The record's defaults: common ones for every type word, then those of the
// exact type word; near misses get the common defaults only.
#include "ParserTestSupport.hpp"

using namespace parsertest;

namespace {

// Four zero components, as `bytes` prints them. The alpha is 0 as well, so this differs from
// opaque black, "0 0 0 255", which the two jack types have as font colour.
const char* const unset = "0 0 0 0";
const char* const white = "255 255 255 255";

// The text columns hold what `field` returns for the column of the same name, so a row is compared
// as strings. In `items`, "[]" means one empty entry and "none" means no entry at all, a
// difference that decides whether items[0] may be used.
struct DefaultsCase {
	const char* name;
	const char* type;
	const char* colour;
	const char* trackerColour;
	const char* outlineColour;
	const char* fontColour;
	const char* textColour;
	const char* colour0;
	const char* colour1;
	const char* bounds;
	const char* range;
	const char* channel;
	const char* items;
	bool isParameter;
	bool isLight;
	const char* value;
};

// Failures name the case by its text.
void PrintTo(const DefaultsCase& c, std::ostream* os) {
	*os << '"' << c.type << '"';
}

// Colours: colour, tracker, outline, font, text, colour0, colour1.
const DefaultsCase defaultsCases[] = {
	{"rslider", "rslider", "220 220 220 255", "0 128 0 255", "25 25 25 255", unset, white, unset, unset,
	 "0 0 80 80", "0 1 0 1 0.01", "rslider_", "[]", true, false, "0"},
	{"button", "button", unset, unset, unset, white, white, "20 20 20 255", "30 30 30 255",
	 "0 0 80 30", "0 1 0 1 1", "button_", "none", true, false, "0"},
	{"checkbox", "checkbox", unset, unset, unset, white, white, "20 20 20 255", "147 210 0 255",
	 "0 0 80 30", "0 1 0 1 1", "checkbox_", "[]", true, false, "0"},
	{"label", "label", "255 255 255 0", unset, unset, white, unset, unset, unset,
	 "0 0 80 30", "0 1 0 1 0.01", "", "[]", false, false, "0"},
	{"combobox", "combobox", "20 20 20 255", unset, unset, "0 255 0 255", unset, unset, unset,
	 "0 0 80 30", "1 2 1 1 0.01", "combobox_", "none", true, false, "1"},
	{"groupbox", "groupbox", "255 255 255 0", unset, white, white, unset, unset, unset,
	 "0 0 80 30", "0 1 0 1 0.01", "", "[Groupbox]", false, false, "0"},
	{"image", "image", white, unset, white, unset, unset, unset, unset,
	 "0 0 80 30", "0 1 0 1 0.01", "", "none", false, false, "0"},
	{"light", "light", "255 0 0 255", unset, white, unset, unset, unset, unset,
	 "0 0 80 30", "0 1 0 1 0.01", "", "none", false, true, "0"},
	{"form", "form", "20 20 20 255", unset, unset, unset, unset, unset, unset,
	 "0 0 100 100", "0 1 0 1 0.01", "", "none", false, false, "0"},
	{"cvinput", "cvinput", "20 20 20 255", unset, "180 180 180 255", "0 0 0 255", unset, unset, unset,
	 "0 0 100 100", "0 1 0 1 0.01", "cvinput_", "[]", false, false, "0"},
	{"cvoutput", "cvoutput", "20 20 20 255", unset, "180 180 180 255", "0 0 0 255", unset, unset, unset,
	 "0 0 100 100", "0 1 0 1 0.01", "cvoutput_", "[]", false, false, "0"},
	{"screw", "screw", unset, unset, unset, unset, unset, unset, unset,
	 "0 0 100 100", "0 1 0 1 0.01", "", "[]", false, false, "0"},
	// Near misses: one letter added, letter case, a prefix, nothing at all.
	{"capitalRslider", "Rslider", unset, unset, unset, unset, unset, unset, unset,
	 "0 0 100 100", "0 1 0 1 0.01", "", "none", false, false, "0"},
	{"rsliders", "rsliders", unset, unset, unset, unset, unset, unset, unset,
	 "0 0 100 100", "0 1 0 1 0.01", "", "none", false, false, "0"},
	{"capitalLight", "Light", unset, unset, unset, unset, unset, unset, unset,
	 "0 0 100 100", "0 1 0 1 0.01", "", "none", false, false, "0"},
	{"cv", "cv", unset, unset, unset, unset, unset, unset, unset,
	 "0 0 100 100", "0 1 0 1 0.01", "", "none", false, false, "0"},
	{"emptyWord", "", unset, unset, unset, unset, unset, unset, unset,
	 "0 0 100 100", "0 1 0 1 0.01", "", "none", false, false, "0"},
};

class ControlDefaultsTest : public testing::TestWithParam<DefaultsCase> {};

// Only the constructor runs here, without the reader, so a failure points to the defaults and not
// to the parsing of a line.
TEST_P(ControlDefaultsTest, EveryFieldHasItsDefault) {
	const DefaultsCase& c = GetParam();
	OstrelControl control(c.type);
	EXPECT_EQ(field(control, "colour"), c.colour);
	EXPECT_EQ(field(control, "trackerColour"), c.trackerColour);
	EXPECT_EQ(field(control, "outlineColour"), c.outlineColour);
	EXPECT_EQ(field(control, "fontColour"), c.fontColour);
	EXPECT_EQ(field(control, "textColour"), c.textColour);
	EXPECT_EQ(field(control, "colour0"), c.colour0);
	EXPECT_EQ(field(control, "colour1"), c.colour1);
	EXPECT_EQ(field(control, "bounds"), c.bounds);
	// The range is compared as one text of five numbers: "1 2 1 1 0.01" for a combobox has minimum
	// 1, maximum 2 and default 1.
	EXPECT_EQ(field(control, "range"), c.range);
	// The types with a default channel use their own word plus an underscore, such as "rslider_"
	// or "cvinput_". The others start with an empty channel.
	EXPECT_EQ(field(control, "channel"), c.channel);
	EXPECT_EQ(field(control, "items"), c.items);
	// In the table only rslider, button, checkbox and combobox are parameters. The two jack types
	// have a default channel as well but are not parameters.
	EXPECT_EQ(control.isParameter, c.isParameter);
	EXPECT_EQ(control.isLight, c.isLight);
	EXPECT_EQ(field(control, "value"), c.value);
	// The same for every type word: the common defaults nothing overrides.
	EXPECT_EQ(field(control, "size"), "0 0");
	EXPECT_EQ(control.corners, 3);
	EXPECT_EQ(control.caption, "");
	EXPECT_EQ(control.file, "");
	// Sizes are fixed from construction on.
	EXPECT_EQ(control.bounds.size(), 4u);
	// Code that indexes these vectors, such as range[4] in the copy test below, relies on the
	// elements being there without a size check.
	EXPECT_EQ(control.range.size(), 5u);
	EXPECT_EQ(control.size.size(), 2u);
}

// The `name` column becomes part of the test name, so it has to be unique within the table and
// hold letters and digits only. That is why the empty type word is listed as "emptyWord".
INSTANTIATE_TEST_SUITE_P(TypeWords, ControlDefaultsTest, testing::ValuesIn(defaultsCases), caseName<DefaultsCase>);

// Two copies are made, original to list element and list element to `copy`, and only the last is
// changed. Storage shared at either step would show up in the loop below.
TEST(ControlCopyTest, CopiesAreDeep) {
	OstrelControl original("checkbox");
	// A checkbox starts with one empty entry, so this one lands at index 1 and the list reads
	// "[|on]".
	original.items.push_back("on");
	original.channel = "mute";
	std::vector<OstrelControl> list;
	list.push_back(original);

	OstrelControl copy = list[0];
	copy.items[0] = "changed";
	copy.items.push_back("more");
	copy.bounds[0] = 99;
	// The fifth range number is 1 for a checkbox, so a shared vector would turn the expected "0 1
	// 0 1 1" into "0 1 0 1 7".
	copy.range[4] = 7.f;
	copy.size[0] = 300;
	// Writing a single character in place, instead of assigning a new string, would also reveal a
	// shared character buffer.
	copy.channel[0] = 'X';

	for (const OstrelControl* kept : {&original, &list[0]}) {
		EXPECT_EQ(entries(kept->items), "[|on]");
		EXPECT_EQ(field(*kept, "bounds"), "0 0 80 30");
		EXPECT_EQ(field(*kept, "range"), "0 1 0 1 1");
		EXPECT_EQ(field(*kept, "size"), "0 0");
		EXPECT_EQ(kept->channel, "mute");
	}
	EXPECT_EQ(entries(copy.items), "[changed|on|more]");
	EXPECT_EQ(copy.channel, "Xute");
}

} // namespace
