/*
 * Loads plug-in folders and keeps the list of those loaded. loadPlugin opens the library, runs its
 * init() and applies the manifest, and lists the plug-in only when all of that succeeded. Any
 * rack::Exception on the way is turned into an error text and a NULL result, with unloadPlugin
 * doing the cleanup.
 */
#include <headless/PluginLoader.hpp>

#include <dlfcn.h>
#include <system.hpp>
#include <sys/stat.h>

namespace headless {

static std::vector<rack::plugin::Plugin*> plugins;

// A live reference: loading or unloading changes the vector and can invalidate iterators a caller
// holds.
const std::vector<rack::plugin::Plugin*>& loadedPlugins() {
	return plugins;
}

static std::string withoutTrailingSlashes(std::string path) {
	// "/a/b//" becomes "/a/b", while "/" alone is kept.
	while (path.size() > 1 && path.back() == '/')
		path.pop_back();
	return path;
}


rack::plugin::Plugin* loadPlugin(const std::string& dir, std::string* error) {
	typedef void (*InitCallback)(rack::plugin::Plugin*);
	std::string path = withoutTrailingSlashes(dir);
	rack::plugin::Plugin* plugin = new rack::plugin::Plugin;
	plugin->path = path;
	struct stat st;
	if (stat(path.c_str(), &st) == 0)
		plugin->modifiedTimestamp = (double) st.st_mtim.tv_sec + st.st_mtim.tv_nsec * 1e-9;
	json_t* rootJ = NULL;

	try {
		std::string manifestFile = path + "/plugin.json";
		json_error_t jsonError;
		rootJ = json_load_file(manifestFile.c_str(), 0, &jsonError);
		if (!rootJ)
			throw rack::Exception("Failed to load manifest " + manifestFile + ": " + jsonError.text +
			                      (jsonError.line > 0 ? " (line " + std::to_string(jsonError.line) + ")" : ""));

		std::string libraryFile = path + "/plugin.so";
		if (!rack::system::isFile(libraryFile))
			throw rack::Exception("Failed to load library " + libraryFile + ": no such file");
		dlerror();
		// RTLD_NOW makes an unresolved function fail here rather than at its first call.
		// RTLD_LOCAL keeps one plug-in's symbols from serving another's.
		void* handle = dlopen(libraryFile.c_str(), RTLD_NOW | RTLD_LOCAL);
		if (!handle)
			throw rack::Exception("Failed to load library " + libraryFile + ": " + dlerror());
		// Stored before the next step that can throw, so that the cleanup below closes the
		// library.
		plugin->handle = handle;

		InitCallback initCallback = (InitCallback) dlsym(handle, "init");
		if (!initCallback)
			throw rack::Exception("Failed to read init() symbol in " + libraryFile);

		// init() runs before the manifest is applied: slug and version are still empty.
		initCallback(plugin);

		try {
			plugin->fromJson(rootJ);
		}
		catch (rack::Exception& e) {
			throw rack::Exception("Manifest " + manifestFile + " rejected: " + e.what());
		}

		// The slug is known only once the manifest is applied, so a duplicate is found after
		// init() has run.
		for (rack::plugin::Plugin* other : plugins) {
			if (other->slug == plugin->slug)
				throw rack::Exception("Plug-in " + path + " has slug \"" + plugin->slug + "\", already loaded from " + other->path);
		}
	}
	catch (rack::Exception& e) {
		if (error)
			*error = e.what();
		if (rootJ)
			json_decref(rootJ);
		unloadPlugin(plugin);
		return NULL;
	}

	json_decref(rootJ);
	plugins.push_back(plugin);
	return plugin;
}

void unloadPlugin(rack::plugin::Plugin* plugin) {
	if (!plugin)
		return;
	auto it = std::find(plugins.begin(), plugins.end(), plugin);
	if (it != plugins.end())
		plugins.erase(it);
	// Read before the delete and closed after it, because destructors run by the delete may be
	// code inside the library.
	void* handle = plugin->handle;
	delete plugin;
	if (handle)
		dlclose(handle);
}

} // namespace headless
