// Builds a whole module and its panel from arbitrary interface text, runs it
// and draws it: the reader, the module's setup, the panel builder, every
// widget and the drawing code they call (PanelChecks.hpp). Csound compiles a
// fixed orchestra placed after the text, without its opcode libraries so that
// a module takes milliseconds. A broken check aborts with the reason on
// standard error; a hang shows as a libFuzzer timeout.
#include "PanelChecks.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string csdPath;

void quiet(CSOUND*, int, const char*, va_list) {}

// The plug-in folder of this run, removed when the fuzzer exits.
struct ScratchRoot {
	std::string path;
	~ScratchRoot() {
		std::error_code ec;
		if (!path.empty())
			fs::remove_all(path, ec);
	}
} scratch;

std::string makeFolder() {
	std::string root = (fs::temp_directory_path() / ("ostrel-panel-fuzz-" + std::to_string(getpid()))).string();
	scratch.path = root;
	std::string plugin = root + "/OstrelRack";
	fs::create_directories(plugin + "/res");
	for (const char* name : {"OstrelRack.svg", "Port.svg", "Screw.svg", "choice.svg", "Vera-Bold.ttf"})
		fs::copy_file(std::string(OSTREL_SOURCE_DIR) + "/res/" + name, plugin + "/res/" + name, fs::copy_options::overwrite_existing);
	return plugin;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
	// The reader echoes every line and the widgets print banners.
	if (!std::freopen("/dev/null", "w", stdout))
		std::abort();
	csoundSetDefaultMessageCallback(quiet);
	headless::initApp(44100.f);
	rack::plugin::Plugin* plugin = new rack::plugin::Plugin;
	plugin->path = makeFolder();
	init(plugin);
	plugin->slug = "OstrelRack";
	csdPath = plugin->path + "/OstrelRack.csd";
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	{
		std::ofstream out(csdPath, std::ios::binary | std::ios::trunc);
		out << fuzzchecks::panelCsd(data, size);
	}
	std::string problem = fuzzchecks::checkPanel();
	if (!problem.empty()) {
		std::fprintf(stderr, "panel: %s\n", problem.c_str());
		std::abort();
	}
	return 0;
}
