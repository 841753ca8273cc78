#pragma once
#include <plugin/Model.hpp>
#include <engine/Module.hpp>
#include <app/ModuleWidget.hpp>
#include <app/ParamWidget.hpp>
#include <app/PortWidget.hpp>

namespace headless {

/** Moves the widget so that its centre is where its corner was, using the size its constructor gave it: what
each create*Centered helper does. */
template <class TWidget>
TWidget* centredOn(TWidget* o) {
	o->box.pos = o->box.pos.minus(o->box.size.div(2));
	return o;
}

/** A jack at pos for port portId of the given direction on module: what createInput and createOutput make. */
template <class TPortWidget>
TPortWidget* createPort(rack::math::Vec pos, rack::engine::Module* module, rack::app::PortWidget::Type type, int portId) {
	TPortWidget* o = new TPortWidget;
	o->box.pos = pos;
	o->module = module;
	o->type = type;
	o->portId = portId;
	return o;
}

} // namespace headless

namespace rack {

/** A model whose factories make TModule and TModuleWidget; both types must be complete here. */
template <class TModule, class TModuleWidget>
plugin::Model* createModel(const std::string& slug) {
	struct TModel : plugin::Model {
		engine::Module* createModule() override {
			engine::Module* m = new TModule;
			m->model = this;
			return m;
		}
		app::ModuleWidget* createModuleWidget() override {
			TModule* m = new TModule;
			m->model = this;
			app::ModuleWidget* mw = new TModuleWidget(m);
			mw->model = this;
			return mw;
		}
		app::ModuleWidget* createModuleWidgetNull() override {
			app::ModuleWidget* mw = new TModuleWidget(NULL);
			mw->model = this;
			return mw;
		}
	};

	plugin::Model* o = new TModel;
	o->slug = slug;
	return o;
}

template <class TWidget>
TWidget* createWidget(math::Vec pos) {
	TWidget* o = new TWidget;
	o->box.pos = pos;
	return o;
}

template <class TWidget>
TWidget* createWidgetCentered(math::Vec pos) {
	return headless::centredOn(createWidget<TWidget>(pos));
}

/** A parameter widget at pos bound to parameter paramId of module (unbound when module is NULL). */
template <class TParamWidget>
TParamWidget* createParam(math::Vec pos, engine::Module* module, int paramId) {
	TParamWidget* o = new TParamWidget;
	o->box.pos = pos;
	if (module)
		o->paramQuantity = module->paramQuantities[paramId];
	return o;
}

template <class TParamWidget>
TParamWidget* createParamCentered(math::Vec pos, engine::Module* module, int paramId) {
	return headless::centredOn(createParam<TParamWidget>(pos, module, paramId));
}

/** A jack at pos for input inputId of module. */
template <class TPortWidget>
TPortWidget* createInput(math::Vec pos, engine::Module* module, int inputId) {
	return headless::createPort<TPortWidget>(pos, module, app::PortWidget::INPUT, inputId);
}

template <class TPortWidget>
TPortWidget* createInputCentered(math::Vec pos, engine::Module* module, int inputId) {
	return headless::centredOn(createInput<TPortWidget>(pos, module, inputId));
}

/** A jack at pos for output outputId of module. */
template <class TPortWidget>
TPortWidget* createOutput(math::Vec pos, engine::Module* module, int outputId) {
	return headless::createPort<TPortWidget>(pos, module, app::PortWidget::OUTPUT, outputId);
}

template <class TPortWidget>
TPortWidget* createOutputCentered(math::Vec pos, engine::Module* module, int outputId) {
	return headless::centredOn(createOutput<TPortWidget>(pos, module, outputId));
}

/** A light at pos showing module's lights from firstLightId on, one per base colour. */
template <class TModuleLightWidget>
TModuleLightWidget* createLight(math::Vec pos, engine::Module* module, int firstLightId) {
	TModuleLightWidget* o = new TModuleLightWidget;
	o->box.pos = pos;
	o->module = module;
	o->firstLightId = firstLightId;
	return o;
}

template <class TModuleLightWidget>
TModuleLightWidget* createLightCentered(math::Vec pos, engine::Module* module, int firstLightId) {
	return headless::centredOn(createLight<TModuleLightWidget>(pos, module, firstLightId));
}

/** A parameter widget with a light of its own; the widget type must have setFirstLightId(). */
template <class TParamWidget>
TParamWidget* createLightParam(math::Vec pos, engine::Module* module, int paramId, int firstLightId) {
	TParamWidget* o = createParam<TParamWidget>(pos, module, paramId);
	o->setFirstLightId(firstLightId);
	return o;
}

template <class TParamWidget>
TParamWidget* createLightParamCentered(math::Vec pos, engine::Module* module, int paramId, int firstLightId) {
	return headless::centredOn(createLightParam<TParamWidget>(pos, module, paramId, firstLightId));
}

} // namespace rack
