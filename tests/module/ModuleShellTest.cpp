// The module and its panel frame as the host sees them after adding the module
// and when it shows the module browser's preview.
#include <gtest/gtest.h>
#include <headless/Drawing.hpp>
#include <headless/HostApp.hpp>
#include <headless/RecordingBackend.hpp>

#include "PluginUnderTest.hpp"
#include "../../src/module/OstrelRackModule.hpp"
#include "../../src/OstrelRackWidget.hpp"

using namespace ostreltest;

namespace {

class ModuleShellTest : public ::testing::Test {
protected:
	headless::RecordingBackend recorder;

	void SetUp() override { pluginUnderTest(); }
	void TearDown() override {
		headless::setBackend(APP->window->vg, nullptr);
		useBuiltPlugin();
	}
};

TEST_F(ModuleShellTest, ModuleWithEmptyControlListHasOnlyItsParameters) {
	usePluginWithFixture("engine/empty_interface.csd");
	rack::engine::Module* module = nullptr;
	printedBy([&] { module = modelOstrelRack->createModule(); });
	ASSERT_NE(module, nullptr);
	EXPECT_EQ(module->model, modelOstrelRack);
	EXPECT_EQ(module->params.size(), 1000u);
	EXPECT_EQ(module->paramQuantities.size(), 1000u);
	EXPECT_TRUE(module->inputs.empty());
	EXPECT_TRUE(module->outputs.empty());
	EXPECT_TRUE(module->lights.empty());
	// Every parameter is the host's default one: 0 to 1, at 0, labelled by number.
	EXPECT_EQ(module->paramQuantities[999]->label, "#1000");
	EXPECT_EQ(module->paramQuantities[0]->maxValue, 1.f);
	// The host's own patch code walks every parameter with its quantity.
	json_t* patch = module->toJson();
	EXPECT_EQ(json_array_size(json_object_get(patch, "params")), 1000u);
	json_decref(patch);
	delete module;
}

// The preview of an instrument without controls: the plain background.
TEST_F(ModuleShellTest, BrowserPreviewIsTheBackgroundAloneAt120Pixels) {
	usePluginWithFixture("engine/empty_interface.csd");
	headless::setBackend(APP->window->vg, &recorder);
	rack::app::ModuleWidget* preview = nullptr;
	std::string printed = printedBy([&] { preview = modelOstrelRack->createModuleWidgetNull(); });
	ASSERT_NE(preview, nullptr);
	EXPECT_EQ(printed, "");
	EXPECT_EQ(preview->model, modelOstrelRack);
	EXPECT_EQ(preview->module, nullptr);
	EXPECT_EQ(preview->box.size.x, 120.f);
	EXPECT_EQ(preview->box.size.y, 380.f);
	ASSERT_EQ(preview->children.size(), 1u);
	EXPECT_NE(dynamic_cast<rack::app::SvgPanel*>(preview->children.front()), nullptr);
	EXPECT_EQ(preview->panel, preview->children.front());
	EXPECT_TRUE(preview->params.empty());

	headless::stepAndDraw(preview, APP->window->vg);
	// The artwork reaches the drawing API shape by shape: its first shape is
	// the panel's dark background rectangle, 40.64 mm by 128.5 mm at 75 dpi.
	ASSERT_FALSE(recorder.fills().empty());
	const headless::RecordedFill& background = recorder.fills().front();
	EXPECT_NEAR(background.state.paint.innerColor.r, 0x2b / 255.f, 1e-6);
	EXPECT_NEAR(background.state.paint.innerColor.g, 0x2d / 255.f, 1e-6);
	EXPECT_NEAR(background.state.paint.innerColor.b, 0x31 / 255.f, 1e-6);
	ASSERT_EQ(background.paths.size(), 1u);
	float maxX = 0, maxY = 0;
	for (const headless::PathCommand& c : background.paths[0].commands) {
		maxX = std::max(maxX, c.pts[0]);
		maxY = std::max(maxY, c.pts[1]);
	}
	EXPECT_NEAR(maxX, 120.f, 0.01f);
	EXPECT_NEAR(maxY, 128.5f / 25.4f * 75.f, 0.01f);
	EXPECT_GT(recorder.count("nvgBezierTo"), 10u);
	EXPECT_GT(recorder.count("nvgStroke"), 0u);
	delete preview;
}

// The plug-in's own default instrument, as the browser shows it: its knobs and
// jacks, bound to nothing, with nothing printed.
TEST_F(ModuleShellTest, BrowserPreviewOfTheShippedInstrumentHasItsWidgets) {
	rack::app::ModuleWidget* preview = nullptr;
	std::string printed = printedBy([&] { preview = modelOstrelRack->createModuleWidgetNull(); });
	ASSERT_NE(preview, nullptr);
	EXPECT_EQ(printed, "");
	EXPECT_EQ(preview->module, nullptr);
	EXPECT_EQ(preview->box.size.x, 120.f);
	ASSERT_EQ(preview->params.size(), 2u);
	EXPECT_EQ(preview->params[0]->paramQuantity, nullptr);
	EXPECT_EQ(preview->inputs.size(), 1u);
	EXPECT_EQ(preview->outputs.size(), 1u);
	headless::stepAndDraw(preview, APP->window->vg);
	delete preview;
}

TEST_F(ModuleShellTest, PanelOfAModuleWithEmptyControlListIsTheSameFrame) {
	usePluginWithFixture("engine/empty_interface.csd");
	rack::app::ModuleWidget* panel = nullptr;
	printedBy([&] { panel = modelOstrelRack->createModuleWidget(); });
	ASSERT_NE(panel->module, nullptr);
	EXPECT_EQ(panel->module->model, modelOstrelRack);
	EXPECT_EQ(panel->box.size.x, 120.f);
	EXPECT_EQ(panel->children.size(), 1u);
	delete panel;
}

} // namespace
