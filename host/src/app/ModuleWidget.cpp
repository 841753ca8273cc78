/*
 * Ties a module to its panel, knobs and ports. The widget owns the module as well as its children,
 * and keeps separate lists of params, inputs and outputs for lookup by id. Drawing, saving and
 * loading work on the current module, while reset and randomize go through the param widgets first
 * and the engine second.
 */
#include <app/ModuleWidget.hpp>
#include <app/SvgPanel.hpp>
#include <app.hpp>
#include <engine/Engine.hpp>

namespace rack {
namespace app {

ModuleWidget::ModuleWidget() {
	box.size = math::Vec(0, RACK_GRID_HEIGHT);
}

ModuleWidget::~ModuleWidget() {
	// Children go first, while the module that they may point to still exists.
	clearChildren();
	setModule(NULL);
}

void ModuleWidget::setModule(engine::Module* module) {
	// Ownership passes to the widget: the former module is deleted here, and the new one is
	// deleted on the next call or on destruction.
	if (this->module)
		delete this->module;
	this->module = module;
}

void ModuleWidget::setPanel(std::shared_ptr<Svg> svg) {
	if (panel) {
		// removeChild() hands ownership back, so the old panel must be deleted here.
		removeChild(panel);
		delete panel;
		panel = NULL;
	}
	SvgPanel* svgPanel = new SvgPanel;
	svgPanel->setBackground(svg);
	panel = svgPanel;
	// At the bottom of the child list, the panel is drawn before the other children and stays
	// behind them, even when set after they were added.
	addChildBottom(panel);
	// The width snaps to the nearest whole grid unit: a panel 3.4 units wide gives a module 3
	// units wide.
	box.size.x = std::round(panel->box.size.x / RACK_GRID_WIDTH) * RACK_GRID_WIDTH;
}

void ModuleWidget::addParam(ParamWidget* param) {
	params.push_back(param);
	addChild(param);
}

void ModuleWidget::addOutput(PortWidget* output) {
	assert(output->type == PortWidget::OUTPUT);
	// Ids must be unique among the outputs, since getOutput() returns the first match.
	for (PortWidget* other : outputs)
		assert(output->portId != other->portId);
	outputs.push_back(output);
	addChild(output);
}

void ModuleWidget::addInput(PortWidget* input) {
	assert(input->type == PortWidget::INPUT);
	for (PortWidget* other : inputs)
		assert(input->portId != other->portId);
	inputs.push_back(input);
	addChild(input);
}

ParamWidget* ModuleWidget::getParam(int paramId) {
	for (ParamWidget* param : params) {
		// A param widget without a quantity has no id to compare and is passed over.
		if (param->paramQuantity && param->paramQuantity->paramId == paramId)
			return param;
	}
	return NULL;
}

PortWidget* ModuleWidget::getOutput(int outputId) {
	for (PortWidget* port : outputs) {
		if (port->portId == outputId)
			return port;
	}
	return NULL;
}

PortWidget* ModuleWidget::getInput(int inputId) {
	for (PortWidget* port : inputs) {
		if (port->portId == inputId)
			return port;
	}
	return NULL;
}

void ModuleWidget::draw(const DrawArgs& args) {
	nvgScissor(args.vg, args.clipBox.pos.x, args.clipBox.pos.y, args.clipBox.size.x, args.clipBox.size.y);
	if (module && module->bypass)
		nvgGlobalAlpha(args.vg, 0.33f);
	widget::Widget::draw(args);
	nvgResetScissor(args.vg);
}

json_t* ModuleWidget::toJson() {
	if (!module)
		return NULL;
	return module->toJson();
}

void ModuleWidget::fromJson(json_t* rootJ) {
	if (module)
		module->fromJson(rootJ);
}

void ModuleWidget::resetAction() {
	assert(module);
	for (ParamWidget* param : params)
		param->reset();
	// Runs after the widgets' resets, so what the engine call changes has the last word.
	APP->engine->resetModule(module);
}

void ModuleWidget::randomizeAction() {
	assert(module);
	for (ParamWidget* param : params)
		param->randomize();
	APP->engine->randomizeModule(module);
}

} // namespace app
} // namespace rack
