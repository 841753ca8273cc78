// What adding a module costs: the time from the module's construction to its
// first block played, and the resident memory each module adds while it
// lives. Creates MODULES modules of the default instrument one after another,
// keeps them all, then removes them. Prints "create-ms <median>" (and the
// fastest and slowest), "memory-per-module-kb <x>" (resident memory with all
// of them alive, less before the first, over their count) and "modules <n>".
#include <headless/HostApp.hpp>
#include "../src/module/OstrelRackModule.hpp"
#include "QuietStreams.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;
typedef std::chrono::steady_clock Clock;

namespace {

// The process's resident set in kB, from /proc/self/statm.
double residentKb() {
	long pages = 0, resident = 0;
	FILE* f = std::fopen("/proc/self/statm", "r");
	if (!f)
		return 0;
	if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
		resident = 0;
	std::fclose(f);
	return resident * (sysconf(_SC_PAGESIZE) / 1024.0);
}

} // namespace

int main(int argc, char** argv) {
	// Usage: ostrel_bench_module_creation [MODULES] [CSD]
	const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
	const std::string csd = argc > 2 ? argv[2] : std::string(OSTREL_SOURCE_DIR) + "/OstrelRack.csd";
	headless::initApp(44100.f);
	rack::plugin::Plugin* plugin = new rack::plugin::Plugin;
	const std::string root = (fs::temp_directory_path() / ("ostrel-bench-create-" + std::to_string(getpid()))).string();
	fs::create_directories(root);
	fs::copy_file(csd, root + "/bench.csd");
	plugin->path = root;
	{
		QuietStreams quiet;
		init(plugin);
	}
	plugin->slug = "bench";

	rack::engine::Module::ProcessArgs args;
	args.sampleRate = 44100.f;
	args.sampleTime = 1.f / 44100.f;
	std::vector<OstrelRackModule*> modules;
	std::vector<double> ms;
	int failed = 0;
	const double before = residentKb();
	{
		QuietStreams quiet;
		for (int i = 0; i < count; i++) {
			const Clock::time_point begin = Clock::now();
			OstrelRackModule* module = new OstrelRackModule;
			// Samples until the first block has been performed (or a second of
			// audio, for a module that never plays).
			for (int s = 0; s < 44100 && module->blocksPerformed < 1; s++)
				module->process(args);
			ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
			if (module->running.result != 0 || module->blocksPerformed < 1)
				failed++;
			modules.push_back(module);
		}
	}
	const double alive = residentKb();
	{
		QuietStreams quiet;
		for (OstrelRackModule* module : modules)
			delete module;
	}
	fs::remove_all(root);
	if (failed) {
		std::fprintf(stderr, "%d of %d modules did not play\n", failed, count);
		return 1;
	}
	std::sort(ms.begin(), ms.end());
	std::printf("create-ms %.2f (fastest %.2f, slowest %.2f)\n", ms[ms.size() / 2], ms.front(), ms.back());
	std::printf("memory-per-module-kb %.0f\n", (alive - before) / count);
	std::printf("modules %d\n", count);
	return 0;
}
