// Per-sample cost of the module stepped by the stand-in engine, against a raw
// Csound host loop that does the same channel traffic the cheapest correct
// way (buffers resolved once, one block per ksmps samples), and against the
// same loop making its outputs finite as the module does. Prints one line
// per case, "ratio <case> <module cost / raw cost>", for scripts to read.
#include <headless/HostApp.hpp>
#include "../src/module/OstrelRackModule.hpp"
#include "../src/module/OutputVoltages.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Samples per timed chunk: a multiple of every case's ksmps, long enough for
// the clock (about a millisecond of work) and short enough that a moment of
// noise on the machine spoils few of them.
const int64_t CHUNK = 4096;

// Where the loops leave what they read, so that the compiler keeps the reads.
volatile float sink;

struct BenchCase {
	char letter;
	const char* description;
	int ksmps;
	int cvPairs;
	int params;
	int lights;
	/** Channels of the polyphonic V/OCT and gate inputs and the voice output; 0 for none. */
	int voices;
};

// The Csound name of channel c (1-based) of a polyphonic jack on `name`.
std::string voiceName(const std::string& name, int c) {
	return c == 1 ? name : name + "." + std::to_string(c);
}

// One orchestra per case: CV inputs copied to outputs, every parameter summed
// into a control value, every light fed from it.
std::string makeCsd(const BenchCase& c) {
	std::ostringstream s;
	for (int i = 0; i < c.cvPairs; i++) {
		s << "cvinput bounds(10, " << 10 + 30 * i << ", 24, 24), channel(\"in" << i << "\")\n";
		s << "cvoutput bounds(60, " << 10 + 30 * i << ", 24, 24), channel(\"out" << i << "\")\n";
	}
	for (int i = 0; i < c.params; i++)
		s << "rslider bounds(0, 0, 40, 40), channel(\"p" << i << "\"), range(0, 1, 0.5)\n";
	for (int i = 0; i < c.lights; i++)
		s << "light bounds(0, 0, 10, 10), channel(\"l" << i << "\")\n";
	if (c.voices > 0) {
		s << "cvinput bounds(10, 10, 24, 24), channel(\"voct\"), channels(" << c.voices << ")\n";
		s << "cvinput bounds(10, 40, 24, 24), channel(\"gate\"), channels(" << c.voices << ")\n";
		s << "cvoutput bounds(10, 70, 24, 24), channel(\"out\"), channels(" << c.voices << ")\n";
	}
	s << "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\n";
	s << "ksmps = " << c.ksmps << "\nnchnls = 1\n0dbfs = 1\n\ninstr 1\n";
	for (int i = 0; i < c.cvPairs; i++)
		s << "\ta" << i << " chnget \"in" << i << "\"\n\tchnset a" << i << ", \"out" << i << "\"\n";
	s << "\tksum = 0\n";
	for (int i = 0; i < c.params; i++)
		s << "\tkp" << i << " chnget \"p" << i << "\"\n\tksum += kp" << i << "\n";
	for (int i = 0; i < c.lights; i++)
		s << "\tchnset ksum * " << (i + 1) << " / 1000, \"l" << i << "\"\n";
	// One voice per channel: a sine at the channel's pitch, opened by its gate;
	// the output presents as many channels as the pitch cable carries.
	for (int v = 1; v <= c.voices; v++) {
		s << "\tkoct" << v << " = k(chnget:a(\"" << voiceName("voct", v) << "\"))\n";
		s << "\tasig" << v << " poscil 0.5, 261.63 * pow(2, koct" << v << ")\n";
		s << "\tchnset asig" << v << " * chnget:a(\"" << voiceName("gate", v) << "\") / 10, \"" << voiceName("out", v) << "\"\n";
	}
	if (c.voices > 0)
		s << "\tchnset chnget:k(\"voct.channels\"), \"out.channels\"\n";
	s << "endin\n</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
	return s.str();
}

double secondsSince(std::chrono::steady_clock::time_point start) {
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Silences Csound's and the reader's chatter while instances are made.
struct QuietStdout {
	int saved;
	QuietStdout() {
		std::fflush(stdout);
		saved = dup(1);
		FILE* null = std::fopen("/dev/null", "w");
		dup2(fileno(null), 1);
		std::fclose(null);
	}
	~QuietStdout() {
		std::fflush(stdout);
		dup2(saved, 1);
		close(saved);
	}
};

// The pitch of voice v, in volts per octave above C4: a chord over two octaves.
float voicePitch(int v) {
	return (float) v / 8.f;
}

// The module as the host runs it: made by its constructor from the plug-in
// folder, added to the engine, stepped one sample per process call.
class ModuleRun {
public:
	ModuleRun(const std::string& folder, const BenchCase& c) : cvPairs(c.cvPairs), voices(c.voices) {
		pluginInstance->path = folder;
		{
			QuietStdout quiet;
			module = new OstrelRackModule;
		}
		if (module->running.result != 0) {
			std::fprintf(stderr, "case %c: the module's orchestra did not compile\n", c.letter);
			std::exit(1);
		}
		APP->engine->addModule(module);
		// The inputs carry a steady voltage, as from a cable; the module still
		// moves every input and output sample through Csound's buffers.
		for (int k = 0; k < cvPairs; k++)
			module->inputs[k].setVoltage(0.25f * (k + 1));
		// Polyphonic cables into the pitch and gate inputs, and one out of the output.
		if (voices > 0) {
			for (int jack = 0; jack < 2; jack++) {
				module->inputs[jack].channels = (uint8_t) voices;
				for (int v = 0; v < voices; v++)
					module->inputs[jack].voltages[v] = jack == 0 ? voicePitch(v) : 10.f;
			}
			module->outputs[0].channels = 1;
		}
	}
	~ModuleRun() {
		APP->engine->removeModule(module);
		QuietStdout quiet;
		delete module;
	}
	void run(int64_t samples) {
		headless::stepEngine(APP->engine, samples);
		for (int k = 0; k < cvPairs; k++)
			sink = module->outputs[k].getVoltage();
		for (int v = 0; v < voices; v++)
			sink = module->outputs[0].getVoltage(v);
	}
	const rack::engine::Module& host() const { return *module; }

private:
	OstrelRackModule* module;
	int cvPairs;
	int voices;
};

// A host driving Csound directly, the cheapest correct way: channel buffers
// resolved once, one block every ksmps samples, the CV written and read in
// place, parameters written and lights read once per block. A guarded loop
// also makes every output voltage finite as the module does
// (OutputVoltages.hpp): after each block, each output's samples are scaled
// into floats and every one that is no finite float is set to 0, and each
// sample reads its floats; a block of fewer than four samples converts each
// sample as it is read instead, as the module's own exchange does then.
class RawRun {
public:
	RawRun(const std::string& csd, const BenchCase& c, bool guarded)
	    : c(c), guarded(guarded), in(c.cvPairs), out(c.cvPairs), params(c.params), lights(c.lights), paramValues(c.params, 0.5f),
	      lightValues(c.lights, 0.f), inputVoltages(c.cvPairs), outputVoltages(c.cvPairs) {
		{
			QuietStdout quiet;
			cs = new Csound();
			cs->SetOption((char*) "-n");
			cs->SetOption((char*) "-d");
			cs->SetOption((char*) "--sample-rate=44100.000000");
			cs->SetHostImplementedAudioIO(1, 0);
			if (cs->Compile(csd.c_str()) != 0) {
				std::fprintf(stderr, "case %c: the raw loop's orchestra did not compile\n", c.letter);
				std::exit(1);
			}
		}
		ksmps = cs->GetKsmps();
		for (int i = 0; i < c.cvPairs; i++) {
			channel(&in[i], "in" + std::to_string(i), CSOUND_AUDIO_CHANNEL | CSOUND_INPUT_CHANNEL);
			channel(&out[i], "out" + std::to_string(i), CSOUND_AUDIO_CHANNEL | CSOUND_OUTPUT_CHANNEL);
			inputVoltages[i] = 0.25f * (i + 1);
		}
		for (int i = 0; i < c.params; i++)
			channel(&params[i], "p" + std::to_string(i), CSOUND_CONTROL_CHANNEL | CSOUND_INPUT_CHANNEL);
		for (int i = 0; i < c.lights; i++)
			channel(&lights[i], "l" + std::to_string(i), CSOUND_CONTROL_CHANNEL | CSOUND_OUTPUT_CHANNEL);
		for (int v = 1; v <= c.voices; v++) {
			MYFLT* p;
			channel(&p, voiceName("voct", v), CSOUND_AUDIO_CHANNEL | CSOUND_INPUT_CHANNEL);
			voct.push_back(p);
			channel(&p, voiceName("gate", v), CSOUND_AUDIO_CHANNEL | CSOUND_INPUT_CHANNEL);
			gate.push_back(p);
			channel(&p, voiceName("out", v), CSOUND_AUDIO_CHANNEL | CSOUND_OUTPUT_CHANNEL);
			voiceOut.push_back(p);
			voctVoltages[v - 1] = voicePitch(v - 1);
			gateVoltages[v - 1] = 10.f;
		}
		if (c.voices > 0) {
			channel(&voctCount, "voct.channels", CSOUND_CONTROL_CHANNEL | CSOUND_INPUT_CHANNEL);
			channel(&gateCount, "gate.channels", CSOUND_CONTROL_CHANNEL | CSOUND_INPUT_CHANNEL);
			channel(&outCount, "out.channels", CSOUND_CONTROL_CHANNEL | CSOUND_OUTPUT_CHANNEL);
			*outCount = c.voices;
		}
		// These orchestras keep 0dbfs at 1: dividing by it is exactly multiplying by 1 / 0dbfs.
		outputScale = 1.0 / cs->Get0dBFS();
		zeroDBFS = (float) cs->Get0dBFS();
		// One block of finite voltages per output channel.
		finite.assign((size_t) ((c.cvPairs + c.voices) * ksmps), 0.f);
		for (int k = 0; k < c.cvPairs + c.voices; k++)
			finiteOf.push_back(&finite[(size_t) (k * ksmps)]);
	}
	~RawRun() {
		QuietStdout quiet;
		delete cs;
	}
	// The loop with and without the polyphonic traffic, so that the other
	// cases time the same loop as before there was one; and with and without
	// the outputs made finite, a block at a time or, for a block of fewer
	// than four samples, a sample at a time.
	void run(int64_t samples) {
		const Guard guard = !guarded ? UNGUARDED : ksmps < 4 ? EACH_SAMPLE : EACH_BLOCK;
		if (c.voices > 0)
			guard == UNGUARDED ? runLoop<true, UNGUARDED>(samples) : guard == EACH_BLOCK ? runLoop<true, EACH_BLOCK>(samples) : runLoop<true, EACH_SAMPLE>(samples);
		else
			guard == UNGUARDED ? runLoop<false, UNGUARDED>(samples) : guard == EACH_BLOCK ? runLoop<false, EACH_BLOCK>(samples) : runLoop<false, EACH_SAMPLE>(samples);
	}

private:
	/** How a loop makes its outputs finite. */
	enum Guard { UNGUARDED, EACH_BLOCK, EACH_SAMPLE };

	template <bool poly, Guard guard>
	void runLoop(int64_t samples) {
		for (int64_t n = 0; n < samples; n++) {
			if (index == ksmps) {
				index = 0;
				if (poly) {
					*voctCount = c.voices;
					*gateCount = c.voices;
				}
				cs->PerformKsmps();
				for (int j = 0; j < c.params; j++)
					*params[j] = paramValues[j];
				for (int i = 0; i < c.lights; i++)
					lightValues[i] = (float) *lights[i];
				if (poly)
					presented = std::min(std::max((int) (*outCount + 0.5), 1), c.voices);
				if (guard == EACH_BLOCK)
					makeFinite();
			}
			for (int k = 0; k < c.cvPairs; k++)
				in[k][index] = inputVoltages[k];
			for (int k = 0; k < c.cvPairs; k++)
				outputVoltages[k] = outputVoltage<guard>(out[k], k, index);
			if (poly) {
				for (int v = 0; v < c.voices; v++) {
					voct[v][index] = voctVoltages[v];
					gate[v][index] = gateVoltages[v];
				}
				for (int v = 0; v < presented; v++)
					voiceVoltages[v] = outputVoltage<guard>(voiceOut[v], c.cvPairs + v, index);
			}
			index++;
		}
		for (int k = 0; k < c.cvPairs; k++)
			sink = outputVoltages[k];
		for (int v = 0; v < c.voices; v++)
			sink = voiceVoltages[v];
		for (int i = 0; i < c.lights; i++)
			sink = lightValues[i];
	}

	// Sample `index` of the output channel whose buffer is `buffer` and whose finite block is finiteOf[slot].
	template <Guard guard>
	float outputVoltage(const MYFLT* buffer, int slot, int index) const {
		if (guard == UNGUARDED)
			return (float) (buffer[index] * outputScale);
		if (guard == EACH_SAMPLE)
			return ostrelOutputVoltage(buffer[index], true, outputScale, zeroDBFS);
		return finiteOf[(size_t) slot][index];
	}

	// After a block: every output channel's samples as finite voltages, the channels presented of the polyphonic one.
	// Out of line, as the module's conversion is.
	__attribute__((noinline)) void makeFinite() {
		for (int k = 0; k < c.cvPairs; k++)
			ostrelOutputVoltages(out[k], finiteOf[(size_t) k], ksmps, true, outputScale, zeroDBFS);
		for (int v = 0; v < presented; v++)
			ostrelOutputVoltages(voiceOut[v], finiteOf[(size_t) (c.cvPairs + v)], ksmps, true, outputScale, zeroDBFS);
	}

	void channel(MYFLT** p, const std::string& name, int kind) {
		if (csoundGetChannelPtr(cs->GetCsound(), p, name.c_str(), kind) != CSOUND_SUCCESS) {
			std::fprintf(stderr, "case %c: channel %s refused\n", c.letter, name.c_str());
			std::exit(1);
		}
	}

	const BenchCase c;
	const bool guarded;
	Csound* cs;
	int ksmps = 0;
	int index = 0;
	MYFLT outputScale = 1.0;
	float zeroDBFS = 1.f;
	/** The guarded loop's blocks of finite voltages, ksmps floats per output channel (the CV outputs, then the
	voices), and where each channel's block starts. */
	std::vector<float> finite;
	std::vector<float*> finiteOf;
	std::vector<MYFLT*> in, out, params, lights;
	std::vector<float> paramValues, lightValues, inputVoltages, outputVoltages;
	// The polyphonic case: a buffer per channel of each jack, the counts once per block.
	std::vector<MYFLT*> voct, gate, voiceOut;
	MYFLT* voctCount = nullptr;
	MYFLT* gateCount = nullptr;
	MYFLT* outCount = nullptr;
	int presented = 0;
	float voctVoltages[rack::engine::PORT_MAX_CHANNELS] = {};
	float gateVoltages[rack::engine::PORT_MAX_CHANNELS] = {};
	float voiceVoltages[rack::engine::PORT_MAX_CHANNELS] = {};
};

// What the engine costs by itself: stepping a module whose process does
// nothing, one call per sample as for the real module, with the same ports
// carrying the same channels, since the engine also works on every port each
// sample (its plug lights), as the host's does. It has an engine of its own,
// so that it runs in the same rounds as the other two loops.
class IdleRun {
public:
	struct IdleModule : rack::engine::Module {
		void process(const ProcessArgs& args) override { (void) args; }
	};
	/** The ports of the module it stands for, as they are while that one runs. */
	explicit IdleRun(const rack::engine::Module& shape) {
		module.config(0, (int) shape.inputs.size(), (int) shape.outputs.size(), 0);
		module.inputs = shape.inputs;
		module.outputs = shape.outputs;
		engine.addModule(&module);
	}
	~IdleRun() { engine.removeModule(&module); }
	void run(int64_t samples) { headless::stepEngine(&engine, samples); }

private:
	rack::engine::Engine engine;
	IdleModule module;
};

// Seconds per sample of the fastest of the chunks.
template <typename Run>
double timeChunk(Run& run, int64_t samples) {
	auto start = std::chrono::steady_clock::now();
	run.run(samples);
	return secondsSince(start) / (double) samples;
}

} // namespace

int main(int argc, char** argv) {
	// Usage: ostrel_bench_module_vs_raw [SECONDS_OF_AUDIO [CASE_LETTERS]]
	double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
	std::string only = argc > 2 ? argv[2] : "abcd";
	if (!(seconds > 0)) {
		std::fprintf(stderr, "usage: ostrel_bench_module_vs_raw [SECONDS_OF_AUDIO [CASE_LETTERS]]\n");
		return 2;
	}
	int64_t samples = (int64_t) (seconds * 44100.0);
	const BenchCase cases[] = {
		{'a', "two CV inputs copied to two CV outputs, ksmps 32", 32, 2, 0, 0, 0},
		{'b', "200 parameters and 16 lights, ksmps 16", 16, 0, 200, 16, 0},
		{'c', "two CV inputs copied to two CV outputs, ksmps 1", 1, 2, 0, 0, 0},
		{'d', "16-channel V/OCT and gate into 16 voices, ksmps 16", 16, 0, 0, 0, 16},
	};

	headless::initApp(44100.f);
	// A slow machine (or valgrind, for bench/count_instructions.sh) may take
	// longer to compile than a module waits in the host.
	OstrelRackModule::compileDeadlineSeconds = 120.0;
	rack::plugin::Plugin* plugin = new rack::plugin::Plugin;
	std::string root = (fs::temp_directory_path() / ("ostrel-bench-" + std::to_string(getpid()))).string();
	plugin->path = root;
	{
		QuietStdout quiet;
		init(plugin);
	}
	plugin->slug = "bench";

	// The engine column is what stepping a module that does nothing costs: the
	// host's part of the module's figure.
	// The guarded raw loop makes its outputs finite as the module does; own/guarded is the module's own cost
	// against it.
	std::printf("%-52s %14s %14s %15s %14s %8s %8s %12s\n", "case", "module ns/smp", "raw ns/smp", "guarded ns/smp", "engine ns/smp",
	            "ratio", "own", "own/guarded");
	std::vector<std::pair<char, double>> ratios, owns, guardedOwns;
	std::vector<std::pair<char, int64_t>> steppedSamples;
	for (const BenchCase& c : cases) {
		if (only.find(c.letter) == std::string::npos)
			continue;
		std::string folder = root + "/" + c.letter;
		fs::create_directories(folder);
		std::string csd = folder + "/bench.csd";
		std::ofstream(csd) << makeCsd(c);
		// The three loops live side by side and run in short alternating
		// chunks, so that they see the same machine; each keeps its fastest
		// chunk. The engine's own cost is measured in the same rounds.
		double bestModule = 1e9, bestRaw = 1e9, bestGuarded = 1e9, bestIdle = 1e9;
		// Samples each loop ran, the warm-ups included.
		int64_t stepped = 0;
		// Where each loop's memory lies moves its figure by up to a third here
		// (case a's raw loop took 5.8 or 7.5 ns a sample as it was made before
		// or after the module), so the loops are timed twice, made in one
		// order and then in the other, and each keeps its fastest chunk of both.
		for (int rawFirst = 0; rawFirst < 2; rawFirst++) {
			std::unique_ptr<RawRun> raw, guarded;
			std::unique_ptr<ModuleRun> module;
			if (rawFirst) {
				raw.reset(new RawRun(csd, c, false));
				guarded.reset(new RawRun(csd, c, true));
			}
			module.reset(new ModuleRun(folder, c));
			if (!rawFirst) {
				raw.reset(new RawRun(csd, c, false));
				guarded.reset(new RawRun(csd, c, true));
			}
			module->run(CHUNK);
			raw->run(CHUNK);
			guarded->run(CHUNK);
			IdleRun idle(module->host());
			idle.run(CHUNK);
			stepped += CHUNK;
			for (int64_t done = 0; done < samples; done += CHUNK) {
				bestRaw = std::min(bestRaw, timeChunk(*raw, CHUNK));
				bestGuarded = std::min(bestGuarded, timeChunk(*guarded, CHUNK));
				bestModule = std::min(bestModule, timeChunk(*module, CHUNK));
				bestIdle = std::min(bestIdle, timeChunk(idle, CHUNK));
				stepped += CHUNK;
			}
		}
		steppedSamples.push_back({c.letter, stepped});
		double ratio = bestModule / bestRaw;
		// The module's own cost: its figure less what the engine spends on any
		// module with its ports, against the raw loop.
		double own = std::max(bestModule - bestIdle, 0.0) / bestRaw;
		double guardedOwn = std::max(bestModule - bestIdle, 0.0) / bestGuarded;
		std::printf("%c: %-49s %14.1f %14.1f %15.1f %14.1f %8.3f %8.3f %12.3f\n", c.letter, c.description, bestModule * 1e9, bestRaw * 1e9,
		            bestGuarded * 1e9, bestIdle * 1e9, ratio, own, guardedOwn);
		ratios.push_back({c.letter, ratio});
		owns.push_back({c.letter, own});
		guardedOwns.push_back({c.letter, guardedOwn});
	}
	for (auto& r : ratios)
		std::printf("ratio %c %.2f\n", r.first, r.second);
	for (auto& r : owns)
		std::printf("own %c %.2f\n", r.first, r.second);
	for (auto& r : guardedOwns)
		std::printf("own-guarded %c %.3f\n", r.first, r.second);
	// For bench/count_instructions.sh, which divides what callgrind counted by them.
	for (auto& r : steppedSamples)
		std::printf("samples %c %lld\n", r.first, (long long) r.second);

	std::error_code ec;
	fs::remove_all(root, ec);
	return 0;
}
