// The state a module shares with the threads that serve it (its compiles and
// the process-wide service thread), and what those threads do with it: the
// compile for a new sample rate, the first compile's wait, the status line,
// the end of a performance and the watch on runaway steps. None of it runs on
// the engine thread, which only reads and exchanges the atomics here.
#pragma once
#include "Instance.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

/** The limit, in seconds, on how long adding a module waits for its compile. */
extern const double OSTREL_COMPILE_DEADLINE_SECONDS;
/** How long, in seconds, a performance step may run before it is reported as runaway. */
extern const double OSTREL_RUNAWAY_STEP_SECONDS;

/** The facts the panel's status line is made of; text() is the one place that words them. Any thread. */
struct OstrelStatus {
	/** A failure (a compile, a reload), shown until a version plays again. */
	void fail(const std::string& text);
	/** A version plays: the failure goes and the notice (a forced rate, say; "" for none) is shown. */
	void play(const std::string& notice);
	/** Only the notice changes. */
	void notice(const std::string& text);
	/** The status line: the failure, else the end of the performance when `ended`, else the notice; "" while
	everything is well. */
	std::string text(bool ended, int endResult) const;

private:
	mutable std::mutex mutex;
	std::string failure;
	std::string noticeText;
};

/** How a performance that ended with Csound's `result` ended, as the log and the status line both say it:
"the score ended", "the orchestra called exitnow" or "a performance step failed". */
std::string ostrelEndOfPerformance(int result);

/** The state the module shares with the threads that serve it; it outlives the module while one of them still
holds it. */
struct OstrelModuleShared {
	/** The file and records a compile needs; replaced by a successful reload, under requestMutex. */
	OstrelCompileRequest request;

	/** A compiled instance waiting for the engine thread, which takes it at a block boundary. */
	std::atomic<OstrelInstance*> pending{NULL};
	/** The instance the engine thread gave up in exchange, waiting to be destroyed off that thread. */
	std::atomic<OstrelInstance*> retired{NULL};

	/** The rate the engine asked for last (0: none yet) and the one the latest compile was for. */
	std::atomic<float> wantedSampleRate{0.f};
	std::atomic<float> compiledSampleRate{0.f};
	/** Set while a compile thread works for the module. */
	std::atomic<bool> compiling{false};
	/** Set while the module waits for a compile that ran past its deadline. */
	std::atomic<bool> awaitingLateCompile{false};

	/** Twice the number of steps begun, plus one while a step runs: odd inside a step. Written by the engine thread only. */
	std::atomic<uint64_t> stepClock{0};
	/** Set when the performance ends, with Csound's result; the line saying so is printed once. */
	std::atomic<bool> ended{false};
	std::atomic<int> endResult{0};
	std::atomic<bool> endReported{false};

	/** Guards request, which a reload replaces while rate compiles copy it, and requestGeneration,
	counted up by each replacement so that a rate compile of an older file is dropped. */
	std::mutex requestMutex;
	uint64_t requestGeneration = 0;
	/** The outcome of a reload's compile, for the interface thread; and whether one runs. */
	std::atomic<OstrelInstance*> reloaded{NULL};
	std::atomic<bool> reloading{false};
	/** What the panel's status line says. */
	OstrelStatus status;

	/** Set when the module is gone; the threads then only destroy what they hold. */
	std::atomic<bool> closed{false};

	// Kept by the service thread alone.
	uint64_t watchedClock = 0;
	std::chrono::steady_clock::time_point watchedSince;
	bool runawayReported = false;
};

/** Hands a compiled instance to the engine thread; one it had not taken yet is destroyed instead. Any thread but
the engine's. */
void ostrelOfferInstance(OstrelModuleShared* shared, OstrelInstance* instance);
/** Destroys the instance the engine thread gave up, if any. Any thread but the engine's. */
void ostrelDestroyRetired(OstrelModuleShared* shared);
/** Says, once, that the performance ended, when it has. Any thread but the engine's. */
void ostrelReportEnd(OstrelModuleShared* shared);

/** Adds the module's shared state to the process-wide service thread, which destroys what the engine thread gave
up, starts the compiles a rate change asks for, says when a performance ended and watches for runaway steps.
The thread is one for every copy of the plug-in the host loaded. Constructing thread. */
void ostrelServeModule(const std::shared_ptr<OstrelModuleShared>& shared);

/** Compiles the request on a worker and waits for it at most `deadlineSeconds`: the instance, or NULL when the
compile ran past the deadline. The worker is then left to it, and a compile that ends late is offered to the
engine thread with the status line cleared. Infinity compiles on this thread and waits as long as Csound takes.
Constructing thread; transfers ownership. */
OstrelInstance* ostrelWaitForFirstCompile(const std::shared_ptr<OstrelModuleShared>& shared, float sampleRate, double deadlineSeconds);
