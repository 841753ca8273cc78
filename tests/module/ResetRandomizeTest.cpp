// Reset and randomize from the module's menu, the way the host does them: each
// parameter widget of the panel resets or randomizes its own parameter by its
// kind, then the engine calls onReset or onRandomize. Parameters without a
// widget, and momentary switches, keep their values; without a panel only the
// engine's call happens.
#include "../panel/PanelFixture.hpp"

#include <cmath>
#include <set>

using namespace ostreltest;

namespace {

// Parameters 0..4 in line order; the rest of the module's 1000 have no widget.
const char* const CONTROLS =
	"rslider bounds(0, 0, 60, 60), channel(\"glide\"), range(-2, 10, 3, 1, 0.01)\n"
	"rslider bounds(60, 0, 60, 60), channel(\"steps\"), range(0, 10, 4, 1, 1)\n"
	"button bounds(0, 60, 60, 20), channel(\"gate\"), text(\"off\", \"on\")\n"
	"checkbox bounds(0, 80, 60, 16), channel(\"mute\"), text(\"Mute\")\n"
	"combobox bounds(0, 100, 60, 20), channel(\"wave\"), text(\"a\", \"b\", \"c\")\n";

const int GLIDE = 0, STEPS = 1, GATE = 2, MUTE = 3, WAVE = 4;
const int UNPLACED = 700;    // no widget at all
const int MOMENTARY = 800;   // a momentary switch the test adds to the panel

bool whole(float v) {
	return v == std::round(v);
}

class ResetRandomizeTest : public PanelTest {
protected:
	rack::app::Switch* momentary = nullptr;

	void SetUp() override {
		PanelTest::SetUp();
		build(CONTROLS);
		ASSERT_EQ(module->running.result, 0) << modulePrinted;
		ASSERT_EQ(panel->params.size(), 5u);
		momentary = new rack::app::Switch;
		momentary->momentary = true;
		momentary->paramQuantity = module->paramQuantities[MOMENTARY];
		panel->addParam(momentary);
		module->params[UNPLACED].setValue(0.25f);
		module->params[MOMENTARY].setValue(1.f);
	}

	float value(int paramId) { return module->params[paramId].getValue(); }
};

TEST_F(ResetRandomizeTest, RandomizeDrawsWhatEachWidgetKindCanShow) {
	std::set<float> steps, gates, mutes, waves;
	int fractionalGlides = 0;
	for (int round = 0; round < 400; round++) {
		headless::randomizeModule(module, panel.get());
		const float glide = value(GLIDE);
		ASSERT_GE(glide, -2.f);
		ASSERT_LT(glide, 10.f);
		fractionalGlides += !whole(glide);
		ASSERT_TRUE(whole(value(STEPS))) << value(STEPS);
		steps.insert(value(STEPS));
		gates.insert(value(GATE));
		mutes.insert(value(MUTE));
		waves.insert(value(WAVE));
		ASSERT_EQ(value(UNPLACED), 0.25f) << "a parameter without a widget";
		ASSERT_EQ(value(MOMENTARY), 1.f) << "a momentary switch";
	}
	// A knob draws over its range, rounded when it snaps; a switch takes each whole value from min to max.
	EXPECT_GT(fractionalGlides, 390);
	EXPECT_EQ(steps, (std::set<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
	EXPECT_EQ(gates, (std::set<float>{0, 1}));
	EXPECT_EQ(mutes, (std::set<float>{0, 1}));
	EXPECT_EQ(waves, (std::set<float>{0, 1, 2, 3}));
}

TEST_F(ResetRandomizeTest, ResetPutsEveryWidgetsParameterToItsDefaultAndNothingElse) {
	for (int id : {GLIDE, STEPS, GATE, MUTE, WAVE})
		module->params[id].setValue(module->paramQuantities[id]->maxValue);
	headless::resetModule(module, panel.get());
	EXPECT_EQ(value(GLIDE), 3.f);
	EXPECT_EQ(value(STEPS), 4.f);
	EXPECT_EQ(value(GATE), 0.f);
	EXPECT_EQ(value(MUTE), 0.f);
	EXPECT_EQ(value(WAVE), module->paramQuantities[WAVE]->defaultValue);
	EXPECT_EQ(value(UNPLACED), 0.25f);
	EXPECT_EQ(value(MOMENTARY), 1.f);
}

TEST_F(ResetRandomizeTest, WithoutAPanelTheParametersStayAsTheyAre) {
	module->params[GLIDE].setValue(7.5f);
	module->params[WAVE].setValue(2.f);
	headless::randomizeModule(module, nullptr);
	headless::resetModule(module, nullptr);
	EXPECT_EQ(value(GLIDE), 7.5f);
	EXPECT_EQ(value(WAVE), 2.f);
	EXPECT_EQ(value(STEPS), 4.f);
	EXPECT_EQ(value(UNPLACED), 0.25f);
}

TEST_F(ResetRandomizeTest, RandomizedWholeValuesReachTheOrchestraWhole) {
	run();
	for (int round = 0; round < 20; round++) {
		headless::randomizeModule(module, panel.get());
		headless::stepEngine(APP->engine, 2 * module->running.ksmps);
		for (const char* name : {"steps", "gate", "mute", "wave"}) {
			const double v = module->running.csound->GetChannel(name, NULL);
			ASSERT_EQ(v, std::round(v)) << name << " in round " << round;
		}
		ASSERT_DOUBLE_EQ(module->running.csound->GetChannel("glide", NULL), (double) value(GLIDE));
	}
}

// A module that counts the engine's calls and notes the parameter it sees then.
struct CountingModule : rack::engine::Module {
	int resets = 0, randomizes = 0;
	float seenAtReset = NAN;
	CountingModule() {
		config(2, 0, 0);
		configParam(0, 0.f, 1.f, 0.5f);
		params[0].setValue(0.9f);
	}
	void onReset() override {
		resets++;
		seenAtReset = params[0].getValue();
	}
	void onRandomize() override { randomizes++; }
};

TEST(EngineResetRandomizeTest, TheEngineOnlyCallsTheModulesHandlersAfterThePanelsWidgets) {
	ensureApp();
	CountingModule module;
	APP->engine->resetModule(&module);
	APP->engine->randomizeModule(&module);
	EXPECT_EQ(module.resets, 1);
	EXPECT_EQ(module.randomizes, 1);
	EXPECT_EQ(module.params[0].getValue(), 0.9f);
	EXPECT_EQ(module.params[1].getValue(), 0.f);

	// Through a panel the knob has reset its parameter before onReset() runs.
	rack::app::ModuleWidget panel;
	rack::app::Knob* knob = new rack::app::Knob;
	knob->paramQuantity = module.paramQuantities[0];
	panel.addParam(knob);
	panel.module = &module;
	headless::resetModule(&module, &panel);
	EXPECT_EQ(module.resets, 2);
	EXPECT_EQ(module.seenAtReset, 0.5f);
	headless::randomizeModule(&module, &panel);
	EXPECT_EQ(module.randomizes, 2);
	panel.module = nullptr;  // the panel does not own this one
}

} // namespace
