// For test programs that link the plug-in's classes directly: the plug-in is
// initialised once, as the host would, on a copy of the built plug-in folder,
// and can be pointed at other .csd files.
#pragma once
#include "StdoutCapture.hpp"
#include "TestHost.hpp"
#include "../../src/module/OstrelRackModule.hpp"
#include "../../src/module/Trust.hpp"
#include "../../src/plugin.hpp"

#include <cstdlib>

#include <iostream>

namespace ostreltest {

/** How long a module of the tests waits for its first compile (and a reload for its compile): far longer than
the host's deadline, so that a compile on a loaded machine is never taken for a late one. A test of the deadline
sets it (OstrelRackModule::compileDeadlineSeconds) itself. */
const double TEST_COMPILE_DEADLINE_SECONDS = 60.0;

/** The plug-in record, initialised once per process on the built folder (its printed slug is swallowed). */
inline rack::plugin::Plugin* pluginUnderTest() {
	static rack::plugin::Plugin* plugin = nullptr;
	if (!plugin) {
		OstrelRackModule::compileDeadlineSeconds = TEST_COMPILE_DEADLINE_SECONDS;
		ensureApp();
		plugin = new rack::plugin::Plugin;
		plugin->path = builtPluginDir();
		printedBy([&] { init(plugin); });
		plugin->slug = "OstrelRack";
		plugin->version = "1.0.0";
		plugin->name = "OstrelRack";
		modelOstrelRack->name = "OstrelRack";
	}
	return plugin;
}

/** Makes a plug-in folder holding the built res/ and csdText as <slug>.csd, and points the plug-in at it. */
inline std::string usePluginWithCsd(const std::string& csdText, const std::string& slug = "OstrelRack") {
	rack::plugin::Plugin* plugin = pluginUnderTest();
	std::string dir = makeTempDir("plugin") + "/" + slug;
	copyTree(builtPluginDir() + "/res", dir + "/res");
	writeFile(dir + "/" + slug + ".csd", csdText);
	plugin->path = dir;
	plugin->slug = slug;
	return dir;
}

/** Points the plug-in at a fixture .csd file (copied into a fresh folder). */
inline std::string usePluginWithFixture(const std::string& fixturePath) {
	return usePluginWithCsd(readFile(fixture(fixturePath)));
}

/** Gives the test a user folder of its own, where the stand-in host keeps what the module stores (the orchestras
trusted here), and makes the module read it afresh. Returns the folder. */
inline std::string useFreshUserFolder() {
	const std::string dir = makeTempDir("user");
	setenv("OSTREL_HOST_USER_DIR", dir.c_str(), 1);
	ostrelForgetTrustStore();
	return dir;
}

/** Points the plug-in back at the built folder. */
inline void useBuiltPlugin() {
	rack::plugin::Plugin* plugin = pluginUnderTest();
	plugin->path = builtPluginDir();
	plugin->slug = "OstrelRack";
}

} // namespace ostreltest
