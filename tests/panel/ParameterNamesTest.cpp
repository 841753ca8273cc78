// What the host's parameter tooltip says: the control's caption or channel for
// its name, and for buttons, checkboxes and comboboxes their texts for the value.
#include "PanelFixture.hpp"

using namespace ostreltest;

namespace {

struct NamedCase {
	const char* line;
	/** The value the parameter is set to. */
	float value;
	/** ParamQuantity::getString(), the tooltip's text. */
	const char* tooltip;
};

class ParameterNamesTest : public PanelTest, public ::testing::WithParamInterface<NamedCase> {};

TEST_P(ParameterNamesTest, TheTooltipNamesTheControlAndShowsItsValueAsTheControlDoes) {
	const NamedCase& c = GetParam();
	makeModule(std::string(c.line) + "\n");
	ASSERT_GE(module->paramQuantities.size(), 1u);
	module->params[0].setValue(c.value);
	rack::engine::ParamQuantity* q = module->paramQuantities[0];
	EXPECT_EQ(q->getString(), c.tooltip);
	EXPECT_EQ(q->getUnit(), "");
	// The parameter after the described one keeps the host's own name.
	EXPECT_EQ(module->paramQuantities[1]->getLabel(), "#2");
}

const NamedCase CASES[] = {
	{"rslider bounds(0, 0, 60, 60), channel(\"cutoff\"), range(0, 1, 0.5), text(\"Cutoff\")", 0.25f, "Cutoff: 0.25"},
	{"rslider bounds(0, 0, 60, 60), channel(\"cutoff\"), range(0, 1, 0.5)", 0.25f, "cutoff: 0.25"},
	{"rslider bounds(0, 0, 60, 60), channel(\"cutoff\"), range(0, 1, 0.5), text(\"  \")", 0.25f, "cutoff: 0.25"},
	// Without channel(...) the reader names the channel after the type; an empty one leaves the number.
	{"rslider bounds(0, 0, 60, 60), range(0, 1, 0.5)", 0.5f, "rslider_: 0.5"},
	{"rslider bounds(0, 0, 60, 60), channel(\"\"), range(0, 1, 0.5)", 0.5f, "#1: 0.5"},
	{"checkbox bounds(0, 0, 80, 20), channel(\"loop\"), text(\"Loop\")", 1.f, "Loop: on"},
	{"checkbox bounds(0, 0, 80, 20), channel(\"loop\")", 0.f, "loop: off"},
	{"button bounds(0, 0, 80, 30), channel(\"run\"), text(\"Stopped\", \"Running\")", 1.f, "run: Running"},
	{"button bounds(0, 0, 80, 30), channel(\"run\"), text(\"Stopped\", \"Running\")", 0.f, "run: Stopped"},
	{"button bounds(0, 0, 80, 30), channel(\"run\")", 1.f, "run: on"},
	{"combobox bounds(0, 0, 80, 20), channel(\"wave\"), text(\"Sine\", \"Saw\", \"Square\"), value(2)", 2.f, "wave: Saw"},
	{"combobox bounds(0, 0, 80, 20), channel(\"wave\"), text(\"Sine\", \"Saw\", \"Square\")", 1.f, "wave: Sine"},
	{"combobox bounds(0, 0, 80, 20), channel(\"wave\"), text(\"Sine\", \"Saw\", \"Square\"), range(1, 9, 1)", 9.f, "wave: Square"},
	{"combobox bounds(0, 0, 80, 20), channel(\"wave\")", 1.f, "wave: 1"},
};

INSTANTIATE_TEST_SUITE_P(Controls, ParameterNamesTest, ::testing::ValuesIn(CASES));

TEST_F(PanelTest, ThePatchFileHoldsTheSameValuesWithNamedParameters) {
	makeModule("rslider bounds(0, 0, 60, 60), channel(\"cutoff\"), range(0, 1, 0.5), text(\"Cutoff\")\n");
	json_t* saved = headless::saveModule(module);
	// The module's data carries the orchestra, names and all; the parameters carry values only.
	json_object_del(saved, "data");
	char* text = json_dumps(saved, JSON_SORT_KEYS);
	const std::string patch = text;
	free(text);
	json_decref(saved);
	EXPECT_EQ(patch.find("Cutoff"), std::string::npos) << patch;
	EXPECT_EQ(patch.find("cutoff"), std::string::npos) << patch;
	EXPECT_NE(patch.find("\"value\": 0.5"), std::string::npos) << patch.substr(0, 300);
}

} // namespace
