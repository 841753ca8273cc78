// The state a module shares with the threads that serve it (its compiles and
// the service thread of this copy of the plug-in), and what those threads do with it: the
// compile for a new sample rate, the first compile's wait, the status line,
// the end of a performance and the watch on runaway steps. None of it runs on
// the engine thread, which only reads and exchanges the atomics here. Its code
// is in a file for each job:
//   SharedState.cpp    the published text and the instances changing hands (any thread)
//   StatusLine.cpp     the status line's wording, and the log's lines of a note's error and of the end
//   Compiles.cpp       the first compile and its wait, the compile for a new rate (compile threads)
//   ServiceThread.cpp  the compile threads, the service thread, and their stop as the plug-in unloads
#pragma once
#include "Instance.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/** The limit, in seconds, on how long adding a module waits for its compile. */
extern const double OSTREL_COMPILE_DEADLINE_SECONDS;
/** How long, in seconds, a performance step may run before it is reported as runaway. */
extern const double OSTREL_RUNAWAY_STEP_SECONDS;
/** How long, in seconds, unloading the plug-in waits for the compiles still under way; a compile that runs longer
may never end, and the library is kept loaded for it. */
extern const double OSTREL_UNLOAD_WAIT_SECONDS;

/** A short text that one thread publishes and any thread reads, without a lock or an allocation on the
writer's side: a sequence lock over atomic bytes. For the engine thread to say what it saw. */
struct OstrelPublishedText {
	/** Replaces the text (cut to its capacity). One writer at a time. */
	void publish(const char* text, size_t length);
	/** The text; retries while a write is under way. Any thread. */
	std::string read() const;
	/** Changes with every write: a reader that finds the stamp it saw before finds the text it read then. Any
	thread. */
	uint32_t stamp() const { return sequence.load(std::memory_order_acquire); }

private:
	std::atomic<uint32_t> sequence{0};
	std::atomic<uint32_t> length{0};
	std::atomic<char> bytes[256];
};

/** The facts the panel's status line is made of; text() is the one place that words them. Any thread. */
struct OstrelStatus {
	/** A failure (a compile, a reload), shown until a version plays again. */
	void fail(const std::string& text);
	/** A version plays: the failure goes and the notice (a forced rate, say; "" for none) is shown. */
	void play(const std::string& notice);
	/** Only the notice changes. */
	void notice(const std::string& text);
	/** A performance step that does not return, said while it lasts; "" when it returned. */
	void runaway(const std::string& text);
	/** The compile for the engine's new rate `rate` (in Hz) failed, `why` being Csound's first error: the version
	before plays on at its own rate. Said until a version plays (play(), or rateFailed(0, "") after a rate compile
	that worked). */
	void rateFailed(float rate, const std::string& why);
	/** The status line: the failure, else a runaway step, else the end of the performance when `ended`, else
	the first error in a note (Csound's raw init or performance error, "" for none), else a failed rate compile,
	naming `playingRate`, the rate of the version that plays, else the notice; "" while everything is well. */
	std::string text(bool ended, int endResult, const std::string& noteError, double playingRate) const;
	/** The first error in a note that `published` holds (Csound's raw message), in *raw, when the log has not
	said it yet, which it then counts as said; false otherwise. Allocates nothing while `published` keeps its
	stamp. Not on the engine thread. */
	bool unsaidNoteError(const OstrelPublishedText& published, std::string* raw);

private:
	mutable std::mutex mutex;
	std::string failure;
	std::string runawayText;
	std::string noticeText;
	/** The rate whose compile failed (0: none did) and why. */
	float failedRate = 0.f;
	std::string rateFailure;
	/** The stamp of the published error in a note last looked at, and the error the log said last. */
	uint32_t noteErrorStamp = 0;
	std::string saidNoteError;
};

/** Csound's raw "INIT ERROR in instr 1 (opcode chnset.S) line 10: " message, or "PERF ERROR in ...", and its
detail in a short form: "instr 1, line 10: channel already exists with incompatible type"; "" for "". */
std::string ostrelShortNoteError(const std::string& raw);
/** What a raw error in a note is, as the module's lines name it: "performance error" for Csound's PERF ERROR,
else "init error". */
std::string ostrelNoteErrorKind(const std::string& raw);
/** The status line of a raw error in a note while the orchestra plays: "Init error: instr 1, line 10: ..." or
"Performance error: instr 1, line 9: chnget.k: not initialised"; "" for "". */
std::string ostrelNoteErrorLine(const std::string& raw);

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
	/** Whether the running instance plays (its result is 0). Written by the engine thread (and the constructor
	before the module runs); a new rate is compiled for a module that plays only, and remembered otherwise. */
	std::atomic<bool> playing{false};
	/** The rate, in Hz, Csound runs at in the instance that plays (0 before one compiled), for the status line.
	Written by the engine thread as an instance takes over (and the constructor before the module runs). */
	std::atomic<double> playingSampleRate{0.0};
	/** The versions of the file started so far (the first compile is 1, each reload one more), and the compiles
	started, which order the instances of one version. */
	std::atomic<uint64_t> versions{0};
	std::atomic<uint64_t> tickets{0};
	/** The version of the newest reload started; a reload compile of an older one is dropped when it ends. */
	std::atomic<uint64_t> newestReload{0};
	/** The first error in a note (an init or a performance error) of the version that plays, as Csound reported
	it. Written by the engine thread. */
	OstrelPublishedText initError;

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

/** Hands a compiled instance to the engine thread; of it and the one the engine thread has not taken yet, the
older one is destroyed. Any thread but the engine's. */
void ostrelOfferInstance(OstrelModuleShared* shared, OstrelInstance* instance);
/** Destroys the instance the engine thread gave up, if any. Any thread but the engine's. */
void ostrelDestroyRetired(OstrelModuleShared* shared);
/** Says in the log the first error in a note of the version that plays, once, as it comes; and, once, that the
performance ended, when it has. Any thread but the engine's. */
void ostrelReportEnd(OstrelModuleShared* shared);

/** Adds the module's shared state to the service thread, which has what the engine thread gave up destroyed
(ostrelDestroyElsewhere()), starts
the compiles a rate change asks for, says when a performance ended and watches for runaway steps; starts it, and
the message writer, unless they run. Both are one per loaded copy of the plug-in, and stop as it is unloaded.
Constructing thread. */
void ostrelServeModule(const std::shared_ptr<OstrelModuleShared>& shared);

/** Starts the compile for the rate the engine asked for last, when it is not the one compiled for, the module
plays and no compile for it runs yet. Service thread. */
void ostrelFollowRate(const std::shared_ptr<OstrelModuleShared>& shared);

/** Runs a compile's work on a thread of its own (SIGPIPE blocked), which unloading the plug-in waits for. Any
thread but the engine's. */
void ostrelStartCompile(std::function<void()> work);

/** Destroys the instances (NULL entries skipped) and the Csound each holds on a thread of its own, which unloading
the plug-in waits for as it does for a compile: Csound's cleanup may take long (an opcode whose library waits as
it closes). Any thread but the engine's; transfers ownership. */
void ostrelDestroyElsewhere(std::vector<OstrelInstance*> instances);

/** Stops this copy's threads: the service thread, the compiles and destroys (waiting OSTREL_UNLOAD_WAIT_SECONDS for them,
and keeping the library loaded for one that does not end) and the message writer, last. `beforeUnloading`:
called before the host unloads the library (Rack 2's destroy()), rather than while the loader unloads it. The
threads start again when a module is added afterwards. Not on the engine thread. */
void ostrelStopThreads(bool beforeUnloading);

/** Compiles the request on a worker and waits for it at most `deadlineSeconds`: the instance, or NULL when the
compile ran past the deadline. The worker then goes on alone, and a compile that ends late is offered to the
engine thread with the status line cleared. Infinity compiles on this thread and waits as long as Csound takes.
Constructing thread; transfers ownership. */
OstrelInstance* ostrelWaitForFirstCompile(const std::shared_ptr<OstrelModuleShared>& shared, float sampleRate, double deadlineSeconds);
