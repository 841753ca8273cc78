// The stress run's library phase: modules that load Csound's full opcode
// libraries, made, played and removed one after another, each the only module
// of the engine when it goes. Every twentieth plays a soundfont through the
// fluid opcodes, whose library starts libgomp's worker threads: unloading it
// under them, or a new thread pool for every module, ended the process within
// a few hundred modules before the plug-in kept Csound's libraries loaded.
#include "StressSupport.hpp"

#include <headless/HostApp.hpp>

#include "../../../src/module/OstrelRackModule.hpp"
#include "../../../src/OstrelRackWidget.hpp"

#include <limits>

namespace stress {

namespace {

// Csound's fluid opcode library creates mutexes for its engines (five per
// module: at compile time and in the first blocks) and never frees them.
// While it lives, LeakSanitizer leaves out what this thread allocates, and a
// module compiles on this thread instead of a worker, so that those mutexes
// are left out; the rest of the run is checked.
class FluidLeaksLeftOut {
public:
	explicit FluidLeaksLeftOut(bool active) : active(active) {
#ifdef OSTREL_HAS_LSAN
		if (!active)
			return;
		__lsan_disable();
		savedDeadline = OstrelRackModule::compileDeadlineSeconds;
		OstrelRackModule::compileDeadlineSeconds = std::numeric_limits<double>::infinity();
#endif
	}
	~FluidLeaksLeftOut() {
#ifdef OSTREL_HAS_LSAN
		if (!active)
			return;
		OstrelRackModule::compileDeadlineSeconds = savedDeadline;
		__lsan_enable();
#endif
	}
	FluidLeaksLeftOut(const FluidLeaksLeftOut&) = delete;
	FluidLeaksLeftOut& operator=(const FluidLeaksLeftOut&) = delete;

private:
	bool active;
	double savedDeadline = 0;
};

} // namespace

void libraryPhase() {
	watchdog->enter("modules with the full opcode libraries", 900);
	const std::string plain = readFile(std::string(OSTREL_SOURCE_DIR) + "/OstrelRack.csd");
	const std::string soundfont = fixture("process/fluid.csd");
	for (int i = 0; i < options.libraryModules; i++) {
		const bool fluid = i % 20 == 10;
		FluidLeaksLeftOut leftOut(fluid);
		Instance instance = build(fluid ? soundfont : plain, false, true);
		OstrelRackModule* m = instance.module;
		if (m->running.result != 0) {
			figures.libraryModulesFailed++;
			fail("opcode-library module " + std::to_string(i) + (fluid ? " (soundfont)" : "") + " did not compile");
		}
		start(instance);
		// The soundfont's note plays for a few blocks, long enough for libgomp's threads to start.
		step(fluid ? 32 * 16 : 64);
		if (fluid) {
			check(m->running.result == 0, "opcode-library module " + std::to_string(i) + ": the soundfont plays");
			figures.libraryModulesWithSoundfont++;
		}
		discard(instance);
		figures.libraryModulesInARow++;
	}
}

} // namespace stress
