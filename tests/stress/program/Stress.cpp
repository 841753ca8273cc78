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
//    the next, including ones whose orchestras stop by a jump.
// Each case's output is captured and checked: every failure that reaches the
// user must say what went wrong. A watchdog aborts the run if a phase hangs;
// at the end LeakSanitizer (in the sanitizer build) checks for leaks. The
// figures are printed at the end; the exit status is 0 only if every check
// held.
//
// usage: ostrel_stress --help
#include "StressSupport.hpp"
#include "PluginUnderTest.hpp"

#include <headless/EngineThreads.hpp>
#include <headless/HostApp.hpp>

#include "../../../src/OstrelRackModule.hpp"
#include "../../../src/OstrelRackWidget.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <unistd.h>

#include "AddressSanitizer.hpp"
// LeakSanitizer comes with AddressSanitizer.
#ifdef OSTREL_UNDER_ASAN
#define OSTREL_HAS_LSAN 1
#endif
#ifdef OSTREL_HAS_LSAN
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
// Csound cannot allocate the fatal-error orchestra's delay line; as in a host
// without the sanitizer, the allocation must fail with NULL for Csound to say
// so, instead of stopping the run.
extern "C" const char* __asan_default_options() {
	return "allocator_may_return_null=1";
}
#endif

namespace fs = std::filesystem;
using namespace stress;

namespace {

struct Options {
	double minutes = 1.0;
	int modules = 300;
	int mutations = 300;
	int patches = 200;
	unsigned seed = 1;
	std::string report = "stress-report.txt";
	std::string only;
	/** With LeakSanitizer: look for leaks after every input, naming the input that leaked. */
	bool leakCheckEachInput = false;
};

Options options;
std::mt19937 rng;
std::string emptyOpcodeDir;
std::string originalOpcodeDir;
bool hadOpcodeDir = false;
Folder* folder = nullptr;
Watchdog* watchdog = nullptr;
int modulesInEngine = 0;

double uniform(double lo, double hi) {
	return std::uniform_real_distribution<double>(lo, hi)(rng);
}

int uniformInt(int lo, int hi) {
	return std::uniform_int_distribution<int>(lo, hi)(rng);
}

std::string fixture(const std::string& relative) {
	return readFile(ostreltest::fixture(relative));
}

#ifdef OSTREL_HAS_LSAN
// Csound 6.18's orchestra parser leaks a block whenever a .csd has a
// <CsOptions> section and no <CsInstruments> one, as mutated instruments often
// do. LeakSanitizer leaves out what is allocated while such a file compiles;
// every other module is checked. (The suppression in tests/sanitizer/lsan.supp
// names the same leak, but only a full unwind of Csound's stacks, too slow for
// this run, would let it match.)
bool compilesWithCsoundParserLeak(const std::string& csdPath) {
	std::error_code ec;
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
		options = options || line.compare(start, 11, "<CsOptions>") == 0;
		instruments = instruments || line.compare(start, 15, "<CsInstruments>") == 0;
	}
	return options && !instruments;
}
#endif

// Csound loads about forty opcode libraries per instance unless OPCODE6DIR64
// points at an empty folder; most stress modules need none of them.
OstrelRackModule* createModule(bool withOpcodeLibraries) {
	if (withOpcodeLibraries) {
		if (hadOpcodeDir)
			setenv("OPCODE6DIR64", originalOpcodeDir.c_str(), 1);
		else
			unsetenv("OPCODE6DIR64");
	}
	else {
		setenv("OPCODE6DIR64", emptyOpcodeDir.c_str(), 1);
	}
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
	if (withOpcodeLibraries)
		figures.modulesWithOpcodeLibraries++;
	return module;
}

// A module and, optionally, the panel that owns it.
struct Instance {
	OstrelRackModule* module = nullptr;
	OstrelRackWidget* panel = nullptr;
	bool running = false;
	std::string output;
};

// A module, and its panel drawn once, from the plug-in folder as it stands,
// keeping what they printed.
Instance buildFromFolder(bool withPanel, bool withOpcodeLibraries) {
	Instance instance;
	Capture capture;
	instance.module = createModule(withOpcodeLibraries);
	if (withPanel) {
		instance.panel = new OstrelRackWidget(instance.module);
		figures.panelsBuilt++;
		headless::stepAndDraw(instance.panel, APP->window->vg);
		figures.framesDrawn++;
	}
	instance.output = capture.finish();
	return instance;
}

Instance build(const std::string& csd, bool withPanel, bool withOpcodeLibraries = false) {
	folder->useCsd(csd);
	return buildFromFolder(withPanel, withOpcodeLibraries);
}

void start(Instance& instance) {
	APP->engine->addModule(instance.module);
	instance.running = true;
	modulesInEngine++;
}

void step(int64_t frames) {
	headless::stepEngine(APP->engine, frames);
	figures.samplesProcessed += frames * modulesInEngine;
	if (headless::getEngineThreadCount(APP->engine) > 1)
		figures.threadMovedSamples += frames * modulesInEngine;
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
	if (instance.running) {
		APP->engine->removeModule(instance.module);
		modulesInEngine--;
	}
	if (instance.panel)
		delete instance.panel;
	else
		delete instance.module;
	instance.output += capture.finish();
	instance = Instance();
}

bool contains(const std::string& text, const std::string& part) {
	return text.find(part) != std::string::npos;
}

// ---------------------------------------------------------------------------
// Orchestras

struct EchoParam {
	std::string type;
	float min, max, defaultValue, value;
	int items = 0;
};

// An instrument whose orchestra echoes every parameter into a light and copies
// every CV input to its output: what the module sends is what comes back.
std::string echoCsd(int ksmps, const std::vector<EchoParam>& params, int cvPairs, const std::string& extraInstrument = "") {
	std::ostringstream s;
	s.precision(9);
	s << "form caption(\"Echo\") size(400, 380), colour(30, 30, 30)\n";
	for (size_t j = 0; j < params.size(); j++) {
		const EchoParam& p = params[j];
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
	s << "endin\n" << extraInstrument << "</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
	return s.str();
}

std::vector<EchoParam> randomParams(int count) {
	std::vector<EchoParam> params;
	for (int j = 0; j < count; j++) {
		EchoParam p;
		switch (j % 4) {
			case 0: {
				p.type = "rslider";
				p.min = (float) uniformInt(-10, 0);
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
	list.push_back(readFile(std::string(OSTREL_SOURCE_DIR) + "/examples/OstrelRack.csd"));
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

// ---------------------------------------------------------------------------
// Phases

// Adds and removes modules, up to eight alive at once, half of them with
// panels; some are reset or randomized while they run.
void lifecyclePhase() {
	watchdog->enter("add and remove modules", 600);
	std::vector<std::string> instruments = validInstruments();
	std::vector<Instance> alive;
	for (int i = 0; i < options.modules; i++) {
		bool withOpcodes = i % 10 == 0;
		Instance instance = build(instruments[(size_t) i % instruments.size()], i % 2 == 0, withOpcodes);
		start(instance);
		alive.push_back(instance);
		step(uniformInt(1, 3000));
		Instance& some = alive[(size_t) uniformInt(0, (int) alive.size() - 1)];
		switch (uniformInt(0, 3)) {
			case 0: APP->engine->resetModule(some.module); figures.resetsAndRandomizes++; break;
			case 1: APP->engine->randomizeModule(some.module); figures.resetsAndRandomizes++; break;
			default: break;
		}
		draw(some);
		if (alive.size() >= 8 || uniformInt(0, 2) == 0) {
			size_t victim = (size_t) uniformInt(0, (int) alive.size() - 1);
			discard(alive[victim]);
			alive.erase(alive.begin() + (long) victim);
		}
	}
	for (Instance& instance : alive)
		discard(instance);
}

// Drives every parameter with random values every one to seven samples and
// every CV input with a new random voltage every sample, and checks sample by
// sample what comes back.
void automate(Instance& instance, const std::vector<EchoParam>& params, int cvPairs, int64_t samples, const std::string& label) {
	OstrelRackModule* m = instance.module;
	const int ksmps = m->ksmps;
	const size_t P = params.size();
	if (!check(m->csoundResult == 0, label + ": the echo orchestra compiles") ||
	    !check(m->lights.size() == P && m->inputs.size() == (size_t) cvPairs && m->outputs.size() == (size_t) cvPairs,
	           label + ": one light per parameter and the CV ports"))
		return;
	// What the orchestra should see in its next step: at first the primed values.
	std::vector<float> expected(P), sent(P);
	for (size_t j = 0; j < P; j++)
		expected[j] = params[j].value;
	std::vector<std::vector<float>> history((size_t) cvPairs, std::vector<float>((size_t) ksmps + 1, 0.f));
	int64_t nextChange = 0;
	for (int64_t call = 0; call < samples; call++) {
		if (call == nextChange) {
			for (size_t j = 0; j < P; j++)
				m->params[j].setValue((float) uniform(params[j].min, params[j].max));
			figures.parameterChanges += (int64_t) P;
			nextChange += uniformInt(1, 7);
		}
		const size_t slot = (size_t) (call % (ksmps + 1));
		for (int k = 0; k < cvPairs; k++) {
			float v = (float) uniform(-10, 10);
			history[(size_t) k][slot] = v;
			m->inputs[(size_t) k].setVoltage(v);
		}
		const bool boundary = call >= ksmps && (call - ksmps) % ksmps == 0;
		step(1);
		// The boundary holds each parameter to what its control may send; what it holds then is what was sent.
		if (boundary) {
			for (size_t j = 0; j < P; j++)
				sent[j] = m->params[j].getValue();
			for (size_t j = 0; j < P; j++) {
				figures.parameterValuesChecked++;
				if (m->lights[j].getBrightness() != expected[j]) {
					figures.lostParameterValues++;
					fail(label + ": parameter " + std::to_string(j) + " at sample " + std::to_string(call) + " reached the orchestra as " +
					     std::to_string(m->lights[j].getBrightness()) + ", expected " + std::to_string(expected[j]));
				}
			}
			expected = sent;
		}
		for (int k = 0; k < cvPairs; k++) {
			float want = call >= ksmps ? history[(size_t) k][(size_t) ((call - ksmps) % (ksmps + 1))] : 0.f;
			figures.cvSamplesChecked++;
			if (m->outputs[(size_t) k].getVoltage() != want) {
				figures.wrongCvSamples++;
				fail(label + ": CV output " + std::to_string(k) + " at sample " + std::to_string(call) + " is " +
				     std::to_string(m->outputs[(size_t) k].getVoltage()) + ", expected " + std::to_string(want));
			}
		}
	}
	check(m->csoundResult == 0, label + ": still running after " + std::to_string(samples) + " samples");
}

void automationPhase() {
	struct Config {
		int ksmps, params, cvPairs;
	};
	const Config configs[] = {{1, 8, 1}, {16, 64, 2}, {64, 200, 2}, {333, 32, 1}};
	const float sampleRate = 48000.f;
	APP->engine->setSampleRate(sampleRate);
	for (const Config& c : configs) {
		watchdog->enter("automation, ksmps " + std::to_string(c.ksmps), 900);
		std::vector<EchoParam> params = randomParams(c.params);
		Instance instance = build(echoCsd(c.ksmps, params, c.cvPairs), true);
		start(instance);
		automate(instance, params, c.cvPairs, (int64_t) (options.minutes * 60 * sampleRate),
		         "automation (ksmps " + std::to_string(c.ksmps) + ")");
		draw(instance);
		discard(instance);
	}
	APP->engine->setSampleRate(44100.f);
}

// Randomize, save, reload into a new module, compare; the loaded values reach
// the orchestra at the next boundary; reset brings the defaults back.
void patchPhase() {
	watchdog->enter("patches", 600);
	std::vector<EchoParam> params = randomParams(24);
	const std::string csd = echoCsd(8, params, 0);
	for (int r = 0; r < options.patches; r++) {
		const std::string label = "patch " + std::to_string(r);
		Instance a = build(csd, false, r % 20 == 0);
		APP->engine->randomizeModule(a.module);
		figures.resetsAndRandomizes++;
		for (size_t j = 0; j < a.module->params.size(); j++) {
			float v = a.module->params[j].getValue();
			float lo = j < params.size() ? params[j].min : 0.f, hi = j < params.size() ? params[j].max : 1.f;
			if (!(v >= lo && v <= hi))
				fail(label + ": randomize put parameter " + std::to_string(j) + " at " + std::to_string(v) + ", outside its range");
		}
		json_t* saved = headless::saveModule(a.module);
		char* text = json_dumps(saved, JSON_COMPACT);
		json_decref(saved);
		json_error_t error;
		json_t* loaded = text ? json_loads(text, 0, &error) : NULL;
		std::free(text);
		if (!check(loaded != NULL, label + ": the saved patch reads back as JSON")) {
			discard(a);
			continue;
		}
		Instance b = build(csd, false);
		headless::loadModule(b.module, loaded);
		json_decref(loaded);
		bool same = a.module->params.size() == b.module->params.size();
		for (size_t j = 0; same && j < a.module->params.size(); j++)
			same = a.module->params[j].getValue() == b.module->params[j].getValue();
		if (!same) {
			figures.patchMismatches++;
			fail(label + ": parameters differ after loading the saved patch");
		}
		// The second boundary's step sees what the first one wrote.
		start(b);
		step(8 + 8 + 1);
		for (size_t j = 0; j < params.size(); j++) {
			figures.parameterValuesChecked++;
			if (b.module->lights[j].getBrightness() != b.module->params[j].getValue()) {
				figures.lostParameterValues++;
				fail(label + ": loaded parameter " + std::to_string(j) + " did not reach the orchestra");
			}
		}
		APP->engine->resetModule(b.module);
		figures.resetsAndRandomizes++;
		for (size_t j = 0; j < b.module->params.size(); j++) {
			float want = j < params.size() ? params[j].defaultValue : 0.f;
			if (b.module->params[j].getValue() != want)
				fail(label + ": reset left parameter " + std::to_string(j) + " at " + std::to_string(b.module->params[j].getValue()));
		}
		figures.patchesRoundTripped++;
		discard(a);
		discard(b);
	}
}

// Every sample rate from 8000 to 192000 Hz against block lengths from 1 to
// 4096: Csound plays at the host's rate, and CV comes back one block later.
void ratePhase() {
	watchdog->enter("sample rates and block lengths", 600);
	const float rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
	const int blocks[] = {1, 2, 3, 16, 64, 100, 1024, 4096};
	for (float rate : rates) {
		APP->engine->setSampleRate(rate);
		for (int ksmps : blocks) {
			std::ostringstream csd;
			csd << "light bounds(0, 0, 4, 4), channel(\"sr\")\nlight bounds(0, 0, 4, 4), channel(\"ks\")\n"
			    << "cvinput bounds(0, 10, 24, 24), channel(\"in\")\ncvoutput bounds(0, 40, 24, 24), channel(\"out\")\n"
			    << "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = " << ksmps << "\n0dbfs = 1\n"
			    << "instr 1\n\tchnset sr, \"sr\"\n\tchnset ksmps, \"ks\"\n\ta1 chnget \"in\"\n\tchnset a1, \"out\"\nendin\n"
			    << "</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
			const std::string label = "rate " + std::to_string((int) rate) + " ksmps " + std::to_string(ksmps);
			Instance instance = build(csd.str(), false);
			OstrelRackModule* m = instance.module;
			figures.rateCases++;
			if (check(m->csoundResult == 0, label + ": compiles") && check(m->ksmps == ksmps, label + ": ksmps reads back")) {
				start(instance);
				std::vector<float> in;
				const int total = 3 * ksmps + 5;
				for (int n = 0; n < total; n++) {
					in.push_back((float) uniform(-5, 5));
					m->inputs[0].setVoltage(in.back());
					step(1);
					float want = n >= ksmps ? in[(size_t) (n - ksmps)] : 0.f;
					figures.cvSamplesChecked++;
					if (m->outputs[0].getVoltage() != want) {
						figures.wrongCvSamples++;
						fail(label + ": CV output at sample " + std::to_string(n));
						break;
					}
				}
				check(m->lights[0].getBrightness() == rate, label + ": the orchestra plays at the host's rate");
				check(m->lights[1].getBrightness() == (float) ksmps, label + ": the orchestra sees its ksmps");
			}
			discard(instance);
		}
	}
	APP->engine->setSampleRate(44100.f);
}

struct FailingOrchestra {
	const char* name;
	std::string csd;
	/** Text the user must see (in the module's or Csound's output). */
	const char* says;
	/** Whether the performance must have stopped by the end of the run. */
	bool stops;
};

std::string failingCsd(const std::string& instrument2, const std::string& score2) {
	return "cvinput bounds(0, 0, 24, 24), channel(\"in\")\ncvoutput bounds(0, 30, 24, 24), channel(\"out\")\n"
	       "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = 16\n0dbfs = 1\n"
	       "instr 1\n\ta1 chnget \"in\"\n\tchnset a1, \"out\"\nendin\ninstr 2\n" +
	       instrument2 + "\nendin\n</CsInstruments>\n<CsScore>\ni1 0 3600\n" + score2 + "\n</CsScore>\n</CsoundSynthesizer>\n";
}

std::vector<FailingOrchestra> failingOrchestras() {
	return {
		{"compile error", fixture("engine/no_compile.csd"), "Csound could not compile", true},
		{"unknown opcode in instrument 2", failingCsd("\ta2 notanopcode 1", "i2 0 1"), "Csound could not compile", true},
		{"init error", failingCsd("\ta2 oscili 1, 440, 99", "i2 0.01 1"), "INIT ERROR", false},
		{"performance error", failingCsd("\tkarr[] init 2\n\tkindex init 5\n\tkarr[kindex] = 1", "i2 0.01 1"), "PERF ERROR", false},
		{"exitnow", fixture("stress/exitnow_mid.csd"), "", true},
		{"fatal error", fixture("stress/fatal_mid.csd"), "memory allocate failure", true},
		{"score ends", fixture("engine/score_end.csd"), "", true},
	};
}

// Runs a failing orchestra for 0.2 s next to a healthy one; the failing one
// says what went wrong and stops (or goes on) cleanly, the healthy one plays on.
void runFailingOrchestra(const FailingOrchestra& f, const std::string& label) {
	Instance healthy = build(fixture("stress/copy_forever.csd"), false);
	Instance failing = build(f.csd, true);
	start(healthy);
	start(failing);
	std::string output = failing.output;
	int64_t frames = (int64_t) (0.2 * APP->engine->getSampleRate());
	{
		Capture capture;
		for (int64_t n = 0; n < frames; n++) {
			const float in = (float) uniform(-5, 5);
			healthy.module->inputs[0].setVoltage(in);
			if (!failing.module->inputs.empty())
				failing.module->inputs[0].setVoltage(in);
			step(1);
		}
		output += capture.finish();
	}
	check(healthy.module->csoundResult == 0, label + ": the healthy module next to it keeps playing");
	bool stopped = failing.module->csoundResult != 0;
	check(stopped == f.stops, label + (f.stops ? ": the performance stops" : ": the performance goes on"));
	if (stopped)
		figures.endedPerformances++;
	if (*f.says && !contains(output, f.says)) {
		figures.unexplainedFailures++;
		fail(label + ": the output does not say \"" + f.says + "\"");
	}
	// Outputs of a stopped module stay as they were.
	if (stopped && !failing.module->outputs.empty()) {
		float frozen = failing.module->outputs[0].getVoltage();
		step(64);
		check(failing.module->outputs[0].getVoltage() == frozen, label + ": outputs freeze once the performance stopped");
	}
	draw(failing);
	discard(failing);
	discard(healthy);
	figures.failingOrchestras++;
}

void failurePhase() {
	for (const FailingOrchestra& f : failingOrchestras()) {
		watchdog->enter(std::string("failing orchestra: ") + f.name, 300);
		runFailingOrchestra(f, std::string("orchestra \"") + f.name + "\"");
	}
}

// A module and its panel from the plug-in folder as it stands: one input tried.
Instance buildWithPanel() {
	figures.inputsTried++;
	return buildFromFolder(true, false);
}

// Builds, draws, runs and removes a module from whatever the plug-in folder
// holds; a module that could not compile must have said so.
void tryInput(const std::string& label, bool compileMustFail = false) {
	const auto started = std::chrono::steady_clock::now();
	Instance instance = buildWithPanel();
	OstrelRackModule* m = instance.module;
	if (m->csoundResult != 0 && !contains(instance.output, "Csound could not compile")) {
		figures.unexplainedFailures++;
		fail(label + ": the module did not compile and did not say so");
	}
	if (compileMustFail)
		check(m->csoundResult != 0, label + ": does not compile");
	start(instance);
	for (size_t k = 0; k < m->inputs.size(); k++)
		m->inputs[k].setVoltage(1.f);
	step(512);
	draw(instance);
	discard(instance);
	if (secondsSince(started) > 2)
		std::fprintf(stderr, "stress: %s took %.1f s\n", label.c_str(), secondsSince(started));
#ifdef OSTREL_HAS_LSAN
	// Every later check would report the same leak again: keep the first
	// input that leaked and stop looking.
	if (options.leakCheckEachInput && __lsan_do_recoverable_leak_check()) {
		options.leakCheckEachInput = false;
		std::error_code ec;
		fs::copy_file(folder->csdPath, "stress-leaking-input.csd", fs::copy_options::overwrite_existing, ec);
		fail(label + ": leaks (LeakSanitizer's report is above; the input is kept as stress-leaking-input.csd)");
	}
#endif
}

void tryCsd(const std::string& label, const std::string& text, bool compileMustFail = false) {
	folder->useCsd(text);
	tryInput(label, compileMustFail);
}

bool sameRecords(const std::vector<OstrelControl>& a, const std::vector<OstrelControl>& b) {
	if (a.size() != b.size())
		return false;
	for (size_t i = 0; i < a.size(); i++) {
		if (a[i].type != b[i].type || a[i].channel != b[i].channel || a[i].bounds != b[i].bounds || a[i].range != b[i].range ||
		    a[i].items != b[i].items || a[i].value != b[i].value)
			return false;
	}
	return true;
}

std::vector<OstrelControl> readRecords(const std::string& text) {
	folder->useCsd(text);
	Capture capture;
	std::vector<OstrelControl> records = OstrelParser::getOstrelControlVector(folder->csdPath);
	capture.finish();
	return records;
}

std::string mutate(const std::string& text) {
	static const char* tokens[] = {"bounds(", "range(", "channel(", "text(", "value(", "size(", "colour(", "corners(", ")", "(",
	                               "\"", ",", " ", "\n", "\r", "</", ";", "1e39", "-1e39", "nan", "inf", "-2147483649",
	                               "99999999999", "0x7fffffff", "rslider", "combobox", "cvinput", "cvoutput", "light", "image",
	                               "ksmps = 0\n", "0dbfs = 0\n", "sr = 1\n", "instr 1\n", "endin\n", "exitnow\n"};
	std::string s = text;
	int edits = uniformInt(1, 8);
	for (int e = 0; e < edits && !s.empty(); e++) {
		size_t at = (size_t) uniformInt(0, (int) s.size() - 1);
		switch (uniformInt(0, 4)) {
			case 0: s[at] = (char) uniformInt(0, 255); break;
			case 1: s.erase(at, (size_t) uniformInt(1, 16)); break;
			case 2: s.insert(at, tokens[uniformInt(0, (int) (sizeof(tokens) / sizeof(tokens[0])) - 1)]); break;
			case 3: s.insert(at, s.substr((size_t) uniformInt(0, (int) s.size() - 1), (size_t) uniformInt(1, 64))); break;
			default: s.insert(at, std::string((size_t) uniformInt(1, 4), (char) uniformInt(0, 255))); break;
		}
	}
	return s;
}

void inputPhase() {
	const std::string orchestra = "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = 32\n0dbfs = 1\n"
	                              "instr 1\nendin\n</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
	const std::string example = readFile(std::string(OSTREL_SOURCE_DIR) + "/examples/OstrelRack.csd");

	watchdog->enter("bad plug-in folders", 300);
	folder->removeCsd();
	tryInput("missing .csd", true);
	folder->makeCsdAFolder();
	tryInput("a folder where the .csd should be", true);
	tryCsd("empty file", "", true);
	tryCsd("blank lines only", "\n\n\n\r\n  \n", true);
	tryCsd("options but no orchestra", "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n</CsoundSynthesizer>\n", true);
	// Csound's file reader never returns when, before the closing tag, a
	// carriage return is followed by a NUL byte or ends the file: the module
	// refuses such files before Csound reads them.
	tryCsd("carriage return and NUL before the orchestra", std::string("label x\r\0\n", 10) + orchestra, true);
	tryCsd("a file ending in a carriage return", "label x\r", true);
	tryCsd("carriage return and NUL in the orchestra", withLineEnd(orchestra.substr(0, 60), "\r\n") + std::string("\r\0", 2) + orchestra.substr(60), true);
	for (const char* res : {"res/OstrelRack.svg", "res/Port.svg", "res/Screw.svg", "res/choice.svg", "res/Vera-Bold.ttf"}) {
		// An image line first, so that the panel also wants res/choice.svg.
		folder->useCsd("image bounds(0, 0, 20, 20)\n" + example);
		fs::remove(folder->dir + "/" + res);
		Instance instance = buildWithPanel();
		std::string path = folder->dir + "/" + res;
		if (!contains(instance.output, path)) {
			figures.unexplainedFailures++;
			fail(std::string("missing ") + res + ": nothing names the missing file");
		}
		start(instance);
		step(256);
		draw(instance);
		discard(instance);
		folder->restoreRes();
	}

	watchdog->enter("large and malformed files", 900);
	{
		// Short lines: Csound reads the file by growing its buffer a little at
		// a time, which the sanitizer build makes quadratic in the file size.
		std::string big;
		const char* kinds[] = {"rslider", "button", "checkbox", "combobox", "light", "label", "groupbox", "cvinput", "cvoutput", "screw"};
		for (int i = 0; i < 100000; i++) {
			big += kinds[i % 10];
			if (i % 20 == 0)
				big += " channel(\"c" + std::to_string(i) + "\") bounds(" + std::to_string(i % 400) + ", " + std::to_string(i % 300) + ")";
			else
				big += " x";
			big += "\n";
		}
		tryCsd("100,000-line interface section", big + orchestra);
	}
	{
		std::string mb(1 << 20, 'x');
		tryCsd("megabyte channel name", "rslider bounds(10, 10, 60, 60), channel(\"" + mb + "\")\n" + orchestra);
		tryCsd("megabyte caption", "rslider bounds(10, 10, 60, 60), channel(\"a\"), text(\"" + mb + "\")\n" + orchestra);
		tryCsd("megabyte line of words", "label " + std::string(1 << 20, ' ') + "text(\"a\")\n" + orchestra);
		std::string noNewline;
		while (noNewline.size() < (1u << 20))
			noNewline += "rslider bounds(1,2,3,4), ";
		tryCsd("megabyte without a line end", noNewline, true);
	}
	{
		std::string garbage;
		for (int i = 0; i < (1 << 16); i++)
			garbage += (char) uniformInt(0, 255);
		tryCsd("64 KB of random bytes", garbage, true);
		tryCsd("random bytes before an orchestra", garbage.substr(0, 4096) + "\n" + orchestra);
		tryCsd("NUL bytes in an interface line", std::string("rslider bounds(1, 2, 3, 4), chan\0nel(\"a\"), text(\"b\0c\")\n", 48) + orchestra);
	}
	tryCsd("non-UTF-8 bytes in captions and channels",
	       "form caption(\"\xff\xfe\xc3\x28\") size(120, 380)\n"
	       "rslider bounds(10, 10, 60, 60), channel(\"\xa0\xa1\"), text(\"\xe2\x28\xa1\xf0\x90\x28\xbc\")\n"
	       "label bounds(10, 80, 100, 20), text(\"\xc0\xaf\xed\xa0\x80\xf8\x88\x80\x80\x80\")\n"
	       "combobox bounds(10, 100, 80, 20), channel(\"w\"), text(\"\xff\", \"\xfe\xfe\")\n" +
	           orchestra);

	watchdog->enter("CR-LF line ends", 300);
	for (const std::string& text : validInstruments()) {
		const std::string crlfText = withLineEnd(text, "\r\n");
		std::vector<OstrelControl> lf = readRecords(text);
		std::vector<OstrelControl> crlf = readRecords(crlfText);
		if (!sameRecords(lf, crlf))
			figures.crlfDifferences++;
		tryCsd("CR-LF line ends", crlfText);
	}

	watchdog->enter("mutated instruments", 900);
	std::vector<std::string> instruments = validInstruments();
	for (int i = 0; i < options.mutations; i++)
		tryCsd("mutation " + std::to_string(i), mutate(instruments[(size_t) i % instruments.size()]));
}

// Modules whose process() moves from thread to thread every sample: healthy
// ones keep their exact timing, ones whose orchestras stop by a jump end
// cleanly, and all are destroyed on this thread, as the host's interface
// thread deletes modules.
void threadPhase() {
	struct Setup {
		int threads;
		headless::ThreadMoves moves;
		const char* name;
	};
	const Setup setups[] = {{2, headless::ThreadMoves::ROTATE, "two threads, moving every sample"},
	                        {3, headless::ThreadMoves::ROTATE, "three threads, moving every sample"},
	                        {4, headless::ThreadMoves::SHARED, "four threads sharing the modules"}};
	for (const Setup& setup : setups) {
		watchdog->enter(std::string("thread moves: ") + setup.name, 600);
		const std::string label = std::string("thread moves (") + setup.name + ")";
		std::vector<Instance> copies, enders;
		for (int i = 0; i < 2; i++)
			copies.push_back(build(fixture("stress/copy_forever.csd"), false));
		for (const char* name : {"stress/exitnow_mid.csd", "stress/fatal_mid.csd", "stress/exitnow_mid.csd", "stress/fatal_mid.csd"})
			enders.push_back(build(fixture(name), false, copies.size() + enders.size() == 2));
		std::vector<EchoParam> params = randomParams(16);
		Instance automated = build(echoCsd(16, params, 1), false);
		for (Instance& i : copies)
			start(i);
		for (Instance& i : enders)
			start(i);
		start(automated);
		headless::setEngineThreads(APP->engine, setup.threads, setup.moves);
		{
			Capture capture;
			// The automation steps the engine sample by sample, and with it
			// every other module: a quarter of a second in all.
			std::vector<std::vector<float>> in(copies.size());
			const int ksmps = 16;
			const int64_t frames = (int64_t) (0.25 * APP->engine->getSampleRate());
			std::vector<float> expected(params.size()), sent(params.size());
			for (size_t j = 0; j < params.size(); j++)
				expected[j] = params[j].value;
			for (int64_t n = 0; n < frames; n++) {
				for (size_t c = 0; c < copies.size(); c++) {
					in[c].push_back((float) uniform(-5, 5));
					copies[c].module->inputs[0].setVoltage(in[c].back());
				}
				if (n % 3 == 0) {
					for (size_t j = 0; j < params.size(); j++)
						automated.module->params[j].setValue((float) uniform(params[j].min, params[j].max));
					figures.parameterChanges += (int64_t) params.size();
				}
				const bool boundary = n >= ksmps && (n - ksmps) % ksmps == 0;
				step(1);
				if (boundary) {
					for (size_t j = 0; j < params.size(); j++)
						sent[j] = automated.module->params[j].getValue();
					for (size_t j = 0; j < params.size(); j++) {
						figures.parameterValuesChecked++;
						if (automated.module->lights[j].getBrightness() != expected[j]) {
							figures.lostParameterValues++;
							fail(label + ": parameter " + std::to_string(j) + " lost at sample " + std::to_string(n));
						}
					}
					expected = sent;
				}
				for (size_t c = 0; c < copies.size(); c++) {
					float want = n >= ksmps ? in[c][(size_t) (n - ksmps)] : 0.f;
					figures.cvSamplesChecked++;
					if (copies[c].module->outputs[0].getVoltage() != want) {
						figures.wrongCvSamples++;
						fail(label + ": CV of a healthy module wrong at sample " + std::to_string(n));
					}
				}
			}
			std::string output = capture.finish();
			check(contains(output, "memory allocate failure"), label + ": the fatal error says what went wrong");
		}
		headless::setEngineThreads(APP->engine, 1, headless::ThreadMoves::NONE);
		for (Instance& i : enders) {
			check(i.module->csoundResult != 0, label + ": an orchestra that stops by a jump stops");
			figures.endedPerformances++;
		}
		for (Instance& i : copies)
			check(i.module->csoundResult == 0, label + ": healthy modules play on");
		for (Instance& i : enders)
			discard(i);
		for (Instance& i : copies)
			discard(i);
		discard(automated);
	}
}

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
			std::cerr << "usage: ostrel_stress [--minutes M] [--modules N] [--mutations N] [--patches N] [--seed S] [--report FILE]\n"
			             "                     [--only lifecycle|automation|patches|rates|failures|inputs|threads]\n"
			             "                     [--leak-check-each-input]\n"
			             "  --minutes M         audio per automated module (default 1)\n"
			             "  --modules N         modules added and removed (default 300)\n"
			             "  --mutations N       mutated instruments tried (default 300)\n"
			             "  --patches N         patches round-tripped (default 200)\n"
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

} // namespace

int main(int argc, char** argv) {
	parseOptions(argc, argv);
	rng.seed(options.seed);
	const auto started = std::chrono::steady_clock::now();

	initCapture(fs::absolute("stress-capture.txt").string(), fs::absolute("stress-output.log").string());
#ifdef OSTREL_HAS_LSAN
	// Sanitizer reports must reach the terminal even while a case is captured.
	__sanitizer_set_report_fd((void*) (intptr_t) terminalStderr());
#endif
	const char* opcodeDir = std::getenv("OPCODE6DIR64");
	hadOpcodeDir = opcodeDir != nullptr;
	if (opcodeDir)
		originalOpcodeDir = opcodeDir;
	emptyOpcodeDir = ostreltest::makeTempDir("no-opcodes");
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
		                        {"threads", threadPhase}};
		for (const Phase& phase : phases) {
			if (!options.only.empty() && options.only != phase.name)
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
	report << line("modules created", figures.modulesCreated,
	               std::to_string(figures.modulesWithOpcodeLibraries) + " with Csound's opcode libraries, " +
	                   std::to_string(figures.panelsBuilt) + " with panels");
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
