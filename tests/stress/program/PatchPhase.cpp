// The stress run's patch phase: randomize, save, load, compare, reset.
#include "StressSupport.hpp"

#include <headless/HostApp.hpp>

#include "../../../src/module/OstrelRackModule.hpp"
#include "../../../src/OstrelRackWidget.hpp"

#include <cstdlib>

namespace stress {

// Randomize through the panel, save, reload into a new module, compare; the
// loaded values reach the orchestra at the next boundary; reset through the
// panel brings the defaults back. As in the host, reset and randomize go
// through the panel's widgets: without a panel they leave the parameters.
void patchPhase() {
	watchdog->enter("patches", 600);
	std::vector<EchoParam> params = randomParams(24);
	const std::string csd = echoCsd(8, params, 0);
	for (int r = 0; r < options.patches; r++) {
		const std::string label = "patch " + std::to_string(r);
		Instance a = build(csd, true);
		headless::randomizeModule(a.module, a.panel);
		figures.resetsAndRandomizes++;
		size_t moved = 0;
		for (size_t j = 0; j < a.module->params.size(); j++) {
			float v = a.module->params[j].getValue();
			float lo = j < params.size() ? params[j].min : 0.f, hi = j < params.size() ? params[j].max : 1.f;
			if (!(v >= lo && v <= hi))
				fail(label + ": randomize put parameter " + std::to_string(j) + " at " + std::to_string(v) + ", outside its range");
			if (j < params.size() && v != params[j].defaultValue)
				moved++;
		}
		check(moved > 0, label + ": randomize through the panel moved a parameter");
		json_t* saved = headless::saveModule(a.module);
		char* text = json_dumps(saved, JSON_COMPACT);
		json_decref(saved);
		json_error_t error;
		json_t* loaded = text ? json_loads(text, 0, &error) : NULL;
		std::free(text);
		if (!check(loaded != NULL, label + ": the saved patch reads back as JSON")) {
			discard(a);
			continue;
		}
		Instance b = build(csd, true);
		headless::loadModule(b.module, loaded);
		json_decref(loaded);
		bool same = a.module->params.size() == b.module->params.size();
		for (size_t j = 0; same && j < a.module->params.size(); j++)
			same = a.module->params[j].getValue() == b.module->params[j].getValue();
		if (!same) {
			figures.patchMismatches++;
			fail(label + ": parameters differ after loading the saved patch");
		}
		// The second boundary's step sees what the first one wrote.
		start(b);
		step(8 + 8 + 1);
		for (size_t j = 0; j < params.size(); j++) {
			figures.parameterValuesChecked++;
			if (b.module->lights[j].getBrightness() != b.module->params[j].getValue()) {
				figures.lostParameterValues++;
				fail(label + ": loaded parameter " + std::to_string(j) + " did not reach the orchestra");
			}
		}
		headless::resetModule(b.module, b.panel);
		figures.resetsAndRandomizes++;
		for (size_t j = 0; j < b.module->params.size(); j++) {
			float want = j < params.size() ? params[j].defaultValue : 0.f;
			if (b.module->params[j].getValue() != want)
				fail(label + ": reset left parameter " + std::to_string(j) + " at " + std::to_string(b.module->params[j].getValue()));
		}
		figures.patchesRoundTripped++;
		discard(a);
		discard(b);
	}
}

} // namespace stress
