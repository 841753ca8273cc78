// Spreading the engine's process() calls over several threads, as the real
// host's engine does with its worker threads: there a module may be processed
// by one thread for a sample and by another for the next. The stand-in's
// default is one thread, the one calling headless::stepEngine().
#pragma once
#include <rack.hpp>

namespace headless {

/** How stepEngine() hands the modules to its threads, sample by sample. */
enum class ThreadMoves {
	/** Every process() call on the thread calling stepEngine(). */
	NONE,
	/** At frame f, module m is processed by thread (f + m) % threadCount, so that two
	consecutive samples of a module never run on the same thread. Thread 0 is the caller. */
	ROTATE,
	/** At every frame the threads take modules from a shared counter until none is left, as
	the real host's workers do: which thread processes a module is up to the scheduler. */
	SHARED,
};

/** Makes stepEngine() call process() from threadCount threads: the caller of stepEngine()
and threadCount - 1 workers that this call starts (and stops, when called again with other
values). Every frame is finished by all threads before the next one begins, so a module is
never processed twice at once; different modules may be processed at the same time.
threadCount 1 or moves NONE go back to the single calling thread. The engine owns the
workers; they end with it. Call between steps, from the thread that steps the engine.
threadCount is limited to 1..64. */
void setEngineThreads(rack::engine::Engine* engine, int threadCount, ThreadMoves moves);

/** The number of threads stepEngine() uses: 1 unless setEngineThreads() chose more. */
int getEngineThreadCount(rack::engine::Engine* engine);

/** The current way of handing out modules. */
ThreadMoves getEngineThreadMoves(rack::engine::Engine* engine);

} // namespace headless
