// ostrelrack load: what the host does when a patch author adds the module.
#include "ToolHost.hpp"
#include "commands.hpp"
#include <headless/HostApp.hpp>

#include <dlfcn.h>
#include <iostream>

namespace {

const double LOAD_COMPILE_DEADLINE_SECONDS = 60.0;

// Counts the widgets of a panel by the role the host gives them.
struct WidgetCounts {
	int params = 0, inputs = 0, outputs = 0, lights = 0, others = 0;
};

// Parameter and port counts come from the panel's own lists; lights and the rest are found by
// walking its direct children, so a light nested inside another widget is not counted.
void countWidgets(rack::app::ModuleWidget* panel, WidgetCounts* counts) {
	counts->params = (int) panel->params.size();
	counts->inputs = (int) panel->inputs.size();
	counts->outputs = (int) panel->outputs.size();
	for (rack::widget::Widget* child : panel->children) {
		// The background panel is a child too, but it is no decoration, and parameter and port
		// widgets are already counted from the lists above.
		if (dynamic_cast<rack::app::LightWidget*>(child))
			counts->lights++;
		else if (child != panel->panel && !dynamic_cast<rack::app::ParamWidget*>(child) && !dynamic_cast<rack::app::PortWidget*>(child))
			counts->others++;
	}
}

} // namespace

int loadCommand(const std::vector<std::string>& args) {
	const char* usage = "usage: ostrelrack load PLUGIN_DIR|FILE.csd [--verbose]\n"
	                    "  --verbose shows what the panel notes of its own making, as in a host\n";
	if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
		std::cout << usage;
		return 0;
	}
	std::vector<std::string> targets;
	bool verbose = false;
	for (const std::string& arg : args) {
		if (arg == "--verbose")
			verbose = true;
		else
			targets.push_back(arg);
	}
	if (targets.size() != 1 || targets[0].empty() || targets[0][0] == '-') {
		std::cerr << usage;
		return 2;
	}
	headless::initApp();
	tools::Instrument instrument;
	std::string error;
	if (!tools::openInstrument(targets[0], &instrument, &error)) {
		std::cerr << "ostrelrack load: " << error << "\n";
		headless::destroyApp();
		return 1;
	}
	tools::showPanelNotes(instrument, verbose);
	// A loaded machine may take longer than the host's 4 s to compile even the
	// default instrument: the tool waits a minute for the compile, so that what
	// it reports is the compile's outcome.
	if (OstrelSetCompileDeadlineFunction setDeadline =
	        (OstrelSetCompileDeadlineFunction) dlsym(instrument.plugin->handle, OSTREL_SET_COMPILE_DEADLINE_SYMBOL))
		setDeadline(LOAD_COMPILE_DEADLINE_SECONDS);
	std::cout << std::endl;
	std::cout << "loaded plug-in \"" << instrument.plugin->slug << "\" " << instrument.plugin->version << " from " << instrument.source
	          << ": model \"" << instrument.model->slug << "\"" << std::endl;

	// The panel owns the module, as in the host.
	rack::app::ModuleWidget* panel = instrument.model->createModuleWidget();
	std::cout.flush();
	rack::engine::Module* module = panel->module;
	APP->engine->addModule(module);
	headless::stepEngine(APP->engine, (int64_t) APP->engine->getSampleRate() / 10);
	headless::stepAndDraw(panel, APP->window->vg);

	OstrelModuleState state{};
	bool haveState = instrument.moduleState && instrument.moduleState(module, &state);
	WidgetCounts counts;
	countWidgets(panel, &counts);
	std::cout << "module: " << module->params.size() << " parameters, " << module->inputs.size() << " CV inputs, "
	          << module->outputs.size() << " CV outputs, " << module->lights.size() << " lights" << std::endl;
	if (haveState) {
		std::cout << "Csound: " << (state.csoundResult == 0 ? "running" : "stopped, result " + std::to_string(state.csoundResult))
		          << ", ksmps " << state.ksmps << ", " << state.blocksPerformed << " blocks in 0.1 s" << std::endl;
	}
	std::cout << "panel: " << panel->box.size.x << " x " << panel->box.size.y << " px, " << counts.params << " parameter widgets, "
	          << counts.inputs << " inputs, " << counts.outputs << " outputs, " << counts.lights << " lights, " << counts.others
	          << " decorations" << std::endl;

	APP->engine->removeModule(module);
	delete panel;
	std::cout << "removed the module and its panel" << std::endl;
	tools::closeInstrument(&instrument);
	headless::destroyApp();
	return 0;
}
