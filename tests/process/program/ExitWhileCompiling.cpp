// Quits as a host does while compiles that nobody joins are running:
//
//   ostrel_exit_while_compiling MODULES DELAY_MS
//
// One module's first compile runs past its deadline, inside a header that
// never ends. MODULES modules play; half of them reload into that endless
// header, the engine's rate changes, so that the service thread compiles for
// the new rate, and the other half reload a file that compiles at once. After
// DELAY_MS milliseconds every module is removed and deleted, the engine goes,
// and main returns: the process's exit, with its static destructors, runs
// while those compiles go on inside Csound. It prints "exiting" on standard
// error just before and exits 0, unless a compile finds what it uses
// destroyed.
#include "PluginUnderTest.hpp"
#include "../../../src/module/OstrelRackModule.hpp"

#include <headless/HostApp.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace ostreltest;

namespace {

void discardMessage(CSOUND*, int, const char*, va_list) {}

/** Writes the fixture's text as the plug-in's .csd, where the modules read it. */
void save(const std::string& pluginDir, const char* fixturePath) {
	writeFile(pluginDir + "/OstrelRack.csd", readFile(fixture(fixturePath)));
}

} // namespace

int main(int argc, char** argv) {
	const long modules = argc == 3 ? std::strtol(argv[1], NULL, 10) : 0;
	const long delay = argc == 3 ? std::strtol(argv[2], NULL, 10) : -1;
	if (modules < 2 || modules > 64 || delay < 0) {
		std::fprintf(stderr, "usage: ostrel_exit_while_compiling MODULES DELAY_MS\n");
		return 2;
	}
	csoundSetDefaultMessageCallback(discardMessage);
	const std::string dir = usePluginWithFixture("process/quiet.csd");
	std::vector<OstrelRackModule*> playing;
	for (long k = 0; k < modules; k++) {
		playing.push_back(new OstrelRackModule);
		if (playing.back()->running.result != 0) {
			std::fprintf(stderr, "module %ld: process/quiet.csd did not compile\n", k + 1);
			return 1;
		}
		APP->engine->addModule(playing.back());
	}
	headless::stepEngine(APP->engine, 64);

	save(dir, "engine/header_loop_forever.csd");
	OstrelRackModule::compileDeadlineSeconds = 0.1;
	OstrelRackModule* late = new OstrelRackModule;
	APP->engine->addModule(late);
	for (long k = 0; k < modules / 2; k++)
		playing[(size_t) k]->reload();
	APP->engine->setSampleRate(48000.f);
	headless::stepEngine(APP->engine, 64);
	save(dir, "process/quiet.csd");
	for (long k = modules / 2; k < modules; k++)
		playing[(size_t) k]->reload();
	std::this_thread::sleep_for(std::chrono::milliseconds(delay));

	playing.push_back(late);
	for (OstrelRackModule* m : playing) {
		APP->engine->removeModule(m);
		delete m;
	}
	headless::destroyApp();
	std::fprintf(stderr, "exiting\n");
	return 0;
}
