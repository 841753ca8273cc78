// The stress run's runaway phase: orchestras whose header loops for ever or
// past the compile deadline, and ones whose init pass or k-time step holds the
// engine thread. Adding a module never takes much longer than the deadline,
// a step that runs away is reported while it runs, and a module removed while
// its late compile still runs leaves nothing behind that the compile touches.
// It comes last in the run: a header that loops for ever keeps its compile
// thread busy until the process ends.
#include "StressSupport.hpp"

#include <headless/HostApp.hpp>

#include "../../../src/module/OstrelRackModule.hpp"
#include "../../../src/OstrelRackWidget.hpp"

#include <algorithm>
#include <sstream>

namespace stress {

namespace {

// How long a looping init pass or k-time step holds the engine thread.
const double HOLD_SECONDS = 3.0;
// What an add or a held step may take beyond its limit: scheduling, and the
// sanitizer build's slower Csound.
const double MARGIN_SECONDS = bySanitizer(1.0, 4.0);

// An orchestra that sends 0.5 to its output once it plays; header is the
// global code before its instruments, instrument1 goes at the head of instr 1.
std::string runawayCsd(const std::string& header, const std::string& instrument1) {
	return "cvoutput bounds(10, 10, 24, 24), channel(\"out\")\n"
	       "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = 16\n0dbfs = 1\n" +
	       header + "instr 1\n" + instrument1 + "\ta1 = 0.5\n\tchnset a1, \"out\"\nendin\n"
	       "</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
}

// i-time code that loops until seconds have passed since it began, while condition holds.
std::string initLoop(double seconds, const std::string& condition = "1 == 1") {
	std::ostringstream s;
	s << "\tiLoopStart rtclock\n\tiLoopNow = iLoopStart\n\twhile " << condition << " && iLoopNow - iLoopStart < " << seconds
	  << " do\n\t\tiLoopNow rtclock\n\tod\n";
	return s.str();
}

// Builds a module whose compile runs past the deadline and checks that adding
// it returned within the deadline and the margin, silent, having said why.
Instance addPastDeadline(const std::string& csd, const std::string& label, double deadline) {
	const auto started = std::chrono::steady_clock::now();
	Instance instance = build(csd, true);
	const double seconds = secondsSince(started);
	figures.longestRunawayAdd = std::max(figures.longestRunawayAdd, seconds);
	if (seconds > deadline + MARGIN_SECONDS) {
		figures.runawaysPastLimit++;
		fail(label + ": adding the module took " + std::to_string(seconds) + " s");
	}
	check(instance.module->running.result != 0, label + ": the module is silent while Csound compiles");
	if (!contains(instance.output, "Csound has not finished compiling")) {
		figures.runawaysUnreported++;
		fail(label + ": the module does not say that its compile ran past the deadline");
	}
	return instance;
}

// Waits, without stepping, until a compile for the module has ended and
// waits for its block boundary, or seconds have passed; true when it did.
// The run steps a fixed number of samples around it, so that its figures
// stay those of its seed.
bool waitForPendingInstance(Instance& instance, double seconds) {
	const auto started = std::chrono::steady_clock::now();
	while (!instance.module->hasPendingInstance()) {
		if (secondsSince(started) >= seconds)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return true;
}

// Headers that never end: the module comes back at the deadline with its
// panel and stays silent; its compile thread is left to it.
void headerForever(const std::string& header, const std::string& label, double deadline) {
	Instance instance = addPastDeadline(runawayCsd(header, ""), label, deadline);
	start(instance);
	step(512);
	check(instance.module->outputs[0].getVoltage() == 0.f, label + ": the output stays at 0 V");
	draw(instance);
	discard(instance);
	figures.runawayHeaders++;
}

// A header that ends a little after the deadline: the module starts playing
// when it does, or, removed before, is gone without the compile touching it.
void lateCompile(bool removeFirst, double deadline) {
	const std::string label = removeFirst ? "late compile, module removed meanwhile" : "late compile";
	const double late = deadline + 1.5;
	Instance instance = addPastDeadline(runawayCsd(initLoop(late), ""), label, deadline);
	start(instance);
	if (removeFirst) {
		discard(instance);
		figures.removedWhileCompiling++;
		// A module next to it goes on playing while that compile ends.
		Instance next = build(runawayCsd("", ""), false);
		start(next);
		Capture capture;
		step(64);
		check(next.module->outputs[0].getVoltage() == 0.5f, label + ": the next module plays");
		// Until well after the abandoned compile ended.
		std::this_thread::sleep_for(std::chrono::duration<double>(late - deadline + 1.0));
		step(256);
		std::string output = capture.finish();
		check(!contains(output, "the compile ended late"), label + ": a compile that ended after its module went starts nothing");
		check(next.module->outputs[0].getVoltage() == 0.5f, label + ": the next module still plays");
		discard(next);
	}
	else {
		Capture capture;
		step(64);
		const bool ended = waitForPendingInstance(instance, late + MARGIN_SECONDS + 1);
		step(64);
		std::string output = capture.finish();
		check(ended && instance.module->running.result == 0 && instance.module->outputs[0].getVoltage() == 0.5f,
		      label + ": the module starts playing when its compile ends");
		check(contains(output, "the compile ended late"), label + ": the module says that its compile ended late");
		draw(instance);
		discard(instance);
	}
	figures.lateCompiles++;
}

// An init pass or a k-time step that holds the engine thread for
// HOLD_SECONDS: reported while it runs, and again when it returns, after
// which the module plays.
void heldStep(const std::string& instrument1, const std::string& label, int64_t* count) {
	Instance instance = build(runawayCsd("", instrument1), false);
	if (!check(instance.module->running.result == 0, label + ": compiles")) {
		discard(instance);
		return;
	}
	start(instance);
	Capture capture;
	double longest = 0;
	for (int block = 0; block < 8; block++) {
		const auto started = std::chrono::steady_clock::now();
		step(16);
		longest = std::max(longest, secondsSince(started));
	}
	// The watch looks at the module every 50 ms.
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	std::string output = capture.finish();
	figures.longestRunawayStep = std::max(figures.longestRunawayStep, longest);
	check(longest >= HOLD_SECONDS, label + ": one step held the engine thread for " + std::to_string(longest) + " s");
	if (longest > HOLD_SECONDS + MARGIN_SECONDS) {
		figures.runawaysPastLimit++;
		fail(label + ": a step held the engine thread for " + std::to_string(longest) + " s");
	}
	if (!contains(output, "has not returned for") || !contains(output, "the performance step returned after")) {
		figures.runawaysUnreported++;
		fail(label + ": the held step is not reported while it runs and when it returns");
	}
	check(instance.module->running.result == 0 && instance.module->outputs[0].getVoltage() == 0.5f, label + ": plays once the step returned");
	discard(instance);
	(*count)++;
}

// An init pass that loops for HOLD_SECONDS at the engine's new rate only:
// it runs in the new instance's first block, on its compile thread, and the
// engine thread plays on at the old rate without waiting until the new
// instance takes over.
void initPassAtNewRate() {
	const std::string label = "init pass looping for 3 s at a new rate";
	APP->engine->setSampleRate(44100.f);
	Instance instance = build(runawayCsd("", initLoop(HOLD_SECONDS, "sr == 96000")), false);
	OstrelRackModule* m = instance.module;
	if (!check(m->running.result == 0, label + ": compiles")) {
		discard(instance);
		return;
	}
	start(instance);
	step(64);
	APP->engine->setSampleRate(96000.f);
	Capture capture;
	const auto asked = std::chrono::steady_clock::now();
	// The engine plays on while the new instance's first block runs: a fixed
	// number of blocks paced to outlast it, then, should the compile still
	// run (a slow machine), a wait without stepping.
	double longest = 0, tookOver = -1;
	for (int block = 0; block < 400; block++) {
		const auto started = std::chrono::steady_clock::now();
		step(16);
		longest = std::max(longest, secondsSince(started));
		if (tookOver < 0 && m->running.sampleRate == 96000.0)
			tookOver = secondsSince(asked);
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	if (tookOver < 0)
		waitForPendingInstance(instance, HOLD_SECONDS + MARGIN_SECONDS + 2);
	step(16);
	if (tookOver < 0)
		tookOver = secondsSince(asked);
	step(64);
	capture.finish();
	check(m->running.sampleRate == 96000.0 && m->running.result == 0 && m->outputs[0].getVoltage() == 0.5f,
	      label + ": the new instance takes over and plays");
	check(tookOver >= HOLD_SECONDS, label + ": the new instance takes over once its init pass ended");
	if (longest > 0.5) {
		figures.runawaysPastLimit++;
		fail(label + ": the engine thread waited " + std::to_string(longest) + " s for a step");
	}
	discard(instance);
	APP->engine->setSampleRate(44100.f);
	figures.runawayInitPasses++;
}

} // namespace

void runawayPhase() {
	// The sanitizer build allows ten times as long for a compile, for large
	// files; these are small, so the run holds them to the normal build's
	// deadline instead of waiting 40 s for each.
	const double savedDeadline = OstrelRackModule::compileDeadlineSeconds;
#ifdef OSTREL_UNDER_ASAN
	OstrelRackModule::compileDeadlineSeconds = 4.0;
#endif
	const double deadline = OstrelRackModule::compileDeadlineSeconds;
	figures.runawayDeadline = deadline;

	watchdog->enter("runaway init passes and steps", 10 * (HOLD_SECONDS + MARGIN_SECONDS));
	heldStep(initLoop(HOLD_SECONDS), "init pass looping for 3 s", &figures.runawayInitPasses);
	std::ostringstream kLoop;
	kLoop << "\tkBlock init 0\n\tkBlock += 1\n\tif kBlock == 3 then\n\t\tkStart rtclock\n\t\tkNow = kStart\n\t\twhile kNow - kStart < "
	      << HOLD_SECONDS << " do\n\t\t\tkNow rtclock\n\t\tod\n\tendif\n";
	heldStep(kLoop.str(), "k-time loop of 3 s in the third block", &figures.runawaySteps);
	initPassAtNewRate();

	watchdog->enter("late compiles", 4 * (deadline + 1.5 + 2 * MARGIN_SECONDS) + 10);
	lateCompile(false, deadline);
	lateCompile(true, deadline);

	watchdog->enter("headers looping for ever", 2 * (deadline + MARGIN_SECONDS) + 10);
	headerForever("while 1 == 1 do\nod\n", "header: while 1 == 1 do od", deadline);
	headerForever("iCount = 0\nloopForEver:\niCount += 1\nigoto loopForEver\n", "header: igoto back for ever", deadline);

	OstrelRackModule::compileDeadlineSeconds = savedDeadline;
}

} // namespace stress
