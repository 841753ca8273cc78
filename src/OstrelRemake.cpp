// A module made again in place, for a file with other jacks or lights than
// the module was made with: the host fixes a module's numbers of ports and
// lights when it makes the module, and its cables and panel hold them by
// number. So the host's own remove and re-add (its history's ModuleAdd, with
// the module's JSON naming the new file) make a new module of the same id at
// the same place, which its patch data shapes from the file before it runs;
// the cables on the jacks that remain are plugged in again, with their ids
// and colours. The stand-in host keeps no history, and refuses such a file as
// a reload does.
#include "OstrelRackWidget.hpp"
#include "module/OstrelRackModule.hpp"

#if __has_include(<history.hpp>)
#include <history.hpp>

#include <vector>

// The panel's jack widgets, both directions.
static std::vector<rack::app::PortWidget*> jacksOf(rack::app::ModuleWidget* panel) {
#if OSTREL_RACK_MAJOR >= 2
	std::vector<rack::app::PortWidget*> jacks = panel->getInputs();
	std::vector<rack::app::PortWidget*> outputs = panel->getOutputs();
#else
	std::vector<rack::app::PortWidget*> jacks = panel->inputs;
	std::vector<rack::app::PortWidget*> outputs = panel->outputs;
#endif
	jacks.insert(jacks.end(), outputs.begin(), outputs.end());
	return jacks;
}

bool ostrelRemakeInPlace(int64_t moduleId, json_t* moduleJ) {
	rack::app::ModuleWidget* panel = APP->scene->rack->getModule(moduleId);
	if (!panel || !dynamic_cast<OstrelRackModule*>(panel->module)) {
		json_decref(moduleJ);
		return false;
	}
	std::vector<rack::history::CableAdd> cables;
	for (rack::app::PortWidget* jack : jacksOf(panel)) {
		for (rack::app::CableWidget* cable : APP->scene->rack->getCablesOnPort(jack)) {
			// A cable from one of the module's jacks to another is met twice.
			bool met = false;
			for (const rack::history::CableAdd& kept : cables)
				met = met || kept.cableId == cable->cable->id;
			if (!met && cable->isComplete()) {
				cables.emplace_back();
				cables.back().setCable(cable);
			}
		}
	}
	rack::history::ModuleAdd add;
	add.setModule(panel);
	json_decref(add.moduleJ);
	add.moduleJ = moduleJ;
	add.undo();
	add.redo();
	rack::app::ModuleWidget* remade = APP->scene->rack->getModule(moduleId);
	rack::engine::Module* module = remade ? remade->module : NULL;
	for (rack::history::CableAdd& cable : cables) {
		const bool inputHere = cable.inputModuleId == moduleId, outputHere = cable.outputModuleId == moduleId;
		if (!module || (inputHere && cable.inputId >= (int) module->inputs.size()) ||
		    (outputHere && cable.outputId >= (int) module->outputs.size()))
			continue;
		cable.redo();
	}
	return true;
}

namespace {
// Loading a file with other jacks, undoable: each way, the module is made again in place.
struct RemakeChange : rack::history::ModuleAction {
	json_t* beforeJ = NULL;
	json_t* afterJ = NULL;
	~RemakeChange() override {
		json_decref(beforeJ);
		json_decref(afterJ);
	}
	void undo() override { ostrelRemakeInPlace(moduleId, json_deep_copy(beforeJ)); }
	void redo() override { ostrelRemakeInPlace(moduleId, json_deep_copy(afterJ)); }
};
} // namespace

void ostrelPushRemake(int64_t moduleId, const std::string& name, json_t* before, json_t* after) {
	RemakeChange* change = new RemakeChange;
	change->name = name;
	change->moduleId = moduleId;
	change->beforeJ = before;
	change->afterJ = after;
	APP->history->push(change);
}

#else

bool ostrelRemakeInPlace(int64_t, json_t* moduleJ) {
	json_decref(moduleJ);
	return false;
}

void ostrelPushRemake(int64_t, const std::string&, json_t* before, json_t* after) {
	json_decref(before);
	json_decref(after);
}

#endif
