// The stress run's library phase: modules made, played and removed one after
// another, each the only module of the engine when it goes, so that every
// Csound instance of the process is destroyed between one and the next. The
// process must outlive its last module however often one comes and goes.
#include "StressSupport.hpp"

#include <headless/HostApp.hpp>

#include "../../../src/module/OstrelRackModule.hpp"

namespace stress {

void libraryPhase() {
	watchdog->enter("modules made and removed in a row", 900);
	const std::string plain = readFile(std::string(OSTREL_SOURCE_DIR) + "/OstrelRack.csd");
	for (int i = 0; i < options.libraryModules; i++) {
		const std::string label = "module in a row " + std::to_string(i);
		Instance instance = build(plain, false);
		OstrelRackModule* m = instance.module;
		if (m->running.result != 0) {
			figures.libraryModulesFailed++;
			fail(label + " did not compile");
		}
		start(instance);
		check(modulesInTheEngine() == 1, label + ": the only module of the engine");
		step(64);
		check(m->running.result == 0, label + ": plays");
		discard(instance);
		figures.libraryModulesInARow++;
	}
}

} // namespace stress
