// The threads of this copy of the plug-in: the compile threads, the service
// thread that looks after its modules, and their stop as the plug-in unloads.
#include "SharedState.hpp"
#include "MessageQueue.hpp"
#include "../platform/LibraryPin.hpp"
#include "../platform/ThreadSignals.hpp"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <thread>
#include <vector>

// How often the service thread looks at the modules.
static const std::chrono::milliseconds SERVICE_PERIOD(50);
const double OSTREL_RUNAWAY_STEP_SECONDS = 2.0;
const double OSTREL_UNLOAD_WAIT_SECONDS = 3.0;

// ---------------------------------------------------------------------------
// The compile threads

namespace {
// The compiles under way in this copy of the plug-in, each on a thread of its
// own: the first compile, reloads and rate changes; and the destroys of the
// instances a removed module held, whose Csound may take long to clean up. A
// finished one is joined by whoever starts the next, or at unload; one that
// runs past OSTREL_UNLOAD_WAIT_SECONDS may never end, and the library is
// pinned for it while that still takes effect, before its unloading has begun.
struct CompileThreads {
	struct Compile {
		std::thread thread;
		std::chrono::steady_clock::time_point started;
		bool finished;
		/** Whether it destroys instances rather than compiling. */
		bool destroys;
	};
	std::mutex mutex;
	std::condition_variable ended;
	std::vector<Compile> compiles;
	size_t running = 0;
	bool pinned = false;
	bool unloading = false;

	void start(std::function<void()> work, bool destroys) {
		joinFinished();
		std::lock_guard<std::mutex> lock(mutex);
		running++;
		compiles.push_back(Compile{std::thread(), std::chrono::steady_clock::now(), false, destroys});
		compiles.back().thread = std::thread([this, work]() mutable {
			ostrelBlockBrokenPipeSignal();
			work();
			// What the work holds (the module's shared state) goes before it counts as done.
			work = nullptr;
			std::lock_guard<std::mutex> lock(mutex);
			for (Compile& compile : compiles) {
				if (compile.thread.get_id() == std::this_thread::get_id())
					compile.finished = true;
			}
			running--;
			ended.notify_all();
		});
	}

	/** Joins the threads whose work is done (each returns within a few instructions). */
	void joinFinished() {
		std::vector<std::thread> done;
		{
			std::lock_guard<std::mutex> lock(mutex);
			for (size_t i = 0; i < compiles.size();) {
				if (compiles[i].finished) {
					done.push_back(std::move(compiles[i].thread));
					compiles.erase(compiles.begin() + (long) i);
				}
				else {
					i++;
				}
			}
		}
		for (std::thread& thread : done)
			thread.join();
	}

	/** Pins the library, once, when a compile or a destroy has run longer than unloading would wait for it:
	whether it did now, with *destroys set for a destroy. Allocates nothing until then. */
	bool pinForOverdue(std::chrono::steady_clock::time_point now, bool* destroys) {
		std::lock_guard<std::mutex> lock(mutex);
		// Once the library is unloading, the loader's lock is held by the
		// thread that waits for this one.
		if (pinned || unloading)
			return false;
		for (const Compile& compile : compiles) {
			if (!compile.finished && now - compile.started > std::chrono::duration<double>(OSTREL_UNLOAD_WAIT_SECONDS)) {
				*destroys = compile.destroys;
				pinned = true;
				keepPluginLoaded();
				return true;
			}
		}
		return false;
	}

	/** Waits at most `seconds` for every compile to end, and joins those that did: whether all did. */
	bool joinAll(double seconds) {
		bool all;
		{
			std::unique_lock<std::mutex> lock(mutex);
			all = ended.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return running == 0; });
		}
		joinFinished();
		if (all) {
			std::lock_guard<std::mutex> lock(mutex);
			std::vector<Compile>().swap(compiles);
		}
		return all;
	}

	void beginUnloading() {
		std::lock_guard<std::mutex> lock(mutex);
		unloading = true;
	}

	/** Pins the library now, for a compile that did not end before the host unloads it. */
	void pinBeforeUnloading() {
		std::lock_guard<std::mutex> lock(mutex);
		if (!pinned) {
			pinned = true;
			keepPluginLoaded();
		}
	}

	bool isPinned() {
		std::lock_guard<std::mutex> lock(mutex);
		return pinned;
	}

	/** The compiles, or the destroys, that have not ended. */
	size_t unfinished(bool destroys) {
		std::lock_guard<std::mutex> lock(mutex);
		return (size_t) std::count_if(compiles.begin(), compiles.end(),
		                              [&](const Compile& compile) { return !compile.finished && compile.destroys == destroys; });
	}
};

CompileThreads& compileThreads() {
	return ostrelLastingObject<CompileThreads>();
}
} // namespace

void ostrelStartCompile(std::function<void()> work) {
	compileThreads().start(std::move(work), false);
}

void ostrelDestroyElsewhere(std::vector<OstrelInstance*> instances) {
	if (std::count(instances.begin(), instances.end(), (OstrelInstance*) NULL) == (long) instances.size())
		return;
	compileThreads().start([instances] {
		for (OstrelInstance* instance : instances) {
			// Csound first, while all it reports into still stands, as a module's own release does.
			if (instance)
				instance->csound.reset();
			delete instance;
		}
		// Csound's last words, as the module's destructor writes them out.
		ostrelFlushMessages();
	}, true);
}

// ---------------------------------------------------------------------------
// The service thread

// One thread for each loaded copy of the plug-in looks after its modules at a
// steady pace: it hands the instances the engine thread gave up to threads
// that destroy them, starts the compiles a rate change asked for, says when a
// performance ended, watches for performance steps that never return, and
// pins the library for a compile or a destroy that may never end. None of that may happen on the engine thread, which
// allocates nothing, locks nothing and never waits. It stops as the library is
// unloaded, and starts again if a module is added after that.
struct ServiceThread {
	/** Starting and stopping take turns, so that a thread started again never meets the stop meant for the one
	before it. */
	std::mutex lifecycle;
	std::mutex mutex;
	std::condition_variable wake;
	bool stopping = false;
	std::vector<std::shared_ptr<OstrelModuleShared>> modules;
	std::thread thread;

	static ServiceThread& get() { return ostrelLastingObject<ServiceThread>(); }

	void add(const std::shared_ptr<OstrelModuleShared>& shared) {
		start();
		std::lock_guard<std::mutex> lock(mutex);
		modules.push_back(shared);
	}

	void start() {
		std::lock_guard<std::mutex> turn(lifecycle);
		if (thread.joinable())
			return;
		{
			std::lock_guard<std::mutex> lock(mutex);
			stopping = false;
		}
		thread = std::thread(&ServiceThread::run, this);
	}

	void stop() {
		std::lock_guard<std::mutex> turn(lifecycle);
		if (!thread.joinable())
			return;
		{
			std::lock_guard<std::mutex> lock(mutex);
			stopping = true;
		}
		wake.notify_all();
		thread.join();
	}

	// In its steady state a round allocates nothing, so that a running
	// engine's process stays free of allocations whatever thread counts them.
	void run() {
		ostrelBlockBrokenPipeSignal();
		std::unique_lock<std::mutex> lock(mutex);
		while (!wake.wait_for(lock, SERVICE_PERIOD, [this] { return stopping; })) {
			for (size_t i = 0; i < modules.size();) {
				look(modules[i]);
				if (modules[i]->closed.load() && modules[i].use_count() == 1)
					modules.erase(modules.begin() + (long) i);
				else
					i++;
			}
			bool destroys = false;
			if (compileThreads().pinForOverdue(std::chrono::steady_clock::now(), &destroys)) {
				lock.unlock();
				warnLine((destroys ? "Csound's cleanup of a removed module has run for " + formatNumber(OSTREL_UNLOAD_WAIT_SECONDS) +
				                         " s and may never end (an opcode that waits as Csound closes it)"
				                   : "A compile has run for " + formatNumber(OSTREL_UNLOAD_WAIT_SECONDS) +
				                         " s and may never end (an orchestra whose header or an init pass loops for ever)") +
				         ": it cannot be interrupted, so the plug-in's library stays loaded until the process ends");
				lock.lock();
			}
		}
	}

	/** With the thread stopped and the compiles ended: destroys what the modules that went left behind, and
	lets go of their shared state, as a round would. Gives the list's memory back once it is empty. */
	void sweep() {
		std::lock_guard<std::mutex> lock(mutex);
		for (size_t i = 0; i < modules.size();) {
			ostrelDestroyRetired(modules[i].get());
			if (modules[i]->closed.load()) {
				delete modules[i]->pending.exchange(NULL);
				delete modules[i]->reloaded.exchange(NULL);
			}
			if (modules[i]->closed.load() && modules[i].use_count() == 1)
				modules.erase(modules.begin() + (long) i);
			else
				i++;
		}
		if (modules.empty())
			std::vector<std::shared_ptr<OstrelModuleShared>>().swap(modules);
	}

	void look(const std::shared_ptr<OstrelModuleShared>& shared) {
		// On threads of their own: a Csound whose cleanup takes long (an
		// opcode's library that waits as it closes) must not hold this thread,
		// which serves every module.
		if (OstrelInstance* retired = shared->retired.exchange(NULL, std::memory_order_acq_rel))
			ostrelDestroyElsewhere({retired});
		if (shared->closed.load()) {
			// A compile that ended after the module went.
			OstrelInstance* pending = shared->pending.exchange(NULL);
			OstrelInstance* reloaded = shared->reloaded.exchange(NULL);
			if (pending || reloaded)
				ostrelDestroyElsewhere({pending, reloaded});
			return;
		}
		ostrelReportEnd(shared.get());
		ostrelFollowRate(shared);
		watchSteps(shared.get());
	}

	void watchSteps(OstrelModuleShared* shared) {
		uint64_t clock = shared->stepClock.load(std::memory_order_relaxed);
		auto now = std::chrono::steady_clock::now();
		if (clock != shared->watchedClock || !(clock & 1)) {
			if (shared->runawayReported && clock != shared->watchedClock) {
				double seconds = std::chrono::duration<double>(now - shared->watchedSince).count();
				warnLine(shared->request.path + ": the performance step returned after " + formatNumber(seconds) + " s");
				shared->status.runaway("");
				shared->runawayReported = false;
			}
			shared->watchedClock = clock;
			shared->watchedSince = now;
			return;
		}
		double seconds = std::chrono::duration<double>(now - shared->watchedSince).count();
		if (!shared->runawayReported && seconds >= OSTREL_RUNAWAY_STEP_SECONDS) {
			shared->runawayReported = true;
			shared->status.runaway("Csound's step has not returned for " + formatNumber(OSTREL_RUNAWAY_STEP_SECONDS) +
			                       " s: an instrument loops for ever; save the patch, mend the orchestra and restart the host");
			warnLine(shared->request.path + ": Csound's performance step " + std::to_string(clock / 2 + 1) + " has not returned for " +
			         formatNumber(OSTREL_RUNAWAY_STEP_SECONDS) + " s: an instrument loops for ever at init or k-time. The engine thread is held inside "
			         "Csound, which cannot be interrupted safely; save the patch, mend the orchestra and restart the host");
		}
	}
};


void ostrelServeModule(const std::shared_ptr<OstrelModuleShared>& shared) {
	OstrelMessageQueue::get().startWriter();
	ServiceThread::get().add(shared);
}

// ---------------------------------------------------------------------------
// Unloading

// The service thread stops first, so that it starts no compile; the compiles
// still under way get OSTREL_UNLOAD_WAIT_SECONDS to end; the service thread's
// last work is done for the modules that went; and the message writer stops
// last, draining the queue, so that nothing said before is lost. A compile
// that has not ended by then cannot be interrupted, and the library is kept
// loaded for it. Before the host unloads the library (Rack 2's destroy())
// that pin takes effect at once. Once the loader unloads it (a static
// object's destructor, at dlclose() and at the process's exit, with Rack v1
// and the stand-in host) it no longer does, so the service thread pinned it
// already, when the compile ran that long: a pinned library is not unloaded,
// and this runs at the process's exit instead. Only a compile that began less
// than that before such an unloading is left to run in a library about to be
// unmapped.
void ostrelStopThreads(bool beforeUnloading) {
	if (!beforeUnloading)
		compileThreads().beginUnloading();
	ServiceThread& service = ServiceThread::get();
	service.stop();
	const bool ended = compileThreads().joinAll(OSTREL_UNLOAD_WAIT_SECONDS);
	service.sweep();
	if (!ended) {
		if (beforeUnloading)
			compileThreads().pinBeforeUnloading();
		const std::string after = " not ended " + formatNumber(OSTREL_UNLOAD_WAIT_SECONDS) + " s after the plug-in began to unload ";
		const std::string kept = compileThreads().isPinned() ? "the plug-in's library stays loaded for it"
		                                                     : "it began too late for the plug-in's library to be kept loaded for it";
		if (compileThreads().unfinished(false) > 0)
			warnLine("A compile has" + after + "(an orchestra whose header or an init pass loops for ever); " + kept);
		if (compileThreads().unfinished(true) > 0)
			warnLine("Csound's cleanup of a removed module has" + after + "(an opcode that waits as Csound closes it); it is left to run, and " + kept);
	}
	OstrelMessageQueue::get().stopWriter();
}

namespace {
// Its constructor makes the objects the threads use first, so that they
// outlive it; its destructor stops the threads as the loader unloads the
// library, where the platform lets it wait for them (LibraryPin.hpp).
struct ThreadsOfThisCopy {
	ThreadsOfThisCopy() {
		OstrelMessageQueue::get();
		ServiceThread::get();
		compileThreads();
	}
	~ThreadsOfThisCopy() {
		if (ostrelUnloadingMayWaitForThreads())
			ostrelStopThreads(false);
	}
} threadsOfThisCopy;
} // namespace
