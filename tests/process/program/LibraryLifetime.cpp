// Creates and removes modules one after another, each one the last module of
// the process when it goes, and says on standard error how far it got:
//
//   ostrel_library_lifetime fluid COUNT    the fluid orchestra, played for a few blocks
//   ostrel_library_lifetime modules COUNT  the smallest orchestra
//
// It exits 0 once every module is gone. Run it without the sanitizer build's
// preload, which keeps Csound's opcode libraries mapped whatever the plug-in
// does: what is tried here is what unloading them does to the process.
#include "PluginUnderTest.hpp"
#include "../../../src/module/OstrelRackModule.hpp"

#include <headless/HostApp.hpp>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace ostreltest;

namespace {

struct Mode {
	const char* name;
	const char* fixture;
	/** Frames each module plays before it goes. */
	int frames;
};

const Mode MODES[] = {
	{"fluid", "process/fluid.csd", 32 * 64},
	{"modules", "process/quiet.csd", 32},
};

int usage() {
	std::fprintf(stderr, "usage: ostrel_library_lifetime fluid|modules COUNT\n");
	return 2;
}

void discardMessage(CSOUND*, int, const char*, va_list) {}

bool libgompLoaded() {
	void* handle = dlopen("libgomp.so.1", RTLD_NOW | RTLD_NOLOAD);
	if (handle)
		dlclose(handle);
	return handle != NULL;
}

} // namespace

int main(int argc, char** argv) {
	if (argc != 3)
		return usage();
	const Mode* mode = NULL;
	for (const Mode& m : MODES) {
		if (std::strcmp(argv[1], m.name) == 0)
			mode = &m;
	}
	char* end = NULL;
	long count = std::strtol(argv[2], &end, 10);
	if (!mode || !end || *end || count < 1)
		return usage();

	// What Csound prints while it compiles, a screenful per module, goes
	// nowhere, so that standard error holds this program's report; the module's
	// own lines go to standard output.
	csoundSetDefaultMessageCallback(discardMessage);
	usePluginWithFixture(mode->fixture);
	for (long k = 0; k < count; k++) {
		OstrelRackModule* module = new OstrelRackModule;
		if (module->running.result != 0) {
			std::fprintf(stderr, "module %ld: %s did not compile (are Csound's fluid opcodes installed? Debian's csound-plugins)\n", k + 1,
			             mode->fixture);
			return 1;
		}
		APP->engine->addModule(module);
		headless::stepEngine(APP->engine, mode->frames);
		APP->engine->removeModule(module);
		delete module;
	}
	std::fprintf(stderr, "%s: %ld modules created and removed\n", mode->name, count);
	std::fprintf(stderr, "libgomp loaded after the last module: %s\n", libgompLoaded() ? "yes" : "no");
	return 0;
}
