// A stress run of the module in the stand-in host, in the manner of audio
// plug-in validators. In turn it:
//  - adds and removes hundreds of modules, with and without panels, several
//    alive at once, resetting and randomizing some;
//  - automates every parameter with random values every few samples for
//    minutes of audio and checks that each value present at a block boundary
//    reaches the orchestra (which echoes it into a light), and that CV comes
//    back exactly one block later;
//  - saves, loads and compares patches, resets and randomizes;
//  - runs sample rates from 8000 to 192000 Hz with ksmps from 1 to 4096;
//  - runs orchestras that fail at compile time, at init time and during the
//    performance, and ones that stop by exitnow or a fatal error;
//  - builds modules from broken plug-in folders and bad files: a missing or
//    unreadable .csd, a missing res/ file, an empty file, a 100,000-line
//    interface section, megabyte lines, binary garbage, non-UTF-8 bytes,
//    CR-LF line ends, and hundreds of random mutations of real instruments;
//  - steps modules whose process() moves between threads from one sample to
//    the next, including ones whose orchestras stop by a jump;
//  - plays orchestras that send inf, NaN and 1e300 to outputs and lights, and
//    ones whose 0dbfs is 0 or below, checking every sample finite;
//  - loads patches and sets values outside their ranges and not finite, and
//    checks what reaches Csound;
//  - changes the sample rate while every parameter is automated;
//  - offers a FIFO and devices as the .csd;
//  - makes, plays and removes a thousand modules one after another, each
//    the only module when it goes;
//  - makes and removes a thousand modules one after another (alone, with
//    panels, reloaded, through a rate change) and checks that the heap and
//    the resident set do not grow with them;
//  - adds orchestras whose header loops for ever or past the compile
//    deadline (some removed while they compile), and ones whose init pass or
//    k-time step holds the engine thread for seconds.
// Each case's output is captured and checked: every failure that reaches the
// user must say what went wrong. A watchdog aborts the run if a phase hangs;
// at the end LeakSanitizer (in the sanitizer build) checks for leaks. The
// figures are printed at the end; the exit status is 0 only if every check
// held.
//
// usage: ostrel_stress --help
#include "StressSupport.hpp"
#include "PluginUnderTest.hpp"

#include <headless/HostApp.hpp>

#include <csound/csound.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <unistd.h>

// Csound cannot allocate the fatal-error orchestra's delay line; as in a host
// without a sanitizer, the allocation must fail with NULL for Csound to say
// so, instead of stopping the run.
OSTREL_LET_ALLOCATIONS_FAIL_WITH_NULL()

namespace fs = std::filesystem;
using namespace stress;

namespace {

// Sets the options; exits on --help or a bad option.
void parseOptions(int argc, char** argv) {
	for (int i = 1; i < argc; i++) {
		std::string a = argv[i];
		auto value = [&](double* out) {
			if (i + 1 >= argc)
				return false;
			char* end = nullptr;
			*out = std::strtod(argv[++i], &end);
			return end && *end == '\0' && std::isfinite(*out) && *out >= 0;
		};
		double v = 0;
		if (a == "--minutes" && value(&v))
			options.minutes = v;
		else if (a == "--modules" && value(&v))
			options.modules = (int) v;
		else if (a == "--mutations" && value(&v))
			options.mutations = (int) v;
		else if (a == "--patches" && value(&v))
			options.patches = (int) v;
		else if (a == "--library-modules" && value(&v))
			options.libraryModules = (int) v;
		else if (a == "--memory-lifetimes" && value(&v))
			options.memoryLifetimes = (int) v;
		else if (a == "--seed" && value(&v))
			options.seed = (unsigned) v;
		else if (a == "--report" && i + 1 < argc)
			options.report = argv[++i];
		else if (a == "--only" && i + 1 < argc)
			options.only = argv[++i];
		else if (a == "--leak-check-each-input")
			options.leakCheckEachInput = true;
		else {
			if (a != "--help")
				std::cerr << "ostrel_stress: bad option " << a << "\n";
			std::cerr << "usage: ostrel_stress [--minutes M] [--modules N] [--mutations N] [--patches N] [--library-modules N]\n"
			             "                     [--memory-lifetimes N]\n"
			             "                     [--seed S] [--report FILE]\n"
			             "                     [--only PHASE[,PHASE...]]\n"
			             "                     [--leak-check-each-input]\n"
			             "  --minutes M         audio per automated module (default 1)\n"
			             "  --modules N         modules added and removed (default 300)\n"
			             "  --mutations N       mutated instruments tried (default 300)\n"
			             "  --patches N         patches round-tripped (default 200), and half as many with hostile values\n"
			             "  --library-modules N modules made, played and removed in a row, each the only one (default 1000)\n"
			             "  --memory-lifetimes N modules made and removed while their memory is measured (default 1000)\n"
			             "  --only PHASES       only these phases, by name: lifecycle, automation, patches, rates, failures,\n"
			             "                      inputs, threads, nonfinite, hostile-values, rate-changes, special-files,\n"
			             "                      libraries, memory, runaways, reload-storms\n"
			             "  --leak-check-each-input   with LeakSanitizer, name the first input that leaks\n";
			exit(a == "--help" ? 0 : 2);
		}
	}
}

// Until the module installs its own, Csound prints through its default sink,
// on standard error; here it goes to standard output, which each case captures.
void csoundToStdout(CSOUND*, int, const char* format, va_list arguments) {
	if (format)
		std::vfprintf(stdout, format, arguments);
}

std::string line(const char* name, int64_t value, const std::string& detail = "") {
	char text[256];
	std::snprintf(text, sizeof(text), "  %-28s %12lld%s%s\n", name, (long long) value, detail.empty() ? "" : "  ", detail.c_str());
	return text;
}

// The memory phase's figures: all its lifetimes, then each kind.
std::string memoryLines() {
	if (figures.memory.empty())
		return "";
	// The sanitizer's quarantine and shadow memory make the resident set say nothing there.
	const bool resident = bySanitizer(1, 0) != 0;
	auto perLifetime = [&](const MemoryFigure& f) {
		char text[160];
		if (resident)
			std::snprintf(text, sizeof(text), "heap %+.0f B, resident %+.0f B per lifetime, %.1f s", f.heapPerLifetime,
			              f.residentPerLifetime, f.seconds);
		else
			std::snprintf(text, sizeof(text), "heap %+.0f B per lifetime, %.1f s", f.heapPerLifetime, f.seconds);
		return std::string(text);
	};
	const MemoryFigure& all = figures.memory.front();
	char goal[200];
	if (resident)
		std::snprintf(goal, sizeof(goal), " (noise allowed: %.0f B of heap, %.0f B resident)", MEMORY_HEAP_LIMIT, MEMORY_RESIDENT_LIMIT);
	else
		std::snprintf(goal, sizeof(goal), " (noise allowed: %.0f B of heap; fewer lifetimes, resident set not measured under the sanitizer)",
		              MEMORY_HEAP_LIMIT);
	std::string text = line("memory per module lifetime", all.lifetimes, perLifetime(all) + goal);
	for (size_t i = 1; i < figures.memory.size(); i++) {
		const MemoryFigure& f = figures.memory[i];
		char name[64];
		std::snprintf(name, sizeof(name), "  %s", f.name.c_str());
		text += line(name, f.lifetimes, perLifetime(f));
	}
	return text;
}

} // namespace

int main(int argc, char** argv) {
	parseOptions(argc, argv);
	rng.seed(options.seed);
	const auto started = std::chrono::steady_clock::now();

	initCapture(fs::absolute("stress-capture.txt").string(), fs::absolute("stress-output.log").string());
#if defined(OSTREL_HAS_LSAN) || defined(OSTREL_UNDER_TSAN)
	// Sanitizer reports must reach the terminal even while a case is captured.
	__sanitizer_set_report_fd((void*) (intptr_t) terminalStderr());
#endif
	csoundSetDefaultMessageCallback(csoundToStdout);

	int64_t leaks = -1;
	{
		Watchdog dog;
		watchdog = &dog;
		{
			Capture capture;
			ostreltest::pluginUnderTest();
			capture.finish();
		}
		Folder stressFolder;
		folder = &stressFolder;

		struct Phase {
			const char* name;
			void (*run)();
		};
		const Phase phases[] = {{"lifecycle", lifecyclePhase}, {"automation", automationPhase}, {"patches", patchPhase},
		                        {"rates", ratePhase},         {"failures", failurePhase},      {"inputs", inputPhase},
		                        {"threads", threadPhase},
		                        // The phases below draw their random numbers after all of the above,
		                        // whose figures stay those of the same seed without them. The runaway
		                        // orchestras come last: a header that loops for ever keeps its thread
		                        // busy for the rest of the run.
		                        {"nonfinite", nonFinitePhase},     {"hostile-values", hostileValuesPhase},
		                        {"rate-changes", rateChangePhase}, {"special-files", specialFilesPhase},
		                        {"libraries", libraryPhase},       {"memory", memoryPhase},
		                        {"runaways", runawayPhase},        {"reload-storms", reloadStormPhase}};
		for (const Phase& phase : phases) {
			if (!options.only.empty() && ("," + options.only + ",").find(std::string(",") + phase.name + ",") == std::string::npos)
				continue;
			auto phaseStart = std::chrono::steady_clock::now();
			phase.run();
			std::fprintf(stderr, "stress: %-16s done in %6.1f s\n", phase.name, secondsSince(phaseStart));
		}
		watchdog->enter("shutting down", 120);
		ostreltest::useBuiltPlugin();
		headless::destroyApp();
		watchdog = nullptr;
	}
#ifdef OSTREL_HAS_LSAN
	leaks = __lsan_do_recoverable_leak_check();
#endif

	std::ostringstream report;
	report << "OstrelRack stress run, seed " << options.seed << ", " << (int) secondsSince(started) << " s\n";
	report << line("modules created", figures.modulesCreated, std::to_string(figures.panelsBuilt) + " with panels");
	report << line("samples processed", figures.samplesProcessed,
	               std::to_string(figures.threadMovedSamples) + " moving between threads");
	report << line("parameter changes", figures.parameterChanges);
	report << line("parameter values checked", figures.parameterValuesChecked,
	               "lost: " + std::to_string(figures.lostParameterValues));
	report << line("CV samples checked", figures.cvSamplesChecked, "wrong: " + std::to_string(figures.wrongCvSamples));
	report << line("patches round-tripped", figures.patchesRoundTripped, "mismatches: " + std::to_string(figures.patchMismatches));
	report << line("resets and randomizes", figures.resetsAndRandomizes);
	report << line("rate and ksmps cases", figures.rateCases, "8000 to 192000 Hz, ksmps 1 to 4096");
	report << line("failing orchestras", figures.failingOrchestras,
	               std::to_string(figures.endedPerformances) + " performances stopped");
	report << line("inputs tried", figures.inputsTried,
	               "failures that did not say what went wrong: " + std::to_string(figures.unexplainedFailures));
	report << line("frames drawn", figures.framesDrawn);
	report << line("CR-LF files read otherwise", figures.crlfDifferences, "(a carriage return stays part of its line)");
	report << line("non-finite sources", figures.nonFiniteOrchestras,
	               "orchestras (1/0, 0/0, 1e300, 0dbfs at 0 and below); " + std::to_string(figures.nonFiniteSamplesChecked) +
	                   " output and light samples checked, not finite: " + std::to_string(figures.nonFiniteSamplesLeaked));
	report << line("hostile parameter values", figures.hostileValuesTried,
	               "(7, 9, 1e300, NaN, ... by patch and setValue) reaching Csound outside their range or not whole: " +
	                   std::to_string(figures.hostileValuesThrough));
	report << line("automated rate changes", figures.automatedRateChanges,
	               std::to_string(figures.rateChangeValuesChecked) + " values checked across them, lost: " +
	                   std::to_string(figures.rateChangeValuesLost));
	report << line("FIFOs and devices as .csd", figures.specialFilesTried,
	               "not refused at once: " + std::to_string(figures.specialFilesNotRefused));
	report << line("modules in a row", figures.libraryModulesInARow,
	               "made, played and removed, each the only one; failed: " + std::to_string(figures.libraryModulesFailed));
	{
		char times[256];
		std::snprintf(times, sizeof(times), "longest add %.1f s (deadline %g s), longest step %.1f s", figures.longestRunawayAdd,
		              figures.runawayDeadline, figures.longestRunawayStep);
		report << line("runaway orchestras",
		               figures.runawayHeaders + figures.lateCompiles + figures.runawayInitPasses + figures.runawaySteps,
		               "header loops for ever: " + std::to_string(figures.runawayHeaders) + ", late compiles: " +
		                   std::to_string(figures.lateCompiles) + " (" + std::to_string(figures.removedWhileCompiling) +
		                   " removed while compiling), init loops: " + std::to_string(figures.runawayInitPasses) +
		                   ", k-time loops: " + std::to_string(figures.runawaySteps));
		report << line("runaways past their limit", figures.runawaysPastLimit,
		               std::string(times) + "; unreported: " + std::to_string(figures.runawaysUnreported));
	}
	{
		char longest[64];
		std::snprintf(longest, sizeof(longest), "%.0f us", figures.blockedOutputLongestCall * 1e6);
		report << line("reload storms", figures.stormReloads,
		               "saves, " + std::to_string(figures.stormEndlessHeaders) + " with headers that do not end; " +
		                   std::to_string(figures.rateChangesDuringRefusedReloads) +
		                   " rate changes during refused and failed reloads; wrong version played: " + std::to_string(figures.stormWrongVersions));
		report << line("printing, output blocked", figures.blockedOutputSamples,
		               "samples played while standard output took nothing; the longest step " + std::string(longest));
	}
	report << memoryLines();
	report << line("crashes", 0, "(the run reached its end)");
	report << line("hangs", 0, "(no phase outlived its deadline)");
	if (leaks >= 0)
		report << line("leaks", leaks,
		               "(LeakSanitizer; left out: " + std::to_string(figures.knownCsoundLeaksLeftOut) +
		                   " compiles of files that hit Csound's own parser leak)");
	else
		report << "  leaks                        not checked: this build has no LeakSanitizer (the sanitizer build checks)\n";
	for (const std::string& f : figures.failures)
		report << "FAIL: " << f << "\n";
	const bool passed = figures.failedChecks == 0 && leaks <= 0;
	report << (passed ? "result: PASS\n" : "result: FAIL (" + std::to_string(figures.failedChecks) + " checks)\n");

	std::cout.flush();
	std::fflush(stdout);
	std::string text = report.str();
	ssize_t written = write(terminalStdout(), text.c_str(), text.size());
	(void) written;
	writeFile(options.report, report.str());
	return passed ? 0 : 1;
}
