#include "plugin.hpp"
#include "OstrelPrint.hpp"
#include "platform/Export.hpp"

#include <string>

rack::plugin::Plugin* pluginInstance;

// The model is named after the folder the plug-in is installed in, so the same
// plug-in copied under another name presents a module of that name.
static std::string folderName(const std::string& path) {
	std::string::size_type slash = path.rfind('/');
	if (slash == std::string::npos)
		return path;
	return path.substr(slash + 1);
}

// Called once by the host, after static initialization, before the manifest is
// applied. The plug-in's code is built with hidden visibility, so that nothing
// of it (nor of the Csound inside it) binds to another copy in the process:
// this is the one symbol the host looks up.
OSTREL_EXPORT void init(rack::plugin::Plugin* plugin) {
	pluginInstance = plugin;
	std::string slug = folderName(plugin->path);
	ostrelPrint(slug + "\n");
	modelOstrelRack->slug = slug;
	plugin->addModel(modelOstrelRack);
}
