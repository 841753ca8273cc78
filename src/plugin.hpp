// The plug-in's globals, shared by its units.
#pragma once
#include <rack.hpp>

/** The host's record of this plug-in; set by init(), never changed afterwards. */
extern rack::plugin::Plugin* pluginInstance;

/** The plug-in's one model, created during static initialization; its slug becomes the folder's name in init(). */
extern rack::plugin::Model* modelOstrelRack;

/** Keeps the plug-in's own library loaded until the process ends. The threads
 * that serve the modules (compiles that may never end, the service thread) run
 * the plug-in's code for the rest of the process, so the library must never be
 * unloaded under them: the first of them in each loaded copy calls this. Any
 * thread but the engine's; cheap after the first call. */
void keepPluginLoaded();
