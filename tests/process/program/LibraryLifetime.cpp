// Creates and removes modules one after another, each one the last module of
// the process when it goes, plays each for a block, and says on standard
// error how far it got:
//
//   ostrel_library_lifetime COUNT
//
// It exits 0 once every module is gone; the sanitizer build's leak check
// then runs on a process that made and destroyed COUNT Csound instances.
#include "PluginUnderTest.hpp"
#include "../../../src/module/OstrelRackModule.hpp"

#include <headless/HostApp.hpp>

#include <cstdio>
#include <cstdlib>

using namespace ostreltest;

namespace {

void discardMessage(CSOUND*, int, const char*, va_list) {}

} // namespace

int main(int argc, char** argv) {
	char* end = NULL;
	const long count = argc == 2 ? std::strtol(argv[1], &end, 10) : 0;
	if (!end || *end || count < 1) {
		std::fprintf(stderr, "usage: ostrel_library_lifetime COUNT\n");
		return 2;
	}

	// What Csound prints while it compiles, a screenful per module, goes
	// nowhere, so that standard error holds this program's report; the module's
	// own lines go to standard output.
	csoundSetDefaultMessageCallback(discardMessage);
	usePluginWithFixture("process/quiet.csd");
	for (long k = 0; k < count; k++) {
		OstrelRackModule* module = new OstrelRackModule;
		if (module->running.result != 0) {
			std::fprintf(stderr, "module %ld: process/quiet.csd did not compile\n", k + 1);
			return 1;
		}
		APP->engine->addModule(module);
		headless::stepEngine(APP->engine, 32);
		APP->engine->removeModule(module);
		delete module;
	}
	std::fprintf(stderr, "%ld modules created and removed\n", count);
	return 0;
}
