#include "StressSupport.hpp"
#include "PluginUnderTest.hpp"

#include <headless/EngineThreads.hpp>
#include <headless/HostApp.hpp>

#include "../../../src/module/OstrelRackModule.hpp"
#include "../../../src/OstrelRackWidget.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace stress {

Figures figures;

// The count goes on past 100 failures while the texts stop there, so failedChecks, not the size of
// the list, tells whether the run passed.
void fail(const std::string& what) {
	figures.failedChecks++;
	if (figures.failures.size() < 100)
		figures.failures.push_back(what);
}

// Returns the condition, so that a caller can give up on a module that did not compile.
bool check(bool condition, const std::string& what) {
	if (!condition)
		fail(what);
	return condition;
}

namespace {
std::string captureScratch;
std::string captureLog;
// True while a Capture holds descriptors 1 and 2. There is one scratch file, so two captures at
// once would overwrite each other.
bool capturing = false;
// The standard error the run started with, for messages that must reach the
// terminal even while a case's output is captured.
int realStderr = 2;
int realStdout = 1;

// Called before descriptors 1 and 2 are switched: text still buffered at that moment would come
// out at the new destination and be credited to the wrong case. The plug-in's queue goes first, so
// that what it prints is flushed by the lines after it.
void flushEverything() {
	// Csound's messages from the performance wait in the plug-in's queue.
	ostrelFlushMessages();
	std::cout.flush();
	std::cerr.flush();
	std::fflush(stdout);
	std::fflush(stderr);
}
} // namespace

// Standard error is duplicated but not redirected, so messages outside a capture still show on the
// terminal, while standard output goes to the log.
void initCapture(const std::string& scratchPath, const std::string& logPath) {
	captureScratch = scratchPath;
	captureLog = logPath;
	// Creates or empties the log; the open() below has no O_CREAT and needs the file to exist.
	writeFile(captureLog, "");
	realStderr = dup(2);
	realStdout = dup(1);
	// Whatever the modules print outside a captured case goes to the log too.
	flushEverything();
	// O_APPEND, because Capture::finish() adds to the same file through a stream of its own; a
	// fixed offset here would write over those additions.
	int fd = open(captureLog.c_str(), O_WRONLY | O_APPEND);
	if (fd >= 0) {
		dup2(fd, 1);
		close(fd);
	}
}

int terminalStdout() {
	return realStdout;
}

int terminalStderr() {
	return realStderr;
}

// Aborts when another capture is open or the scratch file cannot be opened, since a case whose
// output is lost could not be judged.
Capture::Capture() {
	if (capturing)
		std::abort();
	capturing = true;
	flushEverything();
	int fd = open(captureScratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (fd < 0) {
		std::perror(captureScratch.c_str());
		std::abort();
	}
	savedOut = dup(1);
	savedErr = dup(2);
	// Both descriptors share one open file and so one offset: the two streams follow each other in
	// the file instead of overwriting each other.
	dup2(fd, 1);
	dup2(fd, 2);
	close(fd);
}

Capture::~Capture() {
	if (!finished)
		finish();
}

// To be called once: a second call would restore from descriptors already closed. The flush comes
// before the switch back, so that the last messages still land in the scratch file, which is then
// read and appended to the log.
std::string Capture::finish() {
	finished = true;
	flushEverything();
	dup2(savedOut, 1);
	dup2(savedErr, 2);
	close(savedOut);
	close(savedErr);
	capturing = false;
	std::string text = readFile(captureScratch);
	std::ofstream log(captureLog, std::ios::binary | std::ios::app);
	log << text;
	return text;
}

// The thread may enter run() at once, so the mutex, the condition and the state it reads must be
// constructed before it.
Watchdog::Watchdog() : thread(&Watchdog::run, this) {}

Watchdog::~Watchdog() {
	{
		// Set under the lock, so that run() cannot miss the notification between testing stopping
		// and going to sleep.
		std::lock_guard<std::mutex> lock(mutex);
		stopping = true;
	}
	changed.notify_all();
	thread.join();
}

// Replaces the phase before it along with its deadline; there is no call to leave a phase. Each
// phase therefore has to be entered before the previous limit expires, and its seconds must cover
// all the work up to the next call.
void Watchdog::enter(const std::string& phase, double seconds) {
	{
		std::lock_guard<std::mutex> lock(mutex);
		currentPhase = phase;
		limit = seconds;
		deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
		                                                  std::chrono::duration<double>(seconds));
	}
	changed.notify_all();
}

void Watchdog::run() {
	std::unique_lock<std::mutex> lock(mutex);
	while (!stopping) {
		// No phase entered yet: there is no deadline to wait for, only a notification.
		if (currentPhase.empty()) {
			changed.wait(lock);
			continue;
		}
		// A notification or a spurious wake-up just goes round the loop again. The clock is
		// compared with the deadline once more because enter() may have moved it while the
		// timed-out wait was taking the lock back.
		if (changed.wait_until(lock, deadline) == std::cv_status::timeout && !stopping &&
		    std::chrono::steady_clock::now() >= deadline) {
			std::string message = "stress: phase \"" + currentPhase + "\" did not finish within " +
			                      std::to_string((int) limit) + " s: it hangs\n";
			// Written straight to the saved terminal descriptor: descriptor 2 may be captured, and
			// abort() would not flush a stream.
			ssize_t written = write(terminalStderr(), message.c_str(), message.size());
			(void) written;
			std::abort();
		}
	}
}

Folder::Folder() {
	ostreltest::pluginUnderTest();
	dir = ostreltest::makeTempDir("stress") + "/OstrelRack";
	restoreRes();
	csdPath = dir + "/OstrelRack.csd";
	use();
}

// Points the plug-in at this folder, so that modules built from now on read its .csd and res/
// instead of the built plug-in's.
void Folder::use() {
	rack::plugin::Plugin* plugin = ostreltest::pluginUnderTest();
	plugin->path = dir;
	plugin->slug = "OstrelRack";
}

void Folder::useCsd(const std::string& text) {
	std::error_code ec;
	// makeCsdAFolder() may have left a directory under this name, which a file cannot be written
	// over.
	if (fs::is_directory(csdPath))
		fs::remove_all(csdPath, ec);
	writeFile(csdPath, text);
}

void Folder::removeCsd() {
	std::error_code ec;
	// Removes a file or a whole directory alike, and a missing one is no error.
	fs::remove_all(csdPath, ec);
}

void Folder::makeCsdAFolder() {
	removeCsd();
	fs::create_directories(csdPath);
}

void Folder::restoreRes() {
	ostreltest::copyTree(ostreltest::builtPluginDir() + "/res", dir + "/res");
}

double secondsSince(std::chrono::steady_clock::time_point start) {
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---------------------------------------------------------------------------
// The run's options, random numbers and modules

Options options;
// The one generator behind uniform() and uniformInt(). An added or dropped draw shifts all later
// ones, and with them the figures a seed gives.
std::mt19937 rng;
Folder* folder = nullptr;
Watchdog* watchdog = nullptr;

double uniform(double lo, double hi) {
	return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// Both ends are included, whereas uniform() leaves out hi.
int uniformInt(int lo, int hi) {
	return std::uniform_int_distribution<int>(lo, hi)(rng);
}

std::string fixture(const std::string& relative) {
	return readFile(ostreltest::fixture(relative));
}

namespace {

// Modules started and not yet discarded; step() multiplies by it.
int modulesInEngine = 0;

#ifdef OSTREL_HAS_LSAN
// Csound 6.18's orchestra parser leaks a block whenever a .csd has a
// <CsOptions> section and no <CsInstruments> one, as mutated instruments often
// do. LeakSanitizer leaves out what is allocated while such a file compiles;
// every other module is checked. (The suppression in tests/sanitizer/lsan.supp
// names the same leak, but only a full unwind of Csound's stacks, too slow for
// this run, would let it match.)
bool compilesWithCsoundParserLeak(const std::string& csdPath) {
	std::error_code ec;
	// Reading a FIFO could block for ever, so only regular files are looked at.
	if (!fs::is_regular_file(csdPath, ec))
		return false;
	// Csound sees a tag at the start of a line, after blanks.
	bool options = false, instruments = false;
	std::istringstream lines(readFile(csdPath));
	std::string line;
	while (std::getline(lines, line)) {
		size_t start = line.find_first_not_of(" \t");
		if (start == std::string::npos)
			continue;
		// Compares only the tag's own length: "  <CsOptions> -n" counts, "x <CsOptions>" does not.
		options = options || line.compare(start, 11, "<CsOptions>") == 0;
		instruments = instruments || line.compare(start, 15, "<CsInstruments>") == 0;
	}
	return options && !instruments;
}
#endif

// A module from the folder as it stands; with LeakSanitizer, a compile that
// hits Csound's parser leak is left out of the leak check.
OstrelRackModule* createModule() {
#ifdef OSTREL_HAS_LSAN
	const bool knownLeak = compilesWithCsoundParserLeak(folder->csdPath);
	if (knownLeak) {
		// Leaving out is per thread: the compile runs on this one.
		__lsan_disable();
		OstrelRackModule::compileDeadlineSeconds = std::numeric_limits<double>::infinity();
		figures.knownCsoundLeaksLeftOut++;
	}
	OstrelRackModule* module = new OstrelRackModule;
	if (knownLeak) {
		OstrelRackModule::compileDeadlineSeconds = OSTREL_COMPILE_DEADLINE_SECONDS;
		__lsan_enable();
	}
#else
	OstrelRackModule* module = new OstrelRackModule;
#endif
	figures.modulesCreated++;
	return module;
}

} // namespace

// A module, and its panel drawn once, from the plug-in folder as it stands,
// keeping what they printed.
Instance buildFromFolder(bool withPanel) {
	Instance instance;
	Capture capture;
	instance.module = createModule();
	if (withPanel) {
		instance.panel = new OstrelRackWidget(instance.module);
		figures.panelsBuilt++;
		headless::stepAndDraw(instance.panel, APP->window->vg);
		figures.framesDrawn++;
	}
	instance.output = capture.finish();
	return instance;
}

Instance build(const std::string& csd, bool withPanel) {
	folder->useCsd(csd);
	return buildFromFolder(withPanel);
}

// From here step() also advances this module, and discard() has to remove it from the engine
// before deleting it.
void start(Instance& instance) {
	APP->engine->addModule(instance.module);
	instance.running = true;
	modulesInEngine++;
}

void step(int64_t frames) {
	headless::stepEngine(APP->engine, frames);
	// Counts module samples, not engine frames: 64 frames with 2 modules started add 128.
	figures.samplesProcessed += frames * modulesInEngine;
	if (headless::getEngineThreadCount(APP->engine) > 1)
		figures.threadMovedSamples += frames * modulesInEngine;
}

int modulesInTheEngine() {
	return modulesInEngine;
}

void draw(Instance& instance) {
	if (!instance.panel)
		return;
	Capture capture;
	headless::stepAndDraw(instance.panel, APP->window->vg);
	figures.framesDrawn++;
	instance.output += capture.finish();
}

void discard(Instance& instance) {
	Capture capture;
	// The engine lets go of the module first, so that it never steps a deleted one.
	if (instance.running) {
		APP->engine->removeModule(instance.module);
		modulesInEngine--;
	}
	// Deleting the panel deletes its module too; deleting both would free the module twice.
	if (instance.panel)
		delete instance.panel;
	else
		delete instance.module;
	instance.output += capture.finish();
	// Clears the pointers and the output, so a caller checks the output before discarding.
	instance = Instance();
}

bool contains(const std::string& text, const std::string& part) {
	return text.find(part) != std::string::npos;
}

// ---------------------------------------------------------------------------
// Echo orchestras

// An instrument whose orchestra echoes every parameter into a light and copies
// every CV input to its output: what the module sends is what comes back.
std::string echoCsd(int ksmps, const std::vector<EchoParam>& params, int cvPairs, const std::string& extraInstrument) {
	std::ostringstream s;
	// Nine significant digits bring a float back unchanged from its decimal text, so echoed values
	// can be compared with those sent.
	s.precision(9);
	s << "form caption(\"Echo\") size(400, 380), colour(30, 30, 30)\n";
	for (size_t j = 0; j < params.size(); j++) {
		const EchoParam& p = params[j];
		// Ten columns by eight rows, then back to the top: parameter 93 lands at x = 3 * 38 = 114,
		// y = (9 % 8) * 40 = 40, over parameter 13.
		int x = (int) (j % 10) * 38, y = (int) (j / 10 % 8) * 40;
		s << p.type << " bounds(" << x << ", " << y << ", 36, 36), channel(\"p" << j << "\")";
		if (p.type == "combobox") {
			s << ", text(";
			for (int i = 0; i < p.items; i++)
				s << (i ? ", " : "") << "\"item " << i << "\"";
			s << ")";
		}
		else if (p.type == "button") {
			s << ", text(\"off\", \"on\"), range(" << p.min << ", " << p.max << ", " << p.defaultValue << ")";
		}
		else {
			s << ", range(" << p.min << ", " << p.max << ", " << p.defaultValue << ")";
		}
		s << ", value(" << p.value << ")\n";
		s << "light bounds(" << x << ", " << y + 36 << ", 4, 4), channel(\"e" << j << "\")\n";
	}
	for (int k = 0; k < cvPairs; k++) {
		s << "cvinput bounds(" << 10 + 30 * k << ", 330, 24, 24), channel(\"in" << k << "\")\n";
		s << "cvoutput bounds(" << 10 + 30 * k << ", 355, 24, 24), channel(\"out" << k << "\")\n";
	}
	s << "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = " << ksmps << "\n0dbfs = 1\n";
	s << "instr 1\n";
	for (size_t j = 0; j < params.size(); j++)
		s << "\tchnset chnget:k(\"p" << j << "\"), \"e" << j << "\"\n";
	for (int k = 0; k < cvPairs; k++)
		s << "\ta" << k << " chnget \"in" << k << "\"\n\tchnset a" << k << ", \"out" << k << "\"\n";
	// The extra text follows endin, so it must bring its own instr and endin. The score's z keeps
	// instr 1 playing indefinitely.
	s << "endin\n" << extraInstrument << "</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
	return s.str();
}

// Sets all parameters when call equals *nextChange, then schedules the next change 1 to 7 calls
// on: after a change at call 10, a draw of 3 gives 13. The test is for equality, so call must go
// up by one each time; skipping the scheduled number would end the automation. params must be in
// the order of the module's own parameters.
void automateParameters(OstrelRackModule* m, const std::vector<EchoParam>& params, int64_t call, int64_t* nextChange) {
	if (call != *nextChange)
		return;
	for (size_t j = 0; j < params.size(); j++)
		m->params[j].setValue((float) uniform(params[j].min, params[j].max));
	figures.parameterChanges += (int64_t) params.size();
	*nextChange += uniformInt(1, 7);
}

// Cycles through four widget kinds, so 12 parameters hold three of each. Sliders and comboboxes
// draw from rng, so count also affects later random values.
std::vector<EchoParam> randomParams(int count) {
	std::vector<EchoParam> params;
	for (int j = 0; j < count; j++) {
		EchoParam p;
		switch (j % 4) {
			case 0: {
				p.type = "rslider";
				p.min = (float) uniformInt(-10, 0);
				// The span is at least 1, so the range is never empty: min -4 and span 10 give max
				// 6 and a starting value of 1.
				p.max = p.min + (float) uniformInt(1, 20);
				p.defaultValue = p.min;
				p.value = (p.min + p.max) / 2;
				break;
			}
			case 1:
				p.type = "button";
				p.min = 0, p.max = 1, p.defaultValue = 0, p.value = 1;
				break;
			case 2:
				p.type = "checkbox";
				p.min = 0, p.max = 1, p.defaultValue = 0, p.value = 0;
				break;
			default:
				p.type = "combobox";
				p.items = uniformInt(2, 6);
				// The top of the range is the item count itself: 4 items span 0 to 4.
				p.min = 0, p.max = (float) p.items, p.defaultValue = 0, p.value = 1;
				break;
		}
		params.push_back(p);
	}
	return params;
}

// Valid instruments of the repository, for the life-cycle phase and the mutations.
std::vector<std::string> validInstruments() {
	std::vector<std::string> list;
	list.push_back(readFile(std::string(OSTREL_SOURCE_DIR) + "/OstrelRack.csd"));
	for (const char* name : {"engine/copy_ksmps1.csd", "engine/copy_ksmps32.csd", "engine/copy_0dbfs.csd", "engine/params.csd",
	                         "engine/lights.csd", "engine/two_copies.csd", "engine/kr_only.csd", "engine/empty_interface.csd",
	                         "engine/score_end.csd", "panel/knob_button_light.csd", "parser/worked_example.csd",
	                         "stress/copy_forever.csd"}) {
		std::string text = fixture(name);
		if (!text.empty())
			list.push_back(text);
	}
	list.push_back(echoCsd(16, randomParams(12), 2));
	return list;
}

} // namespace stress
