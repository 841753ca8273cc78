#pragma once
#include <common.hpp>
#include <jansson.h>

namespace rack {

namespace app {
struct ModuleWidget;
}
namespace engine {
struct Module;
}

namespace plugin {

struct Plugin;

/** A type of module a plug-in offers: its slug, its manifest entry and its factories. */
struct Model {
	Plugin* plugin = NULL;
	/** Unique within the plug-in; matched against the manifest's modules[] entries. */
	std::string slug;
	/** Set from the manifest; a model the manifest does not list keeps it empty and is dropped. */
	std::string name;
	/** Ids in the host's tag list (tag::tagAliases) of the manifest's known tags. */
	std::vector<int> tags;
	std::string description;
	/** The files in the plug-in's presets/<slug> folder, sorted. */
	std::vector<std::string> presetPaths;

	virtual ~Model() {}
	/** A new module. The caller owns it. */
	virtual engine::Module* createModule() { return NULL; }
	/** A new module together with its panel, which owns the module. The caller owns the panel. */
	virtual app::ModuleWidget* createModuleWidget() { return NULL; }
	/** A panel without a module, for the module browser. The caller owns it. */
	virtual app::ModuleWidget* createModuleWidgetNull() { return NULL; }

	/** Applies the manifest's entry; throws rack::Exception when it has no name. */
	void fromJson(json_t* rootJ);
};

} // namespace plugin
} // namespace rack
