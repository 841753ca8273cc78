// Button, checkbox and combobox: what they draw for a value, and how the
// host's latching switch steps their parameters.
#include "WidgetFixture.hpp"
#include <headless/Input.hpp>

#include <memory>

using namespace ostreltest;

namespace {

// The channels of each colour differ from one another, so swapped channels or a colour taken from
// the wrong field of the record change the recorded fill.
const NVGcolor OFF = nvgRGBA(20, 21, 22, 255);
const NVGcolor ON = nvgRGBA(30, 200, 31, 255);
const NVGcolor FONT = nvgRGBA(250, 251, 252, 255);

// The position 3, 4 is what the first button test checks. The list of texts may hold fewer than
// two entries or none, which the value cases make use of.
OstrelControl buttonRecord(std::vector<std::string> texts, int w = 80, int h = 30) {
	OstrelControl record = makeRecord("button", 3, 4, w, h);
	record.items = texts;
	record.colour0 = OFF;
	record.colour1 = ON;
	record.fontColour = FONT;
	return record;
}

class ButtonTest : public WidgetTest {
protected:
	std::unique_ptr<OstrelButton> button;

	const std::vector<headless::RecordedCall>& drawAt(float value) {
		// Writing the cached value directly stands in for the host's refresh, so these tests need
		// neither a module nor a call to step. The drawing can be read from the returned list or
		// through recorder.
		button->dirtyValue = value;
		return drawn(button.get(), button->rack::app::Switch::box.size);
	}
};

TEST_F(ButtonTest, EightyByThirtyOffAndOn) {
	button.reset(new OstrelButton(buttonRecord({"off", "on"}), nullptr, 0));
	EXPECT_EQ(button->rack::app::Switch::box.pos.x, 3.f);
	EXPECT_EQ(button->rack::app::Switch::box.pos.y, 4.f);
	EXPECT_FALSE(button->momentary);
	// Face colour, label width and label are what differs between the two states; the frame, the
	// font and the positions have to stay the same.
	auto expected = [&](NVGcolor face, float labelWidth, const char* label) {
		return std::vector<ExpectedCall>{
			{"nvgBeginPath"}, {"nvgRoundedRect", {0, 0, 78, 28, 4}}, {"nvgFillColor", rgba(80, 80, 80, 255)}, {"nvgFill"},
			{"nvgBeginPath"}, {"nvgRoundedRect", {1, 1, 76, 27, 4}}, {"nvgFillColor", rgba(170, 170, 170, 255)}, {"nvgFill"},
			{"nvgBeginPath"}, {"nvgRoundedRect", {2, 2, 75, 26, 4}}, {"nvgFillColor", rgba(face)}, {"nvgFill"},
			{"nvgFontSize", {11}}, {"nvgFontFaceId", {fontHandle()}}, {"nvgTextLetterSpacing", {-2}},
			{"nvgFillColor", rgba(FONT)}, {"nvgTextAlign", {10}}, {"nvgTextBox", {0, 7.5f, labelWidth}, label},
		};
	};
	// Alignment 10 is centre (2) plus top (8). A centred label sits at 40 in a box 80 wide and at
	// 39.5 in one 79 wide, which is how the narrower box moves it.
	EXPECT_TRUE(callsMatch(drawAt(0.f), expected(OFF, 80, "off")));
	// On, the label's box is one pixel narrower: the label moves half a pixel left.
	EXPECT_TRUE(callsMatch(drawAt(1.f), expected(ON, 79, "on")));
}

struct ButtonCase {
	const char* name;
	std::vector<std::string> texts;
	float value;
	// Kept apart from the label's width because the two do not change together: 0.5 has the on
	// face but still the full width.
	bool faceOn;
	// 79 goes with values from 1 upwards, whichever text is found. A button with one text, or with
	// none, is narrowed at 1 as well.
	float labelWidth;
	const char* label;
};

class ButtonValueTest : public ButtonTest, public ::testing::WithParamInterface<ButtonCase> {};

// Face: colour0 only for exactly 0. Label: the value's integer part, held to the
// two texts there are; a line with one text shows it in both states.
TEST_P(ButtonValueTest, FaceAndLabelFollowTheValue) {
	const ButtonCase& c = GetParam();
	button.reset(new OstrelButton(buttonRecord(c.texts), nullptr, 0));
	drawAt(c.value);
	std::vector<headless::RecordedCall> fills = recorder.named("nvgFillColor");
	std::vector<headless::RecordedCall> boxes = recorder.named("nvgTextBox");
	// The four fills are the outer frame, the inner frame, the face and the label's colour, in
	// that order, so index 2 is the face. The counts are asserted first because the indexing below
	// relies on them.
	ASSERT_EQ(fills.size(), 4u);
	ASSERT_EQ(boxes.size(), 1u);
	EXPECT_TRUE(callsMatch({fills[2], boxes[0]}, {
		{"nvgFillColor", rgba(c.faceOn ? ON : OFF)},
		{"nvgTextBox", {0, 7.5f, c.labelWidth}, c.label},
	}));
}

// NaN compares unequal to 0, which gives the on face, but it has no integer part and falls back to
// the first text. 0.5 is cut to 0 and shows "off"; 7 is held to 1 and shows "on".
INSTANTIATE_TEST_SUITE_P(Values, ButtonValueTest, ::testing::Values(
	ButtonCase{"Zero", {"off", "on"}, 0.f, false, 80, "off"},
	ButtonCase{"One", {"off", "on"}, 1.f, true, 79, "on"},
	ButtonCase{"HalfIsOnButShowsTheOffText", {"off", "on"}, 0.5f, true, 80, "off"},
	ButtonCase{"NaNIsOnAndShowsTheOffText", {"off", "on"}, NAN, true, 80, "off"},
	ButtonCase{"NegativeShowsTheOffText", {"off", "on"}, -1.f, true, 80, "off"},
	ButtonCase{"TwoShowsTheOnText", {"off", "on"}, 2.f, true, 79, "on"},
	ButtonCase{"FarAboveShowsTheOnText", {"off", "on"}, 7.f, true, 79, "on"},
	ButtonCase{"OneTextInBothStatesOff", {"Go"}, 0.f, false, 80, "Go"},
	ButtonCase{"OneTextInBothStatesOn", {"Go"}, 1.f, true, 79, "Go"},
	ButtonCase{"NoTextsOn", {}, 1.f, true, 79, ""},
	ButtonCase{"NoTextsOff", {}, 0.f, false, 80, ""}),
	caseName<ButtonCase>);

class CheckboxTest : public WidgetTest {
protected:
	std::unique_ptr<OstrelCheckbox> checkbox;

	OstrelCheckbox* make(int w, int h, const char* caption = "Bypass") {
		OstrelControl record = makeRecord("checkbox", 0, 0, w, h);
		record.items = {caption};
		record.colour0 = OFF;
		record.colour1 = ON;
		record.fontColour = FONT;
		checkbox.reset(new OstrelCheckbox(record, nullptr, 0));
		return checkbox.get();
	}
	const std::vector<headless::RecordedCall>& drawAt(float value) {
		checkbox->dirtyValue = value;
		return drawn(checkbox.get(), checkbox->rack::app::Switch::box.size);
	}
};

TEST_F(CheckboxTest, SquareAsHighAsTheWidgetAndCaptionOnTheBaselineToItsRight) {
	// Two widths with one expected drawing show that the square takes its side from the height of
	// 20 alone. The caption starts at 24, 4 px past the square. No alignment call is expected, so
	// NanoVG's default of left and baseline applies and 18 is the baseline.
	for (int width : {120, 40}) {
		make(width, 20);
		EXPECT_TRUE(callsMatch(drawAt(0.f), {
			{"nvgBeginPath"}, {"nvgRoundedRect", {0, 0, 20, 20, 2}}, {"nvgFillColor", rgba(20, 20, 20, 255)}, {"nvgFill"},
			{"nvgBeginPath"}, {"nvgRoundedRect", {1, 1, 19, 19, 2}}, {"nvgFillColor", rgba(80, 80, 80, 255)}, {"nvgFill"},
			{"nvgBeginPath"}, {"nvgRoundedRect", {2, 2, 16, 16, 2}}, {"nvgFillColor", rgba(OFF)}, {"nvgFill"},
			{"nvgFontSize", {16}}, {"nvgFontFaceId", {fontHandle()}}, {"nvgTextLetterSpacing", {-2}},
			{"nvgFillColor", rgba(FONT)}, {"nvgText", {24, 18}, "Bypass"},
		})) << "width " << width;
	}
}

TEST_F(CheckboxTest, FaceIsTheOffColourOnlyForExactlyZero) {
	make(120, 20);
	// Negative zero equals zero in a float comparison and keeps the off colour. NaN equals
	// nothing, so it gets the on colour, as do -1 and 0.5.
	const std::pair<float, NVGcolor> cases[] = {{0.f, OFF}, {-0.f, OFF}, {0.5f, ON}, {1.f, ON}, {NAN, ON}, {-1.f, ON}};
	for (const auto& c : cases) {
		drawAt(c.first);
		std::vector<headless::RecordedCall> fills = recorder.named("nvgFillColor");
		ASSERT_EQ(fills.size(), 4u);
		EXPECT_TRUE(callsMatch({fills[2]}, {{"nvgFillColor", rgba(c.second)}})) << "value " << c.first;
	}
}

TEST_F(CheckboxTest, CaptionIsNotClippedToTheWidth) {
	// The square takes 20 of the 30 px, so this caption is certain to run past the widget's edge.
	make(30, 20, "A caption much wider than thirty pixels");
	drawAt(1.f);
	// Either scissor call would cut the caption, so both counts have to be 0. The text itself must
	// also arrive whole, not shortened to fit.
	EXPECT_EQ(recorder.count("nvgScissor") + recorder.count("nvgIntersectScissor"), 0u);
	ASSERT_EQ(recorder.texts().size(), 1u);
	EXPECT_EQ(recorder.texts()[0].text, "A caption much wider than thirty pixels");
}

const char* const ENTRIES[] = {"Saw", "Square", "Sine"};

class ComboboxTest : public WidgetTest {
protected:
	std::unique_ptr<OstrelCombobox> combobox;

	// The record's value is what the combobox caches at first. It matters to a test that draws
	// before any refresh; shownAt overwrites it.
	OstrelCombobox* make(std::vector<std::string> items, float value = 1.f, rack::engine::Module* module = nullptr) {
		OstrelControl record = makeRecord("combobox", 10, 11, 100, 20);
		record.items = items;
		record.value = value;
		record.colour = nvgRGBA(20, 20, 20, 255);
		record.fontColour = nvgRGBA(0, 255, 0, 255);
		combobox.reset(new OstrelCombobox(record, module, 0));
		return combobox.get();
	}
	/** The entry the combobox shows for the value. */
	std::string shownAt(float value) {
		combobox->dirtyValue = value;
		drawn(combobox.get(), combobox->box.size);
		std::vector<headless::RecordedCall> boxes = recorder.named("nvgTextBox");
		// Any number of text boxes other than one is returned as a message, so the caller's
		// comparison fails with the count instead of reading past an empty list.
		return boxes.size() == 1 ? boxes[0].text() : "(" + std::to_string(boxes.size()) + " text boxes)";
	}
};

TEST_F(ComboboxTest, HundredByTwentyWithThreeEntries) {
	make({ENTRIES[0], ENTRIES[1], ENTRIES[2]});
	EXPECT_EQ(combobox->box.pos.x, 10.f);
	EXPECT_EQ(combobox->box.pos.y, 11.f);
	// Entries count from 1, so this value is the first entry, not the second.
	combobox->dirtyValue = 1.f;
	EXPECT_TRUE(callsMatch(drawn(combobox.get(), combobox->box.size), {
		{"nvgBeginPath"}, {"nvgRoundedRect", {0, 0, 100, 20, 4}}, {"nvgFillColor", rgba(80, 80, 80, 255)}, {"nvgFill"},
		{"nvgBeginPath"}, {"nvgRoundedRect", {1, 1, 98, 19, 4}}, {"nvgFillColor", rgba(170, 170, 170, 255)}, {"nvgFill"},
		{"nvgBeginPath"}, {"nvgRoundedRect", {2, 2, 97, 18, 4}}, {"nvgFillColor", rgba(20, 20, 20, 255)}, {"nvgFill"},
		{"nvgFontSize", {13}}, {"nvgFontFaceId", {fontHandle()}}, {"nvgTextLetterSpacing", {-2}},
		{"nvgFillColor", rgba(0, 255, 0, 255)}, {"nvgTextAlign", {10}}, {"nvgTextBox", {0, 4.5f, 100}, "Saw"},
	}));
}

struct EntryCase {
	float value;
	const char* shown;
};

class ComboboxEntryTest : public ComboboxTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(ComboboxEntryTest, ValueSelectsTheEntry) {
	make({ENTRIES[0], ENTRIES[1], ENTRIES[2]});
	EXPECT_EQ(shownAt(GetParam().value), GetParam().shown) << "value " << GetParam().value;
}

// The integer part less one is the index: 2.9 gives 2, then index 1, "Square". Values below 1 and
// NaN give the first entry. 1e30 and infinity do not fit an int, and converting them is undefined
// in C++, so the limit has to be applied while the value is still a float.
INSTANTIATE_TEST_SUITE_P(Values, ComboboxEntryTest, ::testing::Values(
	EntryCase{0.f, "Saw"}, EntryCase{1.f, "Saw"}, EntryCase{2.f, "Square"}, EntryCase{3.f, "Sine"},
	EntryCase{NAN, "Saw"}, EntryCase{2.9f, "Square"}, EntryCase{-5.f, "Saw"},
	// Past the last entry (a range that does not come from the entry count): the last entry.
	EntryCase{4.f, "Sine"}, EntryCase{7.5f, "Sine"}, EntryCase{1e30f, "Sine"}, EntryCase{INFINITY, "Sine"}));

TEST_F(ComboboxTest, EmptyListShowsNoTextWhateverTheValue) {
	make({});
	for (float v : {0.f, 1.f, 2.f, NAN}) {
		// An empty result still means that one text box was drawn, with an empty string, since
		// shownAt reports any other number of boxes as a message.
		EXPECT_EQ(shownAt(v), "") << "value " << v;
		EXPECT_TRUE(recorder.texts().empty());
	}
}

// The record's default, where a new module's parameter starts (not the value
// sent to the channel once): shown until the host refreshes, and for good
// without a parameter.
TEST_F(ComboboxTest, ShowsTheRecordsDefaultUntilTheHostRefreshes) {
	HostModule module(1, 0.f, 3.f);
	OstrelControl record = makeRecord("combobox", 10, 11, 100, 20);
	record.items = {ENTRIES[0], ENTRIES[1], ENTRIES[2]};
	record.range[2] = 2.f;
	record.value = 3.f;
	combobox.reset(new OstrelCombobox(record, &module, 0));
	EXPECT_EQ(combobox->dirtyValue, 2.f);
	EXPECT_EQ(shownAt(combobox->dirtyValue), "Square");
	combobox->step();
	EXPECT_EQ(combobox->dirtyValue, 0.f);
	EXPECT_EQ(shownAt(combobox->dirtyValue), "Saw");
}

// The host's latching switch, as the three widgets inherit it: a click sets
// round(value) + 1, and the maximum wraps to the minimum. The combobox steps
// from 1 when its value is below 1, since 0 and 1 show the same first entry.
struct ClickCase {
	const char* name;
	float min, max, start;
	// The length of each list is also the number of clicks made, so the two widgets may be clicked
	// a different number of times.
	std::vector<float> buttonAfterEachClick;
	std::vector<float> comboboxAfterEachClick;
};

class SwitchClickTest : public WidgetTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(SwitchClickTest, ClicksStepAndWrap) {
	const ClickCase& c = GetParam();
	HostModule module(1, c.min, c.max);
	OstrelButton button(buttonRecord({"off", "on"}), &module, 0);
	OstrelControl comboRecord = makeRecord("combobox", 0, 0, 100, 20);
	comboRecord.items = {"a", "b", "c"};
	// Both widgets are bound to the same parameter, which is why the loop sets the start value
	// again before each one's clicks.
	OstrelCombobox combobox(comboRecord, &module, 0);
	rack::app::Switch* switches[] = {&button, &combobox};
	for (rack::app::Switch* sw : switches) {
		const std::vector<float>& want = sw == &button ? c.buttonAfterEachClick : c.comboboxAfterEachClick;
		module.params[0].setValue(c.start);
		for (size_t i = 0; i < want.size(); i++) {
			// No step runs between clicks, so each click has to count from the parameter itself
			// and not from the value cached for drawing.
			headless::click(sw);
			EXPECT_FLOAT_EQ(module.params[0].getValue(), want[i]) << (sw == &button ? "button" : "combobox") << ", click " << i;
		}
	}
}

// In EntriesCycle the button goes 0, 1, 2, 3 and wraps to 0. The combobox counts its 0 as 1, so it
// goes to 2, 3, 0 and then 2 again, skipping 1. With a maximum of 1 there is no 2 to go to, and it
// toggles like the button. A start of 0.5 rounds to 1 first, so both reach 2.
INSTANTIATE_TEST_SUITE_P(Ranges, SwitchClickTest, ::testing::Values(
	ClickCase{"OnOffToggles", 0, 1, 0, {1, 0, 1}, {1, 0, 1}},
	ClickCase{"EntriesCycle", 0, 3, 0, {1, 2, 3, 0, 1}, {2, 3, 0, 2}},
	ClickCase{"EntriesCycleFromOne", 0, 3, 1, {2, 3, 0}, {2, 3, 0, 2}},
	ClickCase{"ComboboxDefaultRange", 1, 2, 1, {2, 1}, {2, 1}},
	ClickCase{"HalfRoundsUpBeforeStepping", 0, 3, 0.5f, {2, 3, 0}, {2, 3, 0}}),
	caseName<ClickCase>);

// A new combobox starts at 0, which shows the first entry: the first click
// shows the second, and a saved 0 or 1 still shows the first.
TEST_F(ComboboxTest, FirstClickShowsTheNextEntryAndSavedValuesShowAsBefore) {
	HostModule module(1, 0.f, 3.f);
	make({ENTRIES[0], ENTRIES[1], ENTRIES[2]}, 0.f, &module);
	module.params[0].setValue(0.f);
	// Drawing uses the cached value, so each change of the parameter needs a step before the shown
	// entry is read.
	combobox->step();
	EXPECT_EQ(shownAt(combobox->dirtyValue), "Saw");
	// The parameter's 0 counts as 1, so this click sets 2, "Square". Setting 1 would leave "Saw"
	// on show, and the click would seem to do nothing.
	headless::click(combobox.get());
	combobox->step();
	EXPECT_EQ(shownAt(combobox->dirtyValue), "Square") << "value " << module.params[0].getValue();
	for (float saved : {0.f, 1.f}) {
		module.params[0].setValue(saved);
		combobox->step();
		EXPECT_EQ(shownAt(combobox->dirtyValue), "Saw") << "saved value " << saved;
		// Showing the first entry for 0 must not turn the stored 0 into 1.
		EXPECT_EQ(module.params[0].getValue(), saved) << "the value the orchestra reads";
	}
}

} // namespace
