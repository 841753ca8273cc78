// What the stress run shares between its phases: the figures it prints at the
// end, output capture, a watchdog against hangs, and the plug-in folder its
// modules are built from.
#pragma once
#include <rack.hpp>
#include "TestHost.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace stress {

/** The totals printed at the end of the run. */
struct Figures {
	int64_t modulesCreated = 0;
	int64_t modulesWithOpcodeLibraries = 0;
	int64_t panelsBuilt = 0;
	int64_t framesDrawn = 0;
	int64_t samplesProcessed = 0;
	int64_t threadMovedSamples = 0;
	int64_t parameterChanges = 0;
	int64_t parameterValuesChecked = 0;
	int64_t lostParameterValues = 0;
	int64_t cvSamplesChecked = 0;
	int64_t wrongCvSamples = 0;
	int64_t patchesRoundTripped = 0;
	int64_t patchMismatches = 0;
	int64_t resetsAndRandomizes = 0;
	int64_t rateCases = 0;
	int64_t failingOrchestras = 0;
	int64_t endedPerformances = 0;
	int64_t inputsTried = 0;
	int64_t unexplainedFailures = 0;
	int64_t crlfDifferences = 0;
	int64_t knownCsoundLeaksLeftOut = 0;
	/** Checks that did not hold; each one is also listed in failures. */
	int64_t failedChecks = 0;
	std::vector<std::string> failures;
};

extern Figures figures;

/** Records a check that did not hold (the first hundred are kept for the report). */
void fail(const std::string& what);
/** fail(what) unless condition holds; returns condition. */
bool check(bool condition, const std::string& what);

/** While it lives, standard output and standard error go to a file instead of
the terminal; finish() restores them and returns what was written. Sanitizer
reports keep going to the real standard error. Everything captured is also
appended to the run's log. Not reentrant. */
class Capture {
public:
	Capture();
	~Capture();
	std::string finish();

private:
	int savedOut = -1;
	int savedErr = -1;
	bool finished = false;
};

/** Sets up capture: the file it uses and the log everything captured ends up in. From then
on standard output goes to the log, outside captured cases too. */
void initCapture(const std::string& scratchPath, const std::string& logPath);
/** Descriptors of the standard error and output the run started with, never captured. */
int terminalStderr();
int terminalStdout();

/** Aborts the run with a message naming the phase when a phase outlives its deadline. */
class Watchdog {
public:
	Watchdog();
	~Watchdog();
	/** Starts a phase that must end within seconds. */
	void enter(const std::string& phase, double seconds);
	const std::string& phase() const { return currentPhase; }

private:
	void run();
	std::mutex mutex;
	std::condition_variable changed;
	std::string currentPhase;
	std::chrono::steady_clock::time_point deadline;
	double limit = 0;
	bool stopping = false;
	std::thread thread;
};

/** A plug-in folder holding the built res/ and whatever .csd a case writes, and
the plug-in record pointed at it. */
struct Folder {
	std::string dir;
	std::string csdPath;
	Folder();
	/** Writes text as the plug-in's .csd. */
	void useCsd(const std::string& text);
	/** Removes the .csd, or replaces it with a folder of the same name. */
	void removeCsd();
	void makeCsdAFolder();
	/** Restores the res/ files (after a case removed one). */
	void restoreRes();
};

using ostreltest::readFile;
using ostreltest::withLineEnd;
using ostreltest::writeFile;

/** Seconds since start. */
double secondsSince(std::chrono::steady_clock::time_point start);

} // namespace stress
