// The host's engine, patch and quantity code as a module meets it: module ids,
// bypass, parameter smoothing, plug lights, denormals, patch entries and the
// strings a parameter shows.
#include <gtest/gtest.h>
#include <headless/HostApp.hpp>

#include "TestHost.hpp"

#include <cfloat>
#include <cmath>
#include <string>

using namespace ostreltest;

namespace {

struct BareModule : rack::engine::Module {
	float product = 1.f;
	BareModule(int params = 2) {
		config(params, 1, 1, 0);
		for (int i = 0; i < params; i++)
			configParam(i, 0.f, 1.f, 0.f, "Level", " V");
	}
	void process(const ProcessArgs& args) override {
		(void) args;
		outputs[0].setVoltage(5.f);
		// A denormal times one half: flushed to zero on the engine's threads.
		volatile float tiny = FLT_MIN;
		product = tiny * 0.5f;
	}
};

class HostModuleTest : public ::testing::Test {
protected:
	void SetUp() override { ensureApp(); }
	void step(int frames) { headless::stepEngine(APP->engine, frames); }
};

TEST_F(HostModuleTest, ModulesFromAPatchKeepTheirIdsAndLaterOnesComeAfter) {
	BareModule fromPatch, added;
	fromPatch.id = 1000;
	APP->engine->addModule(&fromPatch);
	APP->engine->addModule(&added);
	EXPECT_EQ(fromPatch.id, 1000);
	EXPECT_GT(added.id, 1000);
	APP->engine->removeModule(&added);
	APP->engine->removeModule(&fromPatch);
}

TEST_F(HostModuleTest, StepsRunWithFlushedDenormalsLitPlugLightsAndABypassSilencesOutputs) {
	BareModule m;
	m.outputs[0].channels = 1;  // plugged
	APP->engine->addModule(&m);
	step(1);
	EXPECT_EQ(m.product, 0.f);
	EXPECT_EQ(m.outputs[0].plugLights[0].getBrightness(), 0.5f) << "green: 5 V over 10";
	// Red heads for -0.5 and, falling, takes 1/30 s to get there.
	EXPECT_FLOAT_EQ(m.outputs[0].plugLights[1].getBrightness(), -0.5f * 30.f / 44100.f);
	APP->engine->bypassModule(&m, true);
	EXPECT_EQ(m.outputs[0].getVoltage(), 0.f);
	EXPECT_EQ(m.outputs[0].getChannels(), 1);
	APP->engine->removeModule(&m);
	// The calling thread's own mode is back after the step.
	volatile float tiny = FLT_MIN;
	EXPECT_GT(tiny * 0.5f, 0.f);
}

TEST_F(HostModuleTest, OneParameterGlidesAtATime) {
	BareModule m;
	rack::engine::ParamQuantity* a = m.paramQuantities[0];
	rack::engine::ParamQuantity* b = m.paramQuantities[1];
	a->setSmoothValue(1.f);
	EXPECT_EQ(m.params[0].getValue(), 0.f);
	EXPECT_EQ(a->getSmoothValue(), 1.f);
	step(1);
	EXPECT_FLOAT_EQ(m.params[0].getValue(), 60.f / 44100.f);
	// Another parameter's glide makes this one jump to its target.
	b->setSmoothValue(1.f);
	EXPECT_EQ(m.params[0].getValue(), 1.f);
	// A value set outright ends the glide.
	b->setValue(0.25f);
	step(10);
	EXPECT_EQ(m.params[1].getValue(), 0.25f);
}

TEST_F(HostModuleTest, PatchEntriesOfAnotherModelChangeNothingAndOldOnesStillLoad) {
	rack::plugin::Plugin plugin;
	plugin.slug = "Mine";
	plugin.version = "1.0.0";
	rack::plugin::Model* model = new rack::plugin::Model;
	model->slug = "Box";
	plugin.addModel(model);
	BareModule m;
	m.model = model;

	const char* foreign = "{\"plugin\": \"Other\", \"model\": \"Box\", \"id\": 7, \"params\": [{\"id\": 0, \"value\": 0.5}]}";
	const char* otherModel = "{\"plugin\": \"Mine\", \"model\": \"Knob\", \"params\": [{\"id\": 0, \"value\": 0.5}]}";
	const char* old = "{\"plugin\": \"Mine\", \"model\": \"Box\", \"id\": 7, \"params\": [{\"paramId\": 1, \"value\": 0.75}]}";
	for (const char* text : {foreign, otherModel}) {
		json_t* j = json_loads(text, 0, NULL);
		m.fromJson(j);
		json_decref(j);
		EXPECT_EQ(m.params[0].getValue(), 0.f) << text;
		EXPECT_EQ(m.id, -1) << text;
	}
	json_t* j = json_loads(old, 0, NULL);
	m.fromJson(j);
	json_decref(j);
	EXPECT_EQ(m.params[1].getValue(), 0.75f);
	EXPECT_EQ(m.id, 7) << "an unnumbered module takes the patch's id";

	// Each parameter is written id first, as the host writes it.
	json_t* saved = m.toJson();
	char* text = json_dumps(json_array_get(json_object_get(saved, "params"), 1), JSON_COMPACT);
	EXPECT_STREQ(text, "{\"id\":1,\"value\":0.75}");
	std::free(text);
	json_decref(saved);
	m.model = nullptr;
}

TEST_F(HostModuleTest, ParameterStringsAsTheHostShowsAndReadsThem) {
	BareModule m(1);
	rack::engine::ParamQuantity* q = m.paramQuantities[0];
	q->minValue = -1e9f;
	q->maxValue = 1e9f;
	q->setValue(-0.f);
	EXPECT_EQ(q->getString(), "Level: 0 V");
	struct Case {
		const char* typed;
		float value;
	};
	const Case cases[] = {{"2.5k", 2500.f}, {"3m", 0.003f}, {"1.5 M", 1.5e6f}, {"7x", 7.f}, {"abc", 7.f}};
	for (const Case& c : cases) {
		q->setDisplayValueString(c.typed);
		EXPECT_FLOAT_EQ(q->getValue(), c.value) << c.typed;
	}
	// Without a module there is nothing to show but 0, offset or not.
	rack::engine::ParamQuantity unbound;
	unbound.displayOffset = 3.f;
	EXPECT_EQ(unbound.getDisplayValue(), 0.f);
	// A multiplier of 0 sets 0 from any display value.
	q->displayMultiplier = 0.f;
	q->setDisplayValue(5.f);
	EXPECT_EQ(q->getValue(), 0.f);
}

} // namespace
