#pragma once
#include <app/common.hpp>
#include <widget/OpaqueWidget.hpp>
#include <app/ParamWidget.hpp>
#include <app/PortWidget.hpp>
#include <plugin/Model.hpp>
#include <engine/Module.hpp>
#include <window.hpp>
#include <ui/Menu.hpp>

namespace rack {
namespace app {

/** A module's panel and everything on it. Owns its module. */
struct ModuleWidget : widget::OpaqueWidget {
	plugin::Model* model = NULL;
	/** Owned. */
	engine::Module* module = NULL;
	/** The background; a child. */
	widget::Widget* panel = NULL;
	/** Also children; listed here for lookup. */
	std::vector<ParamWidget*> params;
	std::vector<PortWidget*> outputs;
	std::vector<PortWidget*> inputs;

	ModuleWidget();
	/** Deletes the children, then the module. */
	~ModuleWidget() override;
	/** Deletes the previous module and takes ownership of this one. */
	void setModule(engine::Module* module);
	/** Replaces the background with an SvgPanel of the SVG and sets the width to a multiple of 15 px. */
	void setPanel(std::shared_ptr<Svg> svg);

	/** Records the widget and adds it as a child. */
	void addParam(ParamWidget* param);
	/** The port must be an output with an unused portId. */
	void addOutput(PortWidget* output);
	/** The port must be an input with an unused portId. */
	void addInput(PortWidget* input);
	ParamWidget* getParam(int paramId);
	PortWidget* getOutput(int outputId);
	PortWidget* getInput(int inputId);

	/** Adds the module's own entries to its context menu, after the host's. */
	virtual void appendContextMenu(ui::Menu* menu) { (void) menu; }

	/** Scissors the children to the clip box; a bypassed module's panel is drawn at a third of its alpha. */
	void draw(const DrawArgs& args) override;
	/** The module's patch entry (without the position, which the rack adds), NULL without a module. */
	virtual json_t* toJson();
	virtual void fromJson(json_t* rootJ);

	/** Reset from the module's menu: each parameter widget's reset(), in the order added, then the engine's
	resetModule() (onReset() under the engine lock). Interface thread. */
	void resetAction();
	/** Randomize from the module's menu: each parameter widget's randomize(), then the engine's
	randomizeModule() (onRandomize() under the engine lock). Interface thread. */
	void randomizeAction();
};

} // namespace app
} // namespace rack
