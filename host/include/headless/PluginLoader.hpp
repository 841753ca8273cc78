// Loading plug-in folders the way the host does on Linux.
#pragma once
#include <rack.hpp>

namespace headless {

/** Loads the plug-in in folder dir: path set to the folder (no trailing "/"),
plugin.json parsed, plugin.so opened, init() called, then the manifest applied
(slug, version and name checked, every modules[] entry matched to a
registered model, unlisted models dropped) and a slug already loaded refused.
Returns the plug-in, which stays loaded until unloadPlugin(); on failure
returns NULL and sets *error to one line naming the file and what failed.
Call after initApp(), on the thread that creates modules. */
rack::plugin::Plugin* loadPlugin(const std::string& dir, std::string* error);

/** Deletes the plug-in's models and record, then closes its library. */
void unloadPlugin(rack::plugin::Plugin* plugin);

/** The plug-ins loaded and not yet unloaded, in load order. */
const std::vector<rack::plugin::Plugin*>& loadedPlugins();

} // namespace headless
