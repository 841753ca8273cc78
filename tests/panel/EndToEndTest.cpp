// A built panel on a running orchestra: a knob turn and a button press reach
// Csound at the next block boundary and come back at CV outputs; a light the
// orchestra drives follows it once per block.
#include "PanelFixture.hpp"
#include <headless/Input.hpp>

#include <cmath>

using namespace ostreltest;

namespace {

const int KSMPS = 8;

class EndToEndTest : public PanelTest {
protected:
	void SetUp() override {
		PanelTest::SetUp();
		build("", readFile(fixture("panel/knob_button_light.csd")));
		ASSERT_EQ(module->running.result, 0) << modulePrinted;
		ASSERT_EQ(module->running.ksmps, KSMPS);
		run();
	}
	void step(int frames) { headless::stepEngine(APP->engine, frames); }
	double channel(const char* name) { return module->running.csound->GetChannel(name, NULL); }

	/** Presses the control paramId in the middle of a block, then checks the orchestra sees the
	new value from the next boundary on and plays it back at the output. */
	void expectReachesOutput(int paramId, const char* channelName, int outputId, float expected) {
		for (int n = 0; n < KSMPS - 1; n++) {
			step(1);
			ASSERT_EQ(channel(channelName), 0.0) << "before the boundary, sample " << n;
			ASSERT_EQ(module->outputs[outputId].getVoltage(), 0.f) << "before the boundary, sample " << n;
		}
		step(1);  // the boundary
		EXPECT_DOUBLE_EQ(channel(channelName), (double) expected);
		step(KSMPS);  // the block played with it has started
		EXPECT_FLOAT_EQ(module->outputs[outputId].getVoltage(), expected);
		EXPECT_FLOAT_EQ(module->params[paramId].getValue(), expected);
	}
};

TEST_F(EndToEndTest, DraggingTheKnobChangesTheOrchestrasInputAtTheNextBlockBoundary) {
	step(KSMPS + 1);  // just past the first boundary
	rack::app::ParamWidget* knob = panel->getParam(0);
	ASSERT_NE(dynamic_cast<OstrelRotarySlider*>(knob), nullptr);
	headless::drag(knob, 0, -200);  // 200 px up: 0.3 of the range
	// The engine glides the knob's parameter towards 0.3 (time constant 1/60 s):
	// each boundary hands Csound the value the glide has reached by then.
	for (int n = 0; n < KSMPS - 1; n++) {
		step(1);
		ASSERT_EQ(channel("gain"), 0.0) << "before the boundary, sample " << n;
	}
	step(1);  // the boundary
	const float gliding = module->params[0].getValue();
	EXPECT_GT(gliding, 0.f);
	EXPECT_LT(gliding, 0.3f);
	EXPECT_DOUBLE_EQ(channel("gain"), (double) gliding);
	step(44100);  // the glide has ended
	EXPECT_FLOAT_EQ(module->params[0].getValue(), 0.3f);
	EXPECT_DOUBLE_EQ(channel("gain"), (double) module->params[0].getValue());
	EXPECT_FLOAT_EQ(module->outputs[0].getVoltage(), 0.3f);
}

TEST_F(EndToEndTest, ClickingTheButtonChangesTheOrchestrasInputAtTheNextBlockBoundary) {
	step(KSMPS + 1);
	rack::app::ParamWidget* button = panel->getParam(1);
	ASSERT_NE(dynamic_cast<OstrelButton*>(button), nullptr);
	headless::click(button);
	expectReachesOutput(1, "gate", 1, 1.f);

	// A second click latches it off again.
	step(3);
	headless::click(button);
	step(KSMPS - 3);
	step(KSMPS);
	EXPECT_EQ(module->outputs[1].getVoltage(), 0.f);
}

TEST_F(EndToEndTest, LightFollowsItsChannelOncePerBlockAfterAHostFrame) {
	std::vector<OstrelLight*> lights = childrenOfType<OstrelLight>();
	ASSERT_EQ(lights.size(), 1u);
	OstrelLight* light = lights[0];
	auto frame = [&] { headless::stepAndDraw(panel.get(), APP->window->vg); };

	step(KSMPS);  // up to the first boundary
	frame();
	EXPECT_EQ(light->color.a, 0.f);
	step(1);
	for (int block = 1; block <= 4; block++) {
		// The orchestra's lamp is block / 64; the lamp's alpha is its square root.
		float alpha = std::sqrt(block / 64.f);
		frame();
		EXPECT_FLOAT_EQ(light->color.g, 1.f);
		EXPECT_FLOAT_EQ(light->color.a, alpha) << "block " << block;
		step(KSMPS - 1);
		frame();
		EXPECT_FLOAT_EQ(light->color.a, alpha) << "later in block " << block;
		step(1);
	}
}

} // namespace
