#include "plugin.hpp"
#include "OstrelPrint.hpp"
#include "module/OstrelModuleState.hpp"
#include "module/SharedState.hpp"
#include "module/Trust.hpp"
#include "platform/Export.hpp"
#include "platform/Files.hpp"

#include <string>

rack::plugin::Plugin* pluginInstance;

// Called once by the host, after static initialization, before the manifest is
// applied. The plug-in's code is built with hidden visibility, so that nothing
// of it (nor of the Csound inside it) binds to another copy in the process:
// this is the one symbol the host looks up.
OSTREL_EXPORT void init(rack::plugin::Plugin* plugin) {
	pluginInstance = plugin;
	// The model is named after the folder the plug-in is installed in, so the
	// same plug-in copied under another name presents a module of that name.
	const std::string slug = ostrelLastPathPart(plugin->path);
	ostrelPrint(slug + "\n");
	modelOstrelRack->slug = slug;
	plugin->addModel(modelOstrelRack);
}

// Called by Rack 2 before it unloads the plug-in: its threads stop here,
// before the loader takes over (on Windows the library's own unloading may not
// wait for a thread).
OSTREL_EXPORT void destroy() {
	ostrelStopThreads(true);
}

// The tools' switch to the panel's notes (module/OstrelModuleState.hpp).
OSTREL_EXPORT void ostrelrackShowPanelNotes(int shown) {
	ostrelPanelNotesShown() = shown != 0;
}

// Rack 2 keeps the plug-in's settings with its own and hands them over after
// init(): what this machine trusts (module/Trust.hpp). Rack v1 calls neither.
OSTREL_EXPORT json_t* settingsToJson() {
	return ostrelTrustToJson();
}

OSTREL_EXPORT void settingsFromJson(json_t* rootJ) {
	ostrelTrustFromJson(rootJ);
}
