#include "EngineInternal.hpp"
#include <headless/EngineThreads.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace rack {
namespace engine {

struct EngineWorkers {
	int threadCount = 1;
	headless::ThreadMoves moves = headless::ThreadMoves::NONE;
	/** Threads 1 .. threadCount - 1; thread 0 is whoever calls stepEngine(). */
	std::vector<std::thread> threads;

	// The frame being run. The stepping thread writes these before it opens the frame.
	Module* const* modules = NULL;
	size_t moduleCount = 0;
	Module::ProcessArgs args;
	uint64_t frame = 0;
	std::atomic<size_t> nextModule{0};

	// A frame opens when generation changes and closes when busy (the workers still in it) drops to 0.
	std::atomic<uint64_t> generation{0};
	std::atomic<int> busy{0};
	std::atomic<bool> quitting{false};
	// Threads blocked on a condition variable; waking them needs the mutex.
	std::atomic<int> sleepers{0};
	std::mutex mutex;
	std::condition_variable wake;
	std::condition_variable finished;
};

namespace {

// Frames are short (one sample), so a waiting thread first spins, then sleeps:
// spinning alone would starve the others when there are more threads than cores.
const int SPINS_BEFORE_SLEEP = 2000;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
	_mm_pause();
#else
	std::this_thread::yield();
#endif
}

template <class Ready>
void waitFor(EngineWorkers* w, std::condition_variable& cv, Ready ready) {
	for (int i = 0; i < SPINS_BEFORE_SLEEP; i++) {
		if (ready())
			return;
		relax();
	}
	std::unique_lock<std::mutex> lock(w->mutex);
	w->sleepers++;
	cv.wait(lock, ready);
	w->sleepers--;
}

// Called after the state a waiter tests has changed (sequentially consistent
// stores, so either the waiter sees the change or it is counted in sleepers).
void notify(EngineWorkers* w, std::condition_variable& cv) {
	if (w->sleepers.load() > 0) {
		std::lock_guard<std::mutex> lock(w->mutex);
		cv.notify_all();
	}
}

void processModule(EngineWorkers* w, size_t m) {
	Module* module = w->modules[m];
	if (!module->bypass)
		module->process(w->args);
	stepPorts(module, w->args.sampleTime);
}

void runShare(EngineWorkers* w, int thread) {
	if (w->moves == headless::ThreadMoves::ROTATE) {
		for (size_t m = 0; m < w->moduleCount; m++) {
			if ((int) ((w->frame + m) % (uint64_t) w->threadCount) == thread)
				processModule(w, m);
		}
		return;
	}
	for (;;) {
		size_t m = w->nextModule.fetch_add(1);
		if (m >= w->moduleCount)
			return;
		processModule(w, m);
	}
}

void workerLoop(EngineWorkers* w, int thread) {
	FloatingPointMode mode;
	uint64_t seen = 0;
	for (;;) {
		waitFor(w, w->wake, [&] { return w->generation.load() != seen || w->quitting.load(); });
		if (w->quitting.load())
			return;
		seen = w->generation.load();
		runShare(w, thread);
		if (w->busy.fetch_sub(1) == 1)
			notify(w, w->finished);
	}
}

} // namespace

FloatingPointMode::FloatingPointMode() {
#if defined(__x86_64__) || defined(__i386__)
	saved = _mm_getcsr();
	_MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
	_MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
	_MM_SET_ROUNDING_MODE(_MM_ROUND_NEAREST);
#endif
}

FloatingPointMode::~FloatingPointMode() {
#if defined(__x86_64__) || defined(__i386__)
	_mm_setcsr(saved);
#endif
}

void stepWithWorkers(EngineWorkers* w, Module* const* modules, size_t moduleCount, const Module::ProcessArgs& args,
                     uint64_t frame) {
	w->modules = modules;
	w->moduleCount = moduleCount;
	w->args = args;
	w->frame = frame;
	w->nextModule.store(0);
	w->busy.store(w->threadCount - 1);
	w->generation.fetch_add(1);
	notify(w, w->wake);
	runShare(w, 0);
	waitFor(w, w->finished, [&] { return w->busy.load() == 0; });
}

void deleteWorkers(EngineWorkers* w) {
	if (!w)
		return;
	{
		std::lock_guard<std::mutex> lock(w->mutex);
		w->quitting.store(true);
		w->wake.notify_all();
	}
	for (std::thread& t : w->threads)
		t.join();
	delete w;
}

} // namespace engine
} // namespace rack

namespace headless {

void setEngineThreads(rack::engine::Engine* engine, int threadCount, ThreadMoves moves) {
	rack::engine::Engine::Internal* internal = engine->internal;
	rack::engine::deleteWorkers(internal->workers);
	internal->workers = NULL;
	threadCount = std::max(1, std::min(threadCount, 64));
	if (threadCount == 1 || moves == ThreadMoves::NONE)
		return;
	rack::engine::EngineWorkers* w = new rack::engine::EngineWorkers;
	w->threadCount = threadCount;
	w->moves = moves;
	for (int t = 1; t < threadCount; t++)
		w->threads.emplace_back(rack::engine::workerLoop, w, t);
	internal->workers = w;
}

int getEngineThreadCount(rack::engine::Engine* engine) {
	rack::engine::EngineWorkers* w = engine->internal->workers;
	return w ? w->threadCount : 1;
}

ThreadMoves getEngineThreadMoves(rack::engine::Engine* engine) {
	rack::engine::EngineWorkers* w = engine->internal->workers;
	return w ? w->moves : ThreadMoves::NONE;
}

} // namespace headless
