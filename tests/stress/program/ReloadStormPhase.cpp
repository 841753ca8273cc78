// The stress run's reload-storm phase: saves faster than the compiles end,
// some of them with headers that do not end; rate changes while refused and
// broken edits sit on disk; an orchestra printing every block into a standard
// output that nobody reads. Whatever comes, the newest version that compiles
// plays, at the engine's rate, and the engine thread never waits.
#include "StressSupport.hpp"

#include <headless/HostApp.hpp>

#include "../../../src/module/OstrelRackModule.hpp"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stress {

namespace {

// A ramp at `rate` Hz on the first output; a header that waits until the
// file at gate exists, where one is given.
std::string rampCsd(int rate, const std::string& gate = "", const std::string& extraLine = "", const std::string& broken = "") {
	return "cvinput bounds(10, 100, 24, 24), channel(\"in\")\ncvoutput bounds(10, 150, 24, 24), channel(\"saw\")\n" + extraLine +
	       "<CsoundSynthesizer>\n<CsInstruments>\nksmps = 16\n0dbfs = 1\n" +
	       (gate.empty() ? "" : "while filevalid:i(\"" + gate + "\") == 0 do\nod\n") + "instr 1\n\tasaw phasor " +
	       std::to_string(rate) + broken + "\n\tchnset asaw, \"saw\"\nendin\n</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
}

// The falling edges of the ramp over `frames` samples: its frequency times the duration.
int rampFalls(OstrelRackModule* m, int64_t frames) {
	int falls = 0;
	float previous = m->outputs[0].getVoltage();
	for (int64_t n = 0; n < frames; n++) {
		step(1);
		const float v = m->outputs[0].getVoltage();
		falls += v < previous - 0.5f;
		previous = v;
	}
	return falls;
}

// Saves the file with a modification time of its own, so that each save is seen as one.
void save(const std::string& text, int serial) {
	folder->useCsd(text);
	struct timespec times[2] = {{0, 0}, {2000000 + serial, 0}};
	utimensat(AT_FDCWD, folder->csdPath.c_str(), times, 0);
}

// Steps and takes up reloads until none runs and nothing waits, at most seconds.
bool settle(OstrelRackModule* m, double seconds) {
	const auto begin = std::chrono::steady_clock::now();
	while (secondsSince(begin) < seconds) {
		m->finishReload();
		if (!m->isReloading() && !m->hasPendingInstance())
			return true;
		step(256);
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	return false;
}

// Twenty saves in quick succession, every fourth one with a header that does
// not end until the storm is over; the last save plays.
void reloadStorm(const std::string& gate) {
	const std::string label = "reload storm";
	const double saved = OstrelRackModule::compileDeadlineSeconds;
	// Short, so that the endless headers hold no reload for long; under a
	// sanitizer on a busy machine a plain compile can take half a second.
	OstrelRackModule::compileDeadlineSeconds = bySanitizer(0.5, 2.0);
	Instance instance = build(rampCsd(100), false);
	OstrelRackModule* m = instance.module;
	start(instance);
	const int saves = 20;
	Capture capture;
	for (int s = 0; s < saves; s++) {
		const bool endless = s % 4 == 1;
		save(rampCsd(100 + 10 * (s + 1), endless ? gate : ""), s);
		m->reload();
		figures.stormReloads++;
		figures.stormEndlessHeaders += endless;
		for (int k = 0; k < 3; k++) {
			m->finishReload();
			step(64);
		}
	}
	const bool settled = settle(m, bySanitizer(20, 60));
	const int falls = rampFalls(m, 44100 / 10);
	const std::string status = m->statusLine();
	writeFile(gate, "");
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	settle(m, 5);
	const int fallsAfter = rampFalls(m, 44100 / 10);
	capture.finish();
	OstrelRackModule::compileDeadlineSeconds = saved;
	const int expected = (100 + 10 * saves) / 10;
	if (!check(settled, label + ": the reload settles") || !check(std::abs(falls - expected) <= 1, label + ": the last save plays") ||
	    !check(std::abs(fallsAfter - expected) <= 1, label + ": the endless headers that end at last never take over") ||
	    !check(status.empty(), label + ": the status line is clear once the last save plays, not \"" + status + "\""))
		figures.stormWrongVersions++;
	discard(instance);
}

// A rate change while a refused edit (a jack more) or a broken one is on
// disk: the version that plays is compiled at the new rate.
void rateChangesDuringRefusedReloads() {
	const std::string label = "rate change during a refused or failed reload";
	const struct {
		const char* name;
		std::string edit;
	} edits[] = {{"refused", rampCsd(300, "", "cvoutput bounds(60, 150, 24, 24), channel(\"more\")\n")}, {"failed", rampCsd(300, "", "", " +")}};
	int serial = 100;
	for (const auto& e : edits) {
		for (float rate : {48000.f, 96000.f}) {
			Instance instance = build(rampCsd(100), false);
			OstrelRackModule* m = instance.module;
			start(instance);
			Capture capture;
			save(e.edit, serial++);
			m->reload();
			settle(m, bySanitizer(10, 30));
			APP->engine->setSampleRate(rate);
			const auto asked = std::chrono::steady_clock::now();
			while (m->running.sampleRate != (double) rate && secondsSince(asked) < bySanitizer(10, 30))
				step(256);
			const int falls = rampFalls(m, (int64_t) rate / 10);
			capture.finish();
			figures.rateChangesDuringRefusedReloads++;
			if (!check(m->running.sampleRate == (double) rate, label + " (" + e.name + "): the module follows the engine's rate") ||
			    !check(std::abs(falls - 10) <= 1, label + " (" + e.name + "): the version that plays plays on"))
				figures.stormWrongVersions++;
			APP->engine->setSampleRate(44100.f);
			discard(instance);
		}
	}
}

// An orchestra printing every block while standard output is a full pipe
// that nobody reads: the engine plays a second of audio regardless.
void printingIntoABlockedOutput() {
	const std::string label = "printing into a blocked standard output";
	Instance instance = build(fixture("stress/printing_every_block.csd"), false);
	start(instance);
	Capture capture;
	ostrelFlushMessages();
	std::fflush(stdout);
	int ends[2];
	if (!check(pipe(ends) == 0, label + ": a pipe")) {
		capture.finish();
		discard(instance);
		return;
	}
	fcntl(ends[1], F_SETFL, O_NONBLOCK);
	const std::string block(4096, 'f');
	while (write(ends[1], block.data(), block.size()) > 0) {
	}
	fcntl(ends[1], F_SETFL, 0);
	const int saved = dup(1);
	dup2(ends[1], 1);
	std::atomic<bool> done{false};
	double longest = 0;
	std::thread engine([&] {
		for (int n = 0; n < 44100; n++) {
			const auto begin = std::chrono::steady_clock::now();
			step(1);
			longest = std::max(longest, secondsSince(begin));
		}
		done.store(true);
	});
	const auto begin = std::chrono::steady_clock::now();
	while (!done.load() && secondsSince(begin) < bySanitizer(20, 60))
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	const bool played = done.load();
	// The output is read again, so that the queue's writer gets its lines out.
	std::thread reader([&] {
		char buffer[65536];
		fcntl(ends[0], F_SETFL, O_NONBLOCK);
		auto quiet = std::chrono::steady_clock::now();
		while (secondsSince(quiet) < 0.3) {
			if (read(ends[0], buffer, sizeof(buffer)) > 0)
				quiet = std::chrono::steady_clock::now();
			else
				std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
	});
	engine.join();
	ostrelFlushMessages();
	std::fflush(stdout);
	reader.join();
	dup2(saved, 1);
	close(saved);
	close(ends[0]);
	close(ends[1]);
	capture.finish();
	figures.blockedOutputSamples += played ? 44100 : 0;
	figures.blockedOutputLongestCall = longest;
	check(played, label + ": the engine played on");
	discard(instance);
}

} // namespace

void reloadStormPhase() {
	watchdog->enter("reload storms", bySanitizer(120, 400));
	const std::string gate = folder->dir + "/storm-gate";
	std::remove(gate.c_str());
	reloadStorm(gate);
	std::remove(gate.c_str());
	rateChangesDuringRefusedReloads();
	printingIntoABlockedOutput();
}

} // namespace stress
