// The plug-in as a benchmark sets it up: the stand-in host's app, and the
// plug-in pointed at a folder of its own, whose bench.csd the module plays.
#pragma once
#include <headless/HostApp.hpp>
#include "../src/plugin.hpp"
#include "QuietStreams.hpp"

#include <filesystem>
#include <string>
#include <unistd.h>

/** Creates APP at 44.1 kHz and initialises the plug-in, quietly, with a new folder named after stem and this
process, which it returns: a module made then plays the folder's bench.csd. Once per process. */
inline std::string setUpBenchPlugin(const std::string& stem) {
	headless::initApp(44100.f);
	rack::plugin::Plugin* plugin = new rack::plugin::Plugin;
	const std::string root = (std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(getpid()))).string();
	plugin->path = root;
	{
		QuietStreams quiet;
		init(plugin);
	}
	plugin->slug = "bench";
	std::filesystem::create_directories(root);
	return root;
}
