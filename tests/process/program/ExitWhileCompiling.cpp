// Ends the process while threads are inside keepCsoundLibrariesLoaded(), as
// compiles that were never joined (a reload, a rate change, a header that
// loops for ever) can be when the host quits:
//
//   ostrel_exit_while_compiling THREADS LIBRARY
//
// Each thread loads LIBRARY (any library nothing else holds), calls
// keepCsoundLibrariesLoaded() as a compile does after Csound loaded its opcode
// libraries, unloads LIBRARY again, and starts over. Once every thread has
// been round a few times, main returns: the process's exit, with its static
// destructors, runs while the threads go on. It prints "exiting" on standard
// error just before and exits 0, unless a thread finds its state destroyed.
// The threads take turns: the loader's own lock is invisible to
// ThreadSanitizer, which would take a library loaded on one thread and
// unloaded on another for a race.
#include "plugin.hpp"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::atomic<long> rounds{0};
// Never destroyed: the threads use it while the process exits.
std::mutex* const turns = new std::mutex;

void keepLoadingLibraries(std::string library) {
	for (;;) {
		{
			std::lock_guard<std::mutex> turn(*turns);
			void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
			keepCsoundLibrariesLoaded();
			if (handle)
				dlclose(handle);
		}
		rounds++;
	}
}

} // namespace

int main(int argc, char** argv) {
	const long threads = argc == 3 ? std::strtol(argv[1], NULL, 10) : 0;
	if (threads < 1 || threads > 64) {
		std::fprintf(stderr, "usage: ostrel_exit_while_compiling THREADS LIBRARY\n");
		return 2;
	}
	void* probe = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
	if (!probe) {
		std::fprintf(stderr, "cannot load %s: %s\n", argv[2], dlerror());
		return 2;
	}
	dlclose(probe);
	for (long t = 0; t < threads; t++)
		std::thread(keepLoadingLibraries, std::string(argv[2])).detach();
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	while (rounds.load() < 20 * threads && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	std::fprintf(stderr, "exiting after %ld rounds\n", rounds.load());
	return 0;
}
