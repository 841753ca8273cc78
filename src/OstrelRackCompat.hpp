// The few places where the Rack v1 and Rack v2 plug-in APIs differ, each bridged once, so that the rest of
// src/ is the same code for both. Everything here is a small inline function or a type alias; the rest of the
// plug-in calls these and never tests the version itself.
//
// The version is told by the SDK's headers: only Rack 2's has context.hpp (v1's has app.hpp and window.hpp).
// The Makefile uses the same test to put the version's major number into the manifest.
#pragma once
#include <rack.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#if __has_include(<context.hpp>)
#define OSTREL_RACK_MAJOR 2
#else
#define OSTREL_RACK_MAJOR 1
#endif

// Marks a panel's fromJson(): Rack v1's ModuleWidget::fromJson is virtual
// (the host loads a patch through it), Rack 2's is not.
#if OSTREL_RACK_MAJOR >= 2
#define OSTREL_OVERRIDE_IN_V1
#else
#define OSTREL_OVERRIDE_IN_V1 override
#endif

namespace ostrel {

#if OSTREL_RACK_MAJOR >= 2

/** A parameter's value set as a knob sets it, through the engine. Interface thread. */
inline void setParamValue(rack::engine::Module* module, int paramId, float value) {
	APP->engine->setParamValue(module, paramId, value);
}

/** A parameter's value read through the engine. Interface thread. */
inline float getParamValue(rack::engine::Module* module, int paramId) {
	return APP->engine->getParamValue(module, paramId);
}


/** A port's direction; Rack 2 moved the enum from the port widget to the engine's port. */
typedef rack::engine::Port::Type PortType;
static const PortType INPUT_PORT = rack::engine::Port::INPUT;
static const PortType OUTPUT_PORT = rack::engine::Port::OUTPUT;

/** A value quantity that offers its value texts as a list: Rack 2's own, whose texts its parameter menu
shows as choices. */
typedef rack::engine::SwitchQuantity SwitchQuantity;

/** Binds a parameter widget to a module parameter's quantity (NULL leaves it unbound), once the widget has
set its snap and momentary flags: Rack 2 binds by module and parameter id, then lets the widget mark the
quantity (snapping; no reset or randomize for a momentary switch). Interface thread. */
inline void bindParam(rack::app::ParamWidget* widget, rack::engine::ParamQuantity* quantity) {
	if (!quantity)
		return;
	widget->module = quantity->module;
	widget->paramId = quantity->paramId;
	widget->initParamQuantity();
}

/** The quantity a parameter widget is bound to, NULL when none. Rack 2 reads it from the module. */
inline rack::engine::ParamQuantity* quantityOf(rack::app::ParamWidget* widget) {
	return widget->getParamQuantity();
}

/** The value a parameter widget shows: its quantity's, or unbound when it has none. Rack 2 keeps no
refreshed copy of the value in the widget. Interface thread. */
inline float shownValue(rack::app::ParamWidget* widget, float unbound) {
	rack::engine::ParamQuantity* quantity = widget->getParamQuantity();
	return quantity ? quantity->getValue() : unbound;
}

/** Stores the value a widget shows until the host first refreshes it; Rack 2 has no such copy (the widget
passes it to shownValue instead). */
inline void seedShownValue(rack::app::ParamWidget*, float) {}

/** An SVG file through the host's cache. Rack 2's Svg::load needs no window, which headless runs lack. */
inline std::shared_ptr<rack::Svg> loadSvg(const std::string& path) {
	return rack::Svg::load(path);
}

/** A font a widget draws with. Rack 2 may re-create the drawing context between frames, so the widget
keeps the font's file only and looks the font up in the window's cache at every draw. Interface thread. */
struct WidgetFont {
	std::string path;
	/** Loads the font into the window's cache (none in a headless run), so that draws only find it there. */
	void load(const std::string& file) {
		path = file;
		if (APP->window)
			APP->window->loadFont(path);
	}
	/** The font's handle for this frame, -1 when it could not be loaded. Allocates nothing once loaded. */
	int handle() const {
		std::shared_ptr<rack::Font> font = APP->window ? APP->window->loadFont(path) : NULL;
		return font ? font->handle : -1;
	}
};

/** The panel's background widget (set by setPanel). */
inline rack::widget::Widget* panelOf(rack::app::ModuleWidget* widget) {
	return widget->getPanel();
}

/** Makes the panel forget its parameter widgets before they are deleted. Rack 2 keeps no list of them. */
inline void forgetParamWidgets(rack::app::ModuleWidget*) {}

/** Files dropped on a widget. */
typedef rack::widget::Widget::PathDropEvent PathDropEvent;

/** Makes the panel forget a port widget before it is deleted. Rack 2 finds its ports among its children. */
inline void forgetPortWidget(rack::app::ModuleWidget*, rack::app::PortWidget*) {}

/** Keeps a parameter's value where the module's own reset and randomize would move it where a panel's
widgets would not: a parameter without a control. Rack 2's module walks every quantity itself. */
inline void keepFromResetAndRandomize(rack::engine::ParamQuantity* quantity) {
	quantity->resetEnabled = false;
	quantity->randomizeEnabled = false;
}

/** Makes randomize and reset of the module's own walk (Rack 2) give whole values only, as a switch or a
snapping knob does on the panel. */
inline void snapToWholeValues(rack::engine::ParamQuantity* quantity) {
	quantity->snapEnabled = true;
	quantity->smoothEnabled = false;
}

/** Names a port or light for the host's tooltip (Rack 2 shows tooltips; Rack v1 has no names). Ids must be
below config()'s counts. */
inline void nameInput(rack::engine::Module* module, int id, const std::string& name) {
	module->configInput(id, name);
}
inline void nameOutput(rack::engine::Module* module, int id, const std::string& name) {
	module->configOutput(id, name);
}
inline void nameLight(rack::engine::Module* module, int id, const std::string& name) {
	module->configLight(id, name);
}

/** Gives a module the engine has not taken up yet (nothing reads its ports) other numbers of jacks and
lights. Rack 2 keeps a description per jack and light beside them, made as config() makes them. */
inline void resizePortsAndLights(rack::engine::Module* module, int inputs, int outputs, int lights) {
	const int formerInputs = (int) module->inputs.size(), formerOutputs = (int) module->outputs.size();
	for (size_t k = (size_t) inputs; k < module->inputInfos.size(); k++)
		delete module->inputInfos[k];
	for (size_t k = (size_t) outputs; k < module->outputInfos.size(); k++)
		delete module->outputInfos[k];
	for (size_t k = (size_t) lights; k < module->lightInfos.size(); k++)
		delete module->lightInfos[k];
	module->inputs.resize((size_t) inputs);
	module->outputs.resize((size_t) outputs);
	module->lights.resize((size_t) lights);
	module->inputInfos.resize((size_t) inputs, NULL);
	module->outputInfos.resize((size_t) outputs, NULL);
	module->lightInfos.resize((size_t) lights, NULL);
	for (int k = formerInputs; k < inputs; k++)
		module->configInput(k);
	for (int k = formerOutputs; k < outputs; k++)
		module->configOutput(k);
}

#else

inline void setParamValue(rack::engine::Module* module, int paramId, float value) {
	APP->engine->setParam(module, paramId, value);
}

inline float getParamValue(rack::engine::Module* module, int paramId) {
	return APP->engine->getParam(module, paramId);
}


typedef rack::app::PortWidget::Type PortType;
static const PortType INPUT_PORT = rack::app::PortWidget::INPUT;
static const PortType OUTPUT_PORT = rack::app::PortWidget::OUTPUT;

/** Rack v1 has no value texts on a quantity; this one keeps them, unused by the host, so that the module
configures both hosts alike. */
struct SwitchQuantity : rack::engine::ParamQuantity {
	std::vector<std::string> labels;
};

inline void bindParam(rack::app::ParamWidget* widget, rack::engine::ParamQuantity* quantity) {
	widget->paramQuantity = quantity;
}

inline rack::engine::ParamQuantity* quantityOf(rack::app::ParamWidget* widget) {
	return widget->paramQuantity;
}

/** Rack v1's widget refreshes its copy of the value on every step (NaN before the first). */
inline float shownValue(rack::app::ParamWidget* widget, float) {
	return widget->dirtyValue;
}

inline void seedShownValue(rack::app::ParamWidget* widget, float value) {
	widget->dirtyValue = value;
}

inline std::shared_ptr<rack::Svg> loadSvg(const std::string& path) {
	return APP->window->loadSvg(path);
}

/** Rack v1's font cache keeps a font only while someone holds it, and its drawing context lives as long as
the window: the widget holds its font for its whole life. */
struct WidgetFont {
	std::shared_ptr<rack::Font> font;
	/** NanoVG never frees a font it loaded, so without a holder each panel made after the last one went would read
	the file into the drawing context again (about 70 kB for every module added and removed): the font last loaded
	stays held until this copy of the plug-in is unloaded (each copy holds its own). It still comes from the current
	window's cache, so a new window loads its own; a font that failed to load is not kept, so a file put back is read
	by the next panel. */
	void load(const std::string& file) {
		static std::shared_ptr<rack::Font> kept;
		font = APP->window->loadFont(file);
		if (font && font->handle >= 0)
			kept = font;
	}
	int handle() const { return font ? font->handle : -1; }
};

inline rack::widget::Widget* panelOf(rack::app::ModuleWidget* widget) {
	return widget->panel;
}

/** Rack v1's panel resets and randomizes through this list: it must not keep widgets that are deleted. */
inline void forgetParamWidgets(rack::app::ModuleWidget* widget) {
	widget->params.clear();
}

typedef rack::event::PathDrop PathDropEvent;

inline void forgetPortWidget(rack::app::ModuleWidget* widget, rack::app::PortWidget* port) {
	for (std::vector<rack::app::PortWidget*>* list : {&widget->inputs, &widget->outputs})
		list->erase(std::remove(list->begin(), list->end(), port), list->end());
}

/** Rack v1 resets and randomizes through the panel's widgets only, so these have nothing to mark. */
inline void keepFromResetAndRandomize(rack::engine::ParamQuantity*) {}
inline void snapToWholeValues(rack::engine::ParamQuantity*) {}
inline void nameInput(rack::engine::Module*, int, const std::string&) {}
inline void nameOutput(rack::engine::Module*, int, const std::string&) {}
inline void nameLight(rack::engine::Module*, int, const std::string&) {}

inline void resizePortsAndLights(rack::engine::Module* module, int inputs, int outputs, int lights) {
	module->inputs.resize((size_t) inputs);
	module->outputs.resize((size_t) outputs);
	module->lights.resize((size_t) lights);
}

#endif

/** A widget that draws something over all it has, at full brightness in a dimmed room: drawOverDimming() runs on
Rack 2's light layer (layer 1), which Rack draws after darkening the room, after the widget's own lights there. Rack
v1 has neither layers nor a dimmed room: it runs at the end of draw(). */
template <class Base>
struct OverDimming : Base {
	typedef typename Base::DrawArgs DrawArgs;
	/** Draws in the widget's coordinates. Interface thread; allocates nothing. */
	virtual void drawOverDimming(const DrawArgs& args) = 0;
#if OSTREL_RACK_MAJOR >= 2
	void drawLayer(const DrawArgs& args, int layer) override {
		Base::drawLayer(args, layer);
		if (layer == 1)
			drawOverDimming(args);
	}
#else
	void draw(const DrawArgs& args) override {
		Base::draw(args);
		drawOverDimming(args);
	}
#endif
};

/** Pushes one undoable change of `module` from its JSON `before` to `after` (both handed over), as the host's
own module changes are. The stand-in host keeps no undo history. */
#if __has_include(<history.hpp>)
inline void pushModuleChange(rack::engine::Module* module, const std::string& name, json_t* before, json_t* after) {
	rack::history::ModuleChange* change = new rack::history::ModuleChange;
	change->name = name;
	change->moduleId = module->id;
	change->oldModuleJ = before;
	change->newModuleJ = after;
	APP->history->push(change);
}
#else
inline void pushModuleChange(rack::engine::Module*, const std::string&, json_t* before, json_t* after) {
	json_decref(before);
	json_decref(after);
}
#endif

} // namespace ostrel
