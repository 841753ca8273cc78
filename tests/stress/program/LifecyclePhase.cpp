// The stress run's life-cycle phase: modules added and removed.
#include "StressSupport.hpp"

#include <headless/HostApp.hpp>

#include "../../../src/module/OstrelRackModule.hpp"
#include "../../../src/OstrelRackWidget.hpp"

namespace stress {

// Adds and removes modules, up to eight alive at once, half of them with
// panels; some are reset or randomized while they run.
void lifecyclePhase() {
	watchdog->enter("add and remove modules", 600);
	std::vector<std::string> instruments = validInstruments();
	std::vector<Instance> alive;
	for (int i = 0; i < options.modules; i++) {
		Instance instance = build(instruments[(size_t) i % instruments.size()], i % 2 == 0);
		start(instance);
		alive.push_back(instance);
		step(uniformInt(1, 3000));
		Instance& some = alive[(size_t) uniformInt(0, (int) alive.size() - 1)];
		switch (uniformInt(0, 3)) {
			case 0: headless::resetModule(some.module, some.panel); figures.resetsAndRandomizes++; break;
			case 1: headless::randomizeModule(some.module, some.panel); figures.resetsAndRandomizes++; break;
			default: break;
		}
		draw(some);
		if (alive.size() >= 8 || uniformInt(0, 2) == 0) {
			size_t victim = (size_t) uniformInt(0, (int) alive.size() - 1);
			discard(alive[victim]);
			alive.erase(alive.begin() + (long) victim);
		}
	}
	for (Instance& instance : alive)
		discard(instance);
}

} // namespace stress
