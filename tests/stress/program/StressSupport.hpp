// What the stress run shares between its phases: the figures it prints at the
// end, output capture, a watchdog against hangs, the plug-in folder its
// modules are built from, the options and random numbers, the modules the
// phases build and the echo orchestras they play. Each phase has its own file.
#pragma once
#include <rack.hpp>
#include "TestHost.hpp"
#include "AddressSanitizer.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

// LeakSanitizer comes with AddressSanitizer.
#ifdef OSTREL_UNDER_ASAN
#define OSTREL_HAS_LSAN 1
#endif
#ifdef OSTREL_HAS_LSAN
#include <sanitizer/lsan_interface.h>
#endif
#if defined(OSTREL_HAS_LSAN) || defined(OSTREL_UNDER_TSAN)
#include <sanitizer/common_interface_defs.h>
#endif

struct OstrelRackModule;
struct OstrelRackWidget;

namespace stress {

/** What one kind of module lifetime left behind: the growth of the heap and of the resident set, per lifetime. */
struct MemoryFigure {
	std::string name;
	int lifetimes = 0;
	double heapPerLifetime = 0;
	double residentPerLifetime = 0;
	double seconds = 0;
};

/** The growth per module lifetime the memory phase accepts as noise: the heap's, and the resident set's (not
checked under AddressSanitizer, whose quarantine and shadow memory it holds). */
const double MEMORY_HEAP_LIMIT = 1024;
const double MEMORY_RESIDENT_LIMIT = 16384;

/** The totals printed at the end of the run. */
struct Figures {
	int64_t modulesCreated = 0;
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
	// Runaway orchestras: headers that loop for ever, compiles that end past
	// the deadline (some removed meanwhile), init passes and k-time steps that
	// hold the engine thread; the longest add and step, and how many held the
	// run past their limit or went unreported.
	int64_t runawayHeaders = 0;
	int64_t lateCompiles = 0;
	int64_t removedWhileCompiling = 0;
	int64_t runawayInitPasses = 0;
	int64_t runawaySteps = 0;
	/** The compile deadline the runaway orchestras were added under. */
	double runawayDeadline = 0;
	double longestRunawayAdd = 0;
	double longestRunawayStep = 0;
	int64_t runawaysPastLimit = 0;
	int64_t runawaysUnreported = 0;
	// Orchestras sending inf, NaN or 1e300, and ones whose 0dbfs is not above
	// 0; their output and light samples checked, and those that were not finite.
	int64_t nonFiniteOrchestras = 0;
	int64_t nonFiniteSamplesChecked = 0;
	int64_t nonFiniteSamplesLeaked = 0;
	// Out-of-range and non-finite parameter values handed to modules by
	// patches and setValue, and those that reached Csound outside their range.
	int64_t hostileValuesTried = 0;
	int64_t hostileValuesThrough = 0;
	// Sample-rate changes under automation, and the values checked across them.
	int64_t automatedRateChanges = 0;
	int64_t rateChangeValuesChecked = 0;
	int64_t rateChangeValuesLost = 0;
	// FIFOs and devices as the .csd, and those not refused at once.
	int64_t specialFilesTried = 0;
	int64_t specialFilesNotRefused = 0;
	// Modules made, played and removed in a row, each the only one when it
	// went, and those that did not compile.
	int64_t libraryModulesInARow = 0;
	int64_t libraryModulesFailed = 0;
	// Reload storms (some with headers that do not end), rate changes while a
	// refused or broken edit is on disk, and the versions that played wrong;
	// an orchestra printing into a standard output nobody reads.
	int64_t stormReloads = 0;
	int64_t stormEndlessHeaders = 0;
	int64_t rateChangesDuringRefusedReloads = 0;
	int64_t stormWrongVersions = 0;
	int64_t blockedOutputSamples = 0;
	double blockedOutputLongestCall = 0;
	// Memory per module lifetime, for each kind of lifetime measured.
	std::vector<MemoryFigure> memory;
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
	/** Points the plug-in record at this folder again (after a case used another). */
	void use();
};

using ostreltest::readFile;
using ostreltest::withLineEnd;
using ostreltest::writeFile;

/** normal in the normal build, sanitized in the sanitizer builds, whose Csound runs several times slower. */
inline double bySanitizer(double normal, double sanitized) {
#if defined(OSTREL_UNDER_ASAN) || defined(OSTREL_UNDER_TSAN)
	(void) normal;
	return sanitized;
#else
	(void) sanitized;
	return normal;
#endif
}

/** Seconds since start. */
double secondsSince(std::chrono::steady_clock::time_point start);

// ---------------------------------------------------------------------------
// The run's options, random numbers and modules

struct Options {
	double minutes = 1.0;
	int modules = 300;
	int mutations = 300;
	int patches = 200;
	/** Modules made, played and removed one after another, each the only one when it goes. */
	int libraryModules = 1000;
	/** Modules made and removed one after another while the memory they leave behind is measured; fewer in the
	sanitizer build, whose Csound runs several times slower. */
	int memoryLifetimes = (int) bySanitizer(1000, 300);
	unsigned seed = 1;
	std::string report = "stress-report.txt";
	/** The phases to run, by name, separated by commas; empty for all of them. */
	std::string only;
	/** With LeakSanitizer: look for leaks after every input, naming the input that leaked. */
	bool leakCheckEachInput = false;
};


extern Options options;
/** The run's one source of random numbers, seeded from the options. */
extern std::mt19937 rng;
/** The folder every module is built from, and the watchdog of the phase that runs; set by main. */
extern Folder* folder;
extern Watchdog* watchdog;

double uniform(double lo, double hi);
int uniformInt(int lo, int hi);
/** The text of a fixture file (tests/fixtures/relative). */
std::string fixture(const std::string& relative);

/** A module and, optionally, the panel that owns it. */
struct Instance {
	OstrelRackModule* module = nullptr;
	OstrelRackWidget* panel = nullptr;
	bool running = false;
	std::string output;
};

/** A module, and its panel drawn once, from the plug-in folder as it stands, keeping what they printed. */
Instance buildFromFolder(bool withPanel);
/** The same from csd, written into the folder first. */
Instance build(const std::string& csd, bool withPanel);
/** Adds the instance's module to the engine. */
void start(Instance& instance);
/** The modules started and not yet discarded. */
int modulesInTheEngine();
/** Steps the engine, counting the samples of every module in it. */
void step(int64_t frames);
/** Draws the instance's panel once, if it has one. */
void draw(Instance& instance);
/** Removes the module from the engine and deletes it with its panel. */
void discard(Instance& instance);
bool contains(const std::string& text, const std::string& part);

// ---------------------------------------------------------------------------
// Echo orchestras

struct EchoParam {
	std::string type;
	float min, max, defaultValue, value;
	int items = 0;
};

/** An instrument whose orchestra echoes every parameter into a light and copies
every CV input to its output: what the module sends is what comes back. */
std::string echoCsd(int ksmps, const std::vector<EchoParam>& params, int cvPairs, const std::string& extraInstrument = "");
/** At the call due, gives every parameter of m a random value inside its range, and sets the
next call due one to seven calls later. */
void automateParameters(OstrelRackModule* m, const std::vector<EchoParam>& params, int64_t call, int64_t* nextChange);
/** count parameters of the four kinds in turn, with random ranges. */
std::vector<EchoParam> randomParams(int count);
/** Valid instruments of the repository, for the life-cycle phase and the mutations. */
std::vector<std::string> validInstruments();

// ---------------------------------------------------------------------------
// The phases, in the order the run takes them; each has its own file.

void lifecyclePhase();
void automationPhase();
void patchPhase();
void ratePhase();
void failurePhase();
void inputPhase();
void threadPhase();
void nonFinitePhase();
void hostileValuesPhase();
void rateChangePhase();
void specialFilesPhase();
void libraryPhase();
void memoryPhase();
void runawayPhase();
void reloadStormPhase();

} // namespace stress
