// The stress run's memory phase: modules made, played and removed one after
// another, the engine empty between them, while the heap and the resident
// set are measured. Every lifetime must give back what it took: the figure is
// the growth per lifetime after a warm-up, for four kinds of lifetime (a
// module alone, one with a panel, one whose file is reloaded, one that lives
// through a rate change), each run as a block of its own.
#include "StressSupport.hpp"

#include <headless/HostApp.hpp>

#include "../../../src/module/OstrelRackModule.hpp"
#include "../../../src/OstrelRackWidget.hpp"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#ifdef OSTREL_UNDER_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace stress {

namespace {

struct MemoryUse {
	double heap = 0;
	double resident = 0;
};

// The bytes the program's allocations hold now, and its resident set.
MemoryUse memoryUse() {
	MemoryUse use;
#ifdef OSTREL_UNDER_ASAN
	use.heap = (double) __sanitizer_get_current_allocated_bytes();
#else
	struct mallinfo2 info = mallinfo2();
	use.heap = (double) (info.uordblks + info.hblkhd);
#endif
	std::ifstream statm("/proc/self/statm");
	long pages = 0, residentPages = 0;
	statm >> pages >> residentPages;
	use.resident = (double) residentPages * (double) sysconf(_SC_PAGESIZE);
	return use;
}

// The service thread destroys what the engine thread gave up and forgets
// removed modules at its own pace; a few of its rounds end that work.
void letServiceThreadSettle() {
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

enum class Lifetime { Alone, WithPanel, Reloaded, RateChanged };

// Waits for a reload's compile and takes it up, as the panel's step does.
bool finishReloadWithin(OstrelRackModule* m, double seconds) {
	const auto started = std::chrono::steady_clock::now();
	while (m->isReloading() && secondsSince(started) < seconds) {
		if (m->finishReload())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return false;
}

// Waits for the rate compile the engine asked for and lets it take over.
bool takeOverNewRate(OstrelRackModule* m, double rate, double seconds) {
	const auto started = std::chrono::steady_clock::now();
	while (m->running.sampleRate != rate && secondsSince(started) < seconds) {
		if (!m->hasPendingInstance())
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		step(m->running.ksmps > 0 ? m->running.ksmps : 16);
	}
	return m->running.sampleRate == rate;
}

// One module's life: made, played for a few blocks, then what the kind asks
// for, then removed.
void live(Lifetime kind, const std::string& csd, int index) {
	const std::string label = "memory phase, lifetime " + std::to_string(index);
	Instance instance = buildFromFolder(kind != Lifetime::Alone, false);
	OstrelRackModule* m = instance.module;
	if (!check(m->running.result == 0, label + ": the orchestra compiles")) {
		discard(instance);
		return;
	}
	start(instance);
	step(20 * 32);
	draw(instance);
	if (kind == Lifetime::Reloaded) {
		Capture capture;
		folder->useCsd(csd + "; saved again " + std::to_string(index) + "\n");
		m->reload();
		check(finishReloadWithin(m, bySanitizer(10, 60)), label + ": the reload is taken up");
		step(4 * 32);
		capture.finish();
		draw(instance);
	}
	else if (kind == Lifetime::RateChanged) {
		const float rate = APP->engine->getSampleRate() == 44100.f ? 48000.f : 44100.f;
		Capture capture;
		APP->engine->setSampleRate(rate);
		check(takeOverNewRate(m, rate, bySanitizer(10, 60)), label + ": the new rate takes over");
		capture.finish();
	}
	discard(instance);
}

struct Block {
	const char* name;
	Lifetime kind;
	int share;
};

} // namespace

void memoryPhase() {
	const Block blocks[] = {{"alone", Lifetime::Alone, 4}, {"with a panel", Lifetime::WithPanel, 3},
	                        {"reloaded", Lifetime::Reloaded, 2}, {"rate changed", Lifetime::RateChanged, 1}};
	const int total = options.memoryLifetimes;
	watchdog->enter("memory per module lifetime", bySanitizer(120, 900));
	// The default instrument: knobs, a light, jacks, labels and screws, no opcode library.
	const std::string csd = readFile(std::string(OSTREL_SOURCE_DIR) + "/examples/OstrelRack.csd");
	folder->useCsd(csd);
	for (const Block& block : blocks) {
		const int lifetimes = total * block.share / 10;
		if (lifetimes <= 0)
			continue;
		// The first lifetimes fill the caches that hold for the rest of the
		// process (Csound's, the allocator's, the font's): not counted.
		const int warmUp = std::max(10, lifetimes / 10);
		for (int i = 0; i < warmUp; i++)
			live(block.kind, csd, i);
		folder->useCsd(csd);
		letServiceThreadSettle();
		const MemoryUse before = memoryUse();
		for (int i = 0; i < lifetimes; i++)
			live(block.kind, csd, i);
		folder->useCsd(csd);
		letServiceThreadSettle();
		const MemoryUse after = memoryUse();
		MemoryFigure figure;
		figure.name = block.name;
		figure.lifetimes = lifetimes;
		figure.heapPerLifetime = (after.heap - before.heap) / lifetimes;
		figure.residentPerLifetime = (after.resident - before.resident) / lifetimes;
		figures.memory.push_back(figure);
		std::fprintf(stderr, "stress: memory %-14s %5d lifetimes: heap %+9.0f B, resident %+9.0f B per lifetime\n", block.name, lifetimes,
		             figure.heapPerLifetime, figure.residentPerLifetime);
	}
	APP->engine->setSampleRate(44100.f);
}

} // namespace stress
