// The plug-in's globals, shared by its units.
#pragma once
#include <rack.hpp>

/** The host's record of this plug-in; set by init(), never changed afterwards. */
extern rack::plugin::Plugin* pluginInstance;

/** The plug-in's one model, created during static initialization; its slug becomes the folder's name in init(). */
extern rack::plugin::Model* modelOstrelRack;

/** Makes a write into a pipe or socket whose reader has gone fail with EPIPE
 * instead of ending the process. Installs a SIGPIPE handler that does nothing,
 * and only while SIGPIPE still has its default action: a host that ignores the
 * signal or handles it itself keeps its choice. Programs the process starts
 * get the default action back, as they would without the plug-in. The handler
 * is taken out again when the plug-in is unloaded. Called by init(), on the
 * host's main thread; calling it again changes nothing. */
void makeBrokenPipesFailWrites();

/** Keeps the plug-in's own library loaded until the process ends. The threads
 * that serve the modules (compiles that may never end, the service thread) run
 * the plug-in's code for the rest of the process, so the library must never be
 * unloaded under them: the first of them in each loaded copy calls this. Any
 * thread but the engine's; cheap after the first call. */
void keepPluginLoaded();

/** Keeps every one of Csound's opcode libraries that is loaded now, and with
 * it every library they brought in, mapped until the process ends. Csound
 * loads its opcode libraries for each instance and unloads them with the last
 * one; some of what they bring in cannot be unloaded safely (threads left
 * running in it, registrations kept by libraries that stay), which crashes or
 * hangs the host once the last module goes. Called on the thread that creates
 * a module, right after the module created its Csound instance; cheap when no
 * library was loaded since the last call. Takes a lock and may allocate: never
 * call it on the audio thread. */
void keepCsoundLibrariesLoaded();
