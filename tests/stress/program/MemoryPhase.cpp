// The stress run's memory phase: modules made, played and removed one after
// another, the engine empty between them, while the heap and the resident
// set are measured. Every lifetime must give back what it took: the figure is
// the growth per lifetime after a warm-up, for four kinds of lifetime (a
// module alone, one with a panel, one whose file is reloaded, one that lives
// through a rate change), each run as a block of its own.
#include "StressSupport.hpp"

#include <headless/HostApp.hpp>

#include "../../../src/module/MessageQueue.hpp"
#include "../../../src/module/OstrelRackModule.hpp"
#include "../../../src/OstrelRackWidget.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#ifdef OSTREL_UNDER_ASAN
// The sanitizer's allocator keeps its own count; GCC ships no header declaring it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace stress {

namespace {

struct MemoryUse {
	double heap = 0;
	double resident = 0;
};

// The resident part of the process's message queue. Its room is fixed (about
// 4 MiB, made once), but each message touches a little more of it until the
// writers have gone round it once; that is no growth of a module's, so the
// resident set is measured without it.
double messageQueueResident() {
	const OstrelMessageQueue& queue = OstrelMessageQueue::get();
	const uintptr_t page = (uintptr_t) sysconf(_SC_PAGESIZE);
	const uintptr_t first = (uintptr_t) &queue & ~(page - 1);
	const uintptr_t end = ((uintptr_t) &queue + sizeof(queue) + page - 1) & ~(page - 1);
	std::vector<unsigned char> pages((end - first) / page);
	if (mincore((void*) first, end - first, pages.data()) != 0)
		return 0;
	double resident = 0;
	for (unsigned char p : pages)
		resident += (p & 1) ? (double) page : 0.0;
	return resident;
}

// The bytes the program's allocations hold now, and its resident set.
MemoryUse memoryUse() {
	MemoryUse use;
#ifdef OSTREL_UNDER_ASAN
	use.heap = (double) __sanitizer_get_current_allocated_bytes();
#else
	// The allocator keeps the free memory of each of its arenas, and a thread
	// may be given a new arena at any time: given back first, so that the
	// resident set counts what is in use.
	malloc_trim(0);
	struct mallinfo2 info = mallinfo2();
	use.heap = (double) (info.uordblks + info.hblkhd);
#endif
	std::ifstream statm("/proc/self/statm");
	long pages = 0, residentPages = 0;
	statm >> pages >> residentPages;
	use.resident = (double) residentPages * (double) sysconf(_SC_PAGESIZE) - messageQueueResident();
	return use;
}

// The service thread destroys what the engine thread gave up and forgets
// removed modules at its own pace; a few of its rounds end that work.
void letServiceThreadSettle() {
	std::this_thread::sleep_for(std::chrono::milliseconds(120));
}

enum class Lifetime { Alone, WithPanel, Reloaded, RateChanged };

// Steps the panel, which takes a finished reload up and rebuilds itself, until
// the reload's compile has ended.
bool finishReloadWithin(Instance& instance, double seconds) {
	const auto started = std::chrono::steady_clock::now();
	while (instance.module->isReloading() && secondsSince(started) < seconds) {
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
		instance.panel->step();
	}
	return !instance.module->isReloading();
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
	Instance instance = buildFromFolder(kind != Lifetime::Alone);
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
		check(finishReloadWithin(instance, bySanitizer(10, 60)), label + ": the reload is taken up");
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

// The default instrument's panel (knobs, a light, jacks, labels and screws)
// over an orchestra that uses every one of its channels. The default
// instrument's own oscillator builds its wave tables in every new Csound,
// which would take most of the phase's time.
std::string memoryCsd() {
	const std::string example = readFile(std::string(OSTREL_SOURCE_DIR) + "/OstrelRack.csd");
	return example.substr(0, example.find("<CsoundSynthesizer>")) +
	       "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = 32\n0dbfs = 1\n"
	       "instr 1\n\tavoct chnget \"voct\"\n\tktune chnget \"tune\"\n\tklevel chnget \"level\"\n"
	       "\tchnset avoct * klevel + ktune, \"out\"\n\tchnset klevel, \"level_lamp\"\nendin\n"
	       "</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
}

struct Block {
	const char* name;
	Lifetime kind;
	/** Its lifetimes, per thousand of the phase's. */
	int share;
};

// Lifetimes made before a block is measured: the first ones fill what is kept
// for the rest of the process (Csound's tables, the allocator's free lists and
// thread caches, the panel's font and artwork).
const int WARM_UP_LIFETIMES = 10;

// A lifetime's measured block, its figure kept for the report.
MemoryFigure measureBlock(const Block& block, int lifetimes, const std::string& csd, MemoryUse* growth) {
	const auto started = std::chrono::steady_clock::now();
	for (int i = 0; i < WARM_UP_LIFETIMES; i++)
		live(block.kind, csd, i);
	folder->useCsd(csd);
	letServiceThreadSettle();
	const MemoryUse before = memoryUse();
	for (int i = 0; i < lifetimes; i++)
		live(block.kind, csd, i);
	folder->useCsd(csd);
	letServiceThreadSettle();
	const MemoryUse after = memoryUse();
	growth->heap += after.heap - before.heap;
	growth->resident += after.resident - before.resident;
	MemoryFigure figure;
	figure.name = block.name;
	figure.lifetimes = lifetimes;
	figure.heapPerLifetime = (after.heap - before.heap) / lifetimes;
	figure.residentPerLifetime = (after.resident - before.resident) / lifetimes;
	figure.seconds = secondsSince(started);
	return figure;
}

} // namespace

void memoryPhase() {
	// Rate changes wait for the service thread's round and a compile: the
	// slowest lifetimes, so the fewest.
	const Block blocks[] = {{"alone", Lifetime::Alone, 500}, {"with a panel", Lifetime::WithPanel, 300},
	                        {"reloaded", Lifetime::Reloaded, 170}, {"rate changed", Lifetime::RateChanged, 30}};
	watchdog->enter("memory per module lifetime", bySanitizer(120, 900));
	const std::string csd = memoryCsd();
	folder->useCsd(csd);
	MemoryUse growth;
	MemoryFigure all;
	all.name = "all";
	for (const Block& block : blocks) {
		const int lifetimes = options.memoryLifetimes * block.share / 1000;
		if (lifetimes <= 0)
			continue;
		MemoryFigure figure = measureBlock(block, lifetimes, csd, &growth);
		figures.memory.push_back(figure);
		all.lifetimes += lifetimes;
		all.seconds += figure.seconds;
	}
	APP->engine->setSampleRate(44100.f);
	if (all.lifetimes == 0)
		return;
	all.heapPerLifetime = growth.heap / all.lifetimes;
	all.residentPerLifetime = growth.resident / all.lifetimes;
	figures.memory.insert(figures.memory.begin(), all);
	// A panel's font read into the drawing context again for every module
	// added kept 15 kB of heap and 60 to 75 kB resident per lifetime.
	check(all.heapPerLifetime < MEMORY_HEAP_LIMIT, "memory phase: each module lifetime keeps " + std::to_string((int) all.heapPerLifetime) +
	                                                  " bytes of heap");
#ifndef OSTREL_UNDER_ASAN
	check(all.residentPerLifetime < MEMORY_RESIDENT_LIMIT,
	      "memory phase: each module lifetime keeps " + std::to_string((int) all.residentPerLifetime) + " bytes resident");
#endif
}

} // namespace stress
