#include "SharedState.hpp"
#include "MessageQueue.hpp"
#include "../platform/LibraryPin.hpp"
#include "../platform/ThreadSignals.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <thread>
#include <vector>

// How often the service thread looks at the modules.
static const std::chrono::milliseconds SERVICE_PERIOD(50);
#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_SHARED_STATE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREL_SHARED_STATE_ASAN 1
#endif
#endif

// The sanitizer build runs Csound's file reading several times slower (its
// buffer grows by small steps, each one copied): large files that compile in a
// second here need tens of seconds there.
#ifdef OSTREL_SHARED_STATE_ASAN
const double OSTREL_COMPILE_DEADLINE_SECONDS = 40.0;
#else
const double OSTREL_COMPILE_DEADLINE_SECONDS = 4.0;
#endif
const double OSTREL_RUNAWAY_STEP_SECONDS = 2.0;
const double OSTREL_UNLOAD_WAIT_SECONDS = 3.0;

// ---------------------------------------------------------------------------
// The status line

void OstrelStatus::fail(const std::string& text) {
	std::lock_guard<std::mutex> lock(mutex);
	failure = text;
}

void OstrelStatus::play(const std::string& notice) {
	std::lock_guard<std::mutex> lock(mutex);
	failure.clear();
	noticeText = notice;
}

void OstrelStatus::notice(const std::string& text) {
	std::lock_guard<std::mutex> lock(mutex);
	noticeText = text;
}

void OstrelStatus::runaway(const std::string& text) {
	std::lock_guard<std::mutex> lock(mutex);
	runawayText = text;
}

std::string OstrelStatus::text(bool ended, int endResult, const std::string& noteError) const {
	std::lock_guard<std::mutex> lock(mutex);
	if (!failure.empty())
		return failure;
	if (!runawayText.empty())
		return runawayText;
	const std::string error = ostrelShortNoteError(noteError);
	if (ended)
		return "Performance ended: " + ostrelEndOfPerformance(endResult) +
		       (error.empty() ? "" : "; first " + ostrelNoteErrorKind(noteError) + ": " + error);
	if (!error.empty())
		return ostrelNoteErrorLine(noteError);
	return noticeText;
}

bool OstrelStatus::unsaidNoteError(const OstrelPublishedText& published, std::string* raw) {
	std::lock_guard<std::mutex> lock(mutex);
	const uint32_t stamp = published.stamp();
	if (stamp == noteErrorStamp)
		return false;
	noteErrorStamp = stamp;
	// The engine thread publishes the same first error again at every later
	// one, and "" for a new version, whose first error is said again.
	std::string text = published.read();
	if (text == saidNoteError)
		return false;
	saidNoteError = text;
	*raw = text;
	return !text.empty();
}

static bool isPerfError(const std::string& raw) {
	return raw.compare(0, 10, "PERF ERROR") == 0;
}

std::string ostrelNoteErrorKind(const std::string& raw) {
	return isPerfError(raw) ? "performance error" : "init error";
}

std::string ostrelNoteErrorLine(const std::string& raw) {
	const std::string error = ostrelShortNoteError(raw);
	if (error.empty())
		return "";
	return (isPerfError(raw) ? "Performance error: " : "Init error: ") + error;
}

std::string ostrelShortNoteError(const std::string& raw) {
	std::string all;
	for (char c : raw) {
		const char blank = c == '\n' || c == '\t' || c == '\r' ? ' ' : c;
		if (!(blank == ' ' && (all.empty() || all.back() == ' ')))
			all += blank;
	}
	while (!all.empty() && all.back() == ' ')
		all.pop_back();
	if (all.empty())
		return "";
	// "INIT ERROR in instr 1 (opcode chnset.S) line 10: channel already exists ..."
	const size_t colon = all.find(':');
	std::string where = all.substr(0, colon);
	std::string what = colon == std::string::npos ? "" : all.substr(colon + 1);
	if (!what.empty() && what[0] == ' ')
		what.erase(0, 1);
	if (where.compare(0, 14, "INIT ERROR in ") == 0 || where.compare(0, 14, "PERF ERROR in ") == 0)
		where = where.substr(14);
	const size_t opcode = where.find(" (opcode ");
	const size_t closing = opcode == std::string::npos ? std::string::npos : where.find(')', opcode);
	if (closing != std::string::npos)
		where = where.substr(0, opcode) + "," + where.substr(closing + 1);
	return what.empty() ? where : where + ": " + what;
}

void OstrelPublishedText::publish(const char* text, size_t n) {
	n = std::min(n, sizeof(bytes) / sizeof(bytes[0]));
	sequence.fetch_add(1, std::memory_order_acq_rel);
	for (size_t i = 0; i < n; i++)
		bytes[i].store(text[i], std::memory_order_relaxed);
	length.store((uint32_t) n, std::memory_order_relaxed);
	sequence.fetch_add(1, std::memory_order_release);
}

std::string OstrelPublishedText::read() const {
	for (;;) {
		const uint32_t before = sequence.load(std::memory_order_acquire);
		if (before & 1) {
			std::this_thread::yield();
			continue;
		}
		std::string text(length.load(std::memory_order_relaxed), '\0');
		for (size_t i = 0; i < text.size(); i++)
			text[i] = bytes[i].load(std::memory_order_relaxed);
		std::atomic_thread_fence(std::memory_order_acquire);
		if (sequence.load(std::memory_order_relaxed) == before)
			return text;
	}
}

std::string ostrelEndOfPerformance(int result) {
	return result < 0 ? "a performance step failed" : (result & CSOUND_EXITJMP_SUCCESS) ? "the orchestra called exitnow" : "the score ended";
}

// ---------------------------------------------------------------------------
// Instances changing hands

void ostrelOfferInstance(OstrelModuleShared* shared, OstrelInstance* instance) {
	OstrelInstance* waiting = shared->pending.load(std::memory_order_acquire);
	do {
		if (waiting && ostrelIsNewer(*waiting, *instance)) {
			delete instance;
			return;
		}
	} while (!shared->pending.compare_exchange_weak(waiting, instance, std::memory_order_acq_rel, std::memory_order_acquire));
	delete waiting;
}

void ostrelDestroyRetired(OstrelModuleShared* shared) {
	delete shared->retired.exchange(NULL, std::memory_order_acq_rel);
}

// The first error in a note goes to the log as it comes, for the author who
// looks there and for the tools, which read the log.
static void reportNoteError(OstrelModuleShared* shared) {
	std::string raw;
	if (!shared->status.unsaidNoteError(shared->initError, &raw))
		return;
	std::string path;
	{
		std::lock_guard<std::mutex> lock(shared->requestMutex);
		path = shared->request.path;
	}
	warnLine(path + ": Csound's first " + ostrelNoteErrorKind(raw) + ": " + ostrelShortNoteError(raw) +
	         (isPerfError(raw) ? "; that note was aborted" : "; that note did not play"));
}

void ostrelReportEnd(OstrelModuleShared* shared) {
	reportNoteError(shared);
	if (!shared->ended.load(std::memory_order_acquire) || shared->endReported.exchange(true))
		return;
	const int result = shared->endResult.load();
	const std::string raw = shared->initError.read();
	const std::string error = ostrelShortNoteError(raw);
	reportLine(result < 0 || !error.empty() ? rack::logger::WARN_LEVEL : rack::logger::INFO_LEVEL,
	           "Csound's performance ended (result " + std::to_string(result) + "): " + ostrelEndOfPerformance(result) +
	               (error.empty() ? "" : "; first " + ostrelNoteErrorKind(raw) + ": " + error) +
	               "; the CV outputs are at 0 V and the lights dark, the parameters keep their values");
}

// ---------------------------------------------------------------------------
// A new sample rate

// Compiles for the rate the engine asked for, and again while the engine asks
// for another one meanwhile; the result waits in pending for the engine thread.
static void compileForRate(std::shared_ptr<OstrelModuleShared> shared) {
	for (;;) {
		float rate = shared->wantedSampleRate.load();
		OstrelCompileRequest request;
		uint64_t generation;
		{
			std::lock_guard<std::mutex> lock(shared->requestMutex);
			request = shared->request;
			generation = shared->requestGeneration;
		}
		OstrelInstance* instance = ostrelPrepareWarmInstance(request, rate, shared->tickets.fetch_add(1) + 1);
		shared->compiledSampleRate.store(rate);
		if (instance->result != 0 && instance->ksmps > 0) {
			warnLine(request.path + ": at " + formatNumber(rate) + " Hz the performance ended in its first block (result " +
			         std::to_string(instance->result) + "); the module plays on at its former rate");
		}
		else if (instance->result != 0 && !shared->closed.load()) {
			warnLine(request.path + ": the compile at " + formatNumber(rate) + " Hz failed; the module plays on at its former rate");
		}
		bool stale;
		{
			std::lock_guard<std::mutex> lock(shared->requestMutex);
			stale = generation != shared->requestGeneration;
		}
		// A reload replaced the file meanwhile: the service thread compiles
		// the new file again at the rate asked for.
		if (stale)
			shared->compiledSampleRate.store(0.f);
		if (shared->closed.load() || instance->result != 0 || stale) {
			delete instance;
		}
		else {
			shared->status.notice(instance->forcedRateNotice);
			ostrelOfferInstance(shared.get(), instance);
		}
		shared->compiling.store(false);
		if (shared->closed.load() || shared->wantedSampleRate.load() == rate || shared->compiling.exchange(true))
			return;
	}
}

// ---------------------------------------------------------------------------
// The compile threads

namespace {
// The compiles under way in this copy of the plug-in, each on a thread of its
// own: the first compile, reloads and rate changes. A finished one is joined
// by whoever starts the next, or at unload; one that runs past
// OSTREL_UNLOAD_WAIT_SECONDS may never end, and the library is pinned for it
// while that still takes effect, before its unloading has begun.
struct CompileThreads {
	struct Compile {
		std::thread thread;
		std::chrono::steady_clock::time_point started;
		bool finished;
	};
	std::mutex mutex;
	std::condition_variable ended;
	std::vector<Compile> compiles;
	size_t running = 0;
	bool pinned = false;
	bool unloading = false;

	void start(std::function<void()> work) {
		joinFinished();
		std::lock_guard<std::mutex> lock(mutex);
		running++;
		compiles.push_back(Compile{std::thread(), std::chrono::steady_clock::now(), false});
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

	/** Pins the library, once, when a compile has run longer than unloading would wait for it: whether it did
	now. Allocates nothing until then. */
	bool pinForOverdue(std::chrono::steady_clock::time_point now) {
		std::lock_guard<std::mutex> lock(mutex);
		// Once the library is unloading, the loader's lock is held by the
		// thread that waits for this one.
		if (pinned || unloading)
			return false;
		for (const Compile& compile : compiles) {
			if (!compile.finished && now - compile.started > std::chrono::duration<double>(OSTREL_UNLOAD_WAIT_SECONDS)) {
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
};

CompileThreads& compileThreads() {
	return ostrelLastingObject<CompileThreads>();
}
} // namespace

void ostrelStartCompile(std::function<void()> work) {
	compileThreads().start(std::move(work));
}

// ---------------------------------------------------------------------------
// The service thread

// One thread for each loaded copy of the plug-in looks after its modules at a
// steady pace: it destroys the instances the engine thread gave up, starts the
// compiles a rate change asked for, says when a performance ended, watches for
// performance steps that never return, and pins the library for a compile
// that may never end. None of that may happen on the engine thread, which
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
			if (compileThreads().pinForOverdue(std::chrono::steady_clock::now())) {
				lock.unlock();
				warnLine("A compile has run for " + formatNumber(OSTREL_UNLOAD_WAIT_SECONDS) +
				         " s and may never end (an orchestra whose header or an init pass loops for ever): it cannot be "
				         "interrupted, so the plug-in's library stays loaded until the process ends");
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
		ostrelDestroyRetired(shared.get());
		if (shared->closed.load()) {
			// A compile that ended after the module went.
			delete shared->pending.exchange(NULL);
			delete shared->reloaded.exchange(NULL);
			return;
		}
		ostrelReportEnd(shared.get());
		// A module that does not play remembers the rate: its next version
		// compiles at it.
		float wanted = shared->wantedSampleRate.load();
		if (wanted > 0.f && wanted != shared->compiledSampleRate.load() && shared->playing.load() && !shared->compiling.exchange(true))
			ostrelStartCompile([shared] { compileForRate(shared); });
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
		const std::string line = "A compile has not ended " + formatNumber(OSTREL_UNLOAD_WAIT_SECONDS) +
		                         " s after the plug-in began to unload (an orchestra whose header or an init pass loops for ever); ";
		warnLine(line + (compileThreads().isPinned() ? "the plug-in's library stays loaded for it"
		                                              : "it began too late for the plug-in's library to be kept loaded for it"));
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

// ---------------------------------------------------------------------------
// The first compile

namespace {
// The meeting point of the constructing thread and the first compile's worker.
struct FirstCompile {
	std::mutex mutex;
	std::condition_variable done;
	bool finished = false;
	bool abandoned = false;
	OstrelInstance* instance = NULL;
};
} // namespace

// The worker's end: the instance goes to the waiting constructor, or, when it
// gave up waiting, to the engine thread as a late first compile.
static void finishFirstCompile(const std::shared_ptr<FirstCompile>& first, const std::shared_ptr<OstrelModuleShared>& shared,
                               OstrelInstance* instance) {
	std::lock_guard<std::mutex> lock(first->mutex);
	first->finished = true;
	if (!first->abandoned) {
		first->instance = instance;
		first->done.notify_all();
		return;
	}
	if (instance->result == 0 && !shared->closed.load() && shared->playing.load()) {
		// A reload took over meanwhile: the newer version plays on.
		reportLine(rack::logger::INFO_LEVEL, shared->request.path + ": the first compile ended late, after a newer version took over; it is dropped");
		delete instance;
	}
	else if (instance->result == 0 && !shared->closed.load()) {
		reportLine(rack::logger::INFO_LEVEL, shared->request.path + ": the compile ended late; the module starts playing");
		shared->status.play(instance->forcedRateNotice);
		ostrelOfferInstance(shared.get(), instance);
	}
	else {
		delete instance;
	}
}

OstrelInstance* ostrelWaitForFirstCompile(const std::shared_ptr<OstrelModuleShared>& shared, float sampleRate, double deadlineSeconds) {
	const uint64_t ticket = shared->tickets.fetch_add(1) + 1;
	// The worker compiles its own copy: a reload may replace the shared request meanwhile.
	const OstrelCompileRequest request = shared->request;
	if (!std::isfinite(deadlineSeconds))
		return ostrelPrepareInstance(request, sampleRate, ticket);
	// The compile runs on a worker, so that an orchestra whose header or init
	// pass never ends cannot hold the thread adding the module.
	std::shared_ptr<FirstCompile> first = std::make_shared<FirstCompile>();
	ostrelStartCompile([first, shared, request, sampleRate, ticket] {
		finishFirstCompile(first, shared, ostrelPrepareInstance(request, sampleRate, ticket));
	});
	OstrelInstance* instance = NULL;
	{
		std::unique_lock<std::mutex> lock(first->mutex);
		auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(deadlineSeconds);
		first->done.wait_until(lock, deadline, [&] { return first->finished; });
		if (first->finished)
			instance = first->instance;
		else
			first->abandoned = true;
	}
	return instance;
}
