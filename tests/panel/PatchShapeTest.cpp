// Rack v1 makes the panel before it hands the module the patch: when the
// patch's own orchestra has other jacks and lights than the installed file,
// the panel is made again at once, with no jack the module no longer has.
#include "PanelFixture.hpp"

#include <cstdio>

using namespace ostreltest;

namespace {

// The jacks of the panel, by direction.
size_t portWidgets(OstrelRackWidget* panel, ostrel::PortType type) {
	size_t n = 0;
	for (rack::widget::Widget* child : panel->children) {
		rack::app::PortWidget* port = dynamic_cast<rack::app::PortWidget*>(child);
		if (port && port->type == type)
			n++;
	}
	return n;
}

TEST_F(PanelTest, APatchWhoseOrchestraHasOtherJacksRebuildsThePanelBeforeItsCables) {
	const std::string patchLines = "cvinput bounds(10, 10, 24, 24), channel(\"a\")\n"
	                               "cvoutput bounds(10, 50, 24, 24), channel(\"b\")\n"
	                               "cvoutput bounds(10, 90, 24, 24), channel(\"c\")\n";
	makeModule(patchLines);
	json_t* patch = headless::saveModule(module);
	const std::string file = module->shared->request.path;
	delete module;
	module = nullptr;
	std::remove(file.c_str());

	build("cvinput bounds(10, 10, 24, 24), channel(\"x\")\n"
	      "cvinput bounds(10, 50, 24, 24), channel(\"y\")\n"
	      "cvinput bounds(10, 90, 24, 24), channel(\"z\")\n");
	ASSERT_EQ(portWidgets(panel.get(), ostrel::INPUT_PORT), 3u);
	printedBy([&] { panel->fromJson(patch); });
	json_decref(patch);
	EXPECT_EQ(module->inputs.size(), 1u);
	EXPECT_EQ(module->outputs.size(), 2u);
	EXPECT_EQ(portWidgets(panel.get(), ostrel::INPUT_PORT), 1u);
	EXPECT_EQ(portWidgets(panel.get(), ostrel::OUTPUT_PORT), 2u);
	ASSERT_NE(panel->getOutput(1), nullptr);
	EXPECT_EQ(panel->getInput(1), nullptr);
	run();
	panel->step();
	headless::stepEngine(APP->engine, 64);
}

} // namespace
