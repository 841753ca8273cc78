// The stress run's failure phase: orchestras that fail at compile time, at init time and while they play.
#include "StressSupport.hpp"

#include <headless/HostApp.hpp>

#include "../../../src/module/OstrelRackModule.hpp"
#include "../../../src/OstrelRackWidget.hpp"

namespace stress {

namespace {

struct FailingOrchestra {
	const char* name;
	std::string csd;
	/** Text the user must see (in the module's or Csound's output). */
	const char* says;
	/** Whether the performance must have stopped by the end of the run. */
	bool stops;
};

std::string failingCsd(const std::string& instrument2, const std::string& score2) {
	return "cvinput bounds(0, 0, 24, 24), channel(\"in\")\ncvoutput bounds(0, 30, 24, 24), channel(\"out\")\n"
	       "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = 16\n0dbfs = 1\n"
	       "instr 1\n\ta1 chnget \"in\"\n\tchnset a1, \"out\"\nendin\ninstr 2\n" +
	       instrument2 + "\nendin\n</CsInstruments>\n<CsScore>\ni1 0 3600\n" + score2 + "\n</CsScore>\n</CsoundSynthesizer>\n";
}

std::vector<FailingOrchestra> failingOrchestras() {
	return {
		{"compile error", fixture("engine/no_compile.csd"), "Csound could not compile", true},
		{"unknown opcode in instrument 2", failingCsd("\ta2 notanopcode 1", "i2 0 1"), "Csound could not compile", true},
		{"init error", failingCsd("\ta2 oscili 1, 440, 99", "i2 0.01 1"), "INIT ERROR", false},
		{"performance error", failingCsd("\tkarr[] init 2\n\tkindex init 5\n\tkarr[kindex] = 1", "i2 0.01 1"), "PERF ERROR", false},
		{"exitnow", fixture("stress/exitnow_mid.csd"), "", true},
		{"fatal error", fixture("stress/fatal_mid.csd"), "memory allocate failure", true},
		{"score ends", fixture("engine/score_end.csd"), "", true},
	};
}

// Runs a failing orchestra for 0.2 s next to a healthy one; the failing one
// says what went wrong and stops (or goes on) cleanly, the healthy one plays on.
void runFailingOrchestra(const FailingOrchestra& f, const std::string& label) {
	Instance healthy = build(fixture("stress/copy_forever.csd"), false);
	Instance failing = build(f.csd, true);
	start(healthy);
	start(failing);
	std::string output = failing.output;
	int64_t frames = (int64_t) (0.2 * APP->engine->getSampleRate());
	{
		Capture capture;
		for (int64_t n = 0; n < frames; n++) {
			const float in = (float) uniform(-5, 5);
			healthy.module->inputs[0].setVoltage(in);
			if (!failing.module->inputs.empty())
				failing.module->inputs[0].setVoltage(in);
			step(1);
		}
		output += capture.finish();
	}
	check(healthy.module->running.result == 0, label + ": the healthy module next to it keeps playing");
	bool stopped = failing.module->running.result != 0;
	check(stopped == f.stops, label + (f.stops ? ": the performance stops" : ": the performance goes on"));
	if (stopped)
		figures.endedPerformances++;
	if (*f.says && !contains(output, f.says)) {
		figures.unexplainedFailures++;
		fail(label + ": the output does not say \"" + f.says + "\"");
	}
	// A stopped module's outputs fall to 0 V and its lights go dark, and stay so.
	if (stopped) {
		step(64);
		bool silent = true;
		for (rack::engine::Output& output : failing.module->outputs)
			silent = silent && output.getVoltage() == 0.f;
		for (rack::engine::Light& light : failing.module->lights)
			silent = silent && light.getBrightness() == 0.f;
		check(silent, label + ": outputs at 0 V and lights dark once the performance stopped");
	}
	draw(failing);
	discard(failing);
	discard(healthy);
	figures.failingOrchestras++;
}

} // namespace

void failurePhase() {
	for (const FailingOrchestra& f : failingOrchestras()) {
		watchdog->enter(std::string("failing orchestra: ") + f.name, 300);
		runFailingOrchestra(f, std::string("orchestra \"") + f.name + "\"");
	}
}

} // namespace stress
