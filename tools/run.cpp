// ostrelrack run: plays an instrument headlessly, one process() per sample.
#include "OstrelParser.hpp"
#include "module/Layout.hpp"
#include "Plot.hpp"
#include "Signals.hpp"
#include "ToolHost.hpp"
#include "commands.hpp"
#include "module/LeftOutOpcodes.hpp"
#include <headless/HostApp.hpp>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <locale>
#include <sndfile.h>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* RUN_USAGE =
	"usage: ostrelrack run PLUGIN_DIR|FILE.csd [--seconds S | --samples N] [--sample-rate R]\n"
	"                      [--input K=SIGNAL]... [--param J=V|J=V0@T0,...]... [--output-wav FILE] [--raw-volts]\n"
	"                      [--dump-outputs FILE|-] [--plot FILE.png [--plot-window T0:T1] [--plot-size WxH]]\n"
	"                      [--quiet] [--compile-limit S] [--step-limit S]\n"
	"  SIGNAL: a WAV file, dc:V, sine:FREQ[:AMP], impulse:N, gate:PERIOD[:WIDTH] (10 V for WIDTH seconds,\n"
	"          half the period by default, from 0 s) or steps:V0@T0,V1@T1,... (volts from times in seconds;\n"
	"          ~V@T ramps to V); dc:V1,V2,... and a WAV file of several channels make a polyphonic cable,\n"
	"          one channel per value (at most 16), and --input K.C=SIGNAL drives channel C (from 1) alone\n"
	"  --param J=V0@T0,V1@T1,... moves parameter J at those times (~V@T ramps to V); J=V holds it\n"
	"  WAV files are read and written as the host's audio interface does: full scale is 10 V, and a\n"
	"          polyphonic output is written as the sum of its channels; --raw-volts keeps volts as they are\n"
	"  --dump-outputs writes a line per sample: its index, then each output, a polyphonic one as its\n"
	"          channels joined by commas; with -, standard output carries the dump alone\n"
	"  --plot draws every input, timed parameter, output and light over time into a PNG, as a scope\n"
	"          would (the least and greatest value of each pixel column); --plot-window zooms into\n"
	"          T0..T1 seconds, --plot-size sets the picture (default 1200x0: as tall as its strips need)\n"
	"  --quiet keeps standard error to the summary and the tool's own messages\n"
	"  --compile-limit (default 60 s) bounds Csound's first compile and --step-limit (default 10 s) each\n"
	"          performance step; past one the run ends with status 3\n"
	"  a run is at most 24 hours of audio; no output may be the instrument's .csd or another output\n"
	"  status: 0; 1 when the instrument cannot be loaded or does not compile, Csound reported an init\n"
	"          or a performance error, or an output cannot be written; 2 for bad usage; 3 when a compile\n"
	"          or a step ran past its limit\n";

using tools::InputSignal;
using tools::parseIndex;
using tools::parseNumber;
using tools::TimedValue;

// The longest run a command line may ask for; a longer one is a mistake (or
// an overflow) rather than a plan.
const double MAX_RUN_SECONDS = 24 * 3600;
// The highest rate --sample-rate takes, which bounds --samples before the rate is known.
const double MAX_SAMPLE_RATE = 768000;

// --input K=SIGNAL, or K.C=SIGNAL for channel C (from 1, 0 for the whole cable).
struct InputOption {
	int input, channel;
	std::string signal;
};

struct RunOptions {
	std::string target;
	double seconds = 1.0;
	int64_t samples = -1;
	/** --samples as given, for a message. */
	std::string samplesText;
	double sampleRate = 44100.0;
	std::vector<InputOption> inputs;
	std::vector<std::pair<int, std::string>> params;
	std::string outputWav;
	std::string dumpOutputs;
	tools::WavScale wavScale;
	std::string plot;
	std::string plotWindow;
	int plotWidth = 1200, plotHeight = 0;
	bool quiet = false;
	double compileLimit = tools::DEFAULT_COMPILE_LIMIT, stepLimit = tools::DEFAULT_STEP_LIMIT;

	int64_t totalSamples() const { return samples >= 0 ? samples : (int64_t) std::llround(seconds * sampleRate); }
};

bool splitAssignment(const std::string& text, std::string* left, std::string* right) {
	std::string::size_type eq = text.find('=');
	if (eq == std::string::npos)
		return false;
	*left = text.substr(0, eq);
	*right = text.substr(eq + 1);
	return true;
}

// Whether the run asked for is at most 24 hours of audio at its rate; *error says why not.
bool checkRunLength(const RunOptions& o, std::string* error) {
	const double limit = MAX_RUN_SECONDS * o.sampleRate;
	std::ostringstream text;
	text.imbue(std::locale::classic());
	if (o.samples >= 0 && (double) o.samples > limit)
		text << "--samples " << o.samplesText << " is more than 24 hours of audio at " << o.sampleRate << " Hz ("
		     << (int64_t) limit << " samples), the longest run";
	else if (o.samples < 0 && o.seconds > MAX_RUN_SECONDS)
		text << "--seconds " << o.seconds << " is more than 24 hours (" << MAX_RUN_SECONDS << " s), the longest run";
	*error = text.str();
	return error->empty();
}

bool parseInputOption(const std::string& v, InputOption* input) {
	std::string left, right;
	if (!splitAssignment(v, &left, &right))
		return false;
	std::string::size_type dot = left.find('.');
	input->channel = 0;
	input->signal = right;
	if (dot != std::string::npos && (!parseIndex(left.substr(dot + 1), &input->channel) || input->channel < 1 || input->channel > 16))
		return false;
	return parseIndex(left.substr(0, dot), &input->input);
}

// "WxH", the x also written as a multiplication sign.
bool parsePlotSize(const std::string& v, RunOptions* o) {
	const std::string times = "\xc3\x97";
	std::string::size_type x = v.find('x'), width = 1;
	if (x == std::string::npos && (x = v.find(times)) != std::string::npos)
		width = times.size();
	return x != std::string::npos && parseIndex(v.substr(0, x), &o->plotWidth) && parseIndex(v.substr(x + width), &o->plotHeight) &&
	       o->plotWidth >= 300 && o->plotWidth <= 8000 && (o->plotHeight == 0 || (o->plotHeight >= 100 && o->plotHeight <= 8000));
}

// One option with its value; false with *error set when the value is bad. *known is false for no such option.
bool parseValueOption(const std::string& arg, const std::string& v, RunOptions* o, bool* known, std::string* error) {
	std::string left, right;
	double number = 0;
	*known = true;
	if (arg == "--seconds") {
		if (!parseNumber(v, &o->seconds) || o->seconds < 0)
			*error = "bad --seconds \"" + v + "\"";
	}
	else if (arg == "--samples") {
		if (!parseNumber(v, &number) || number < 0 || number != std::floor(number))
			*error = "bad --samples \"" + v + "\"";
		// Held below the limit at the highest rate before it becomes an integer.
		o->samples = (int64_t) std::min(std::max(number, 0.0), MAX_RUN_SECONDS * MAX_SAMPLE_RATE + 1);
		o->samplesText = v;
	}
	else if (arg == "--sample-rate") {
		if (!parseNumber(v, &o->sampleRate) || o->sampleRate < 1000 || o->sampleRate > MAX_SAMPLE_RATE)
			*error = "bad --sample-rate \"" + v + "\" (1000 to 768000)";
	}
	else if (arg == "--input") {
		InputOption input;
		if (!parseInputOption(v, &input))
			*error = "bad --input \"" + v + "\" (K=SIGNAL, or K.C=SIGNAL for channel C from 1 to 16)";
		o->inputs.push_back(input);
	}
	else if (arg == "--param") {
		int j;
		if (!splitAssignment(v, &left, &right) || !parseIndex(left, &j))
			*error = "bad --param \"" + v + "\" (J=V, or J=V0@T0,V1@T1,...)";
		else if (!tools::isTimedValue(right) && !parseNumber(right, &number))
			*error = "bad --param \"" + v + "\": the value \"" + right + "\" is not a number";
		o->params.push_back({j, right});
	}
	else if (arg == "--plot-size") {
		if (!parsePlotSize(v, o))
			*error = "bad --plot-size \"" + v + "\" (WxH in pixels: W from 300 to 8000, H 0 for as tall as the strips need, or 100 to 8000)";
	}
	else if (arg == "--compile-limit") {
		tools::parseLimit(arg, v, &o->compileLimit, error);
	}
	else if (arg == "--step-limit") {
		tools::parseLimit(arg, v, &o->stepLimit, error);
	}
	else {
		std::string* text = arg == "--output-wav" ? &o->outputWav : arg == "--dump-outputs" ? &o->dumpOutputs
		                    : arg == "--plot" ? &o->plot : arg == "--plot-window" ? &o->plotWindow : nullptr;
		*known = text != nullptr;
		if (text)
			*text = v;
	}
	return error->empty();
}

bool parseRunOptions(const std::vector<std::string>& args, RunOptions* o, std::string* error) {
	for (size_t i = 0; i < args.size(); i++) {
		const std::string& arg = args[i];
		if (arg == "--quiet" || arg == "--raw-volts") {
			(arg == "--quiet" ? o->quiet : o->wavScale.raw) = true;
			continue;
		}
		bool known = false;
		if (arg.rfind("--", 0) == 0 && i + 1 < args.size()) {
			if (!parseValueOption(arg, args[i + 1], o, &known, error))
				return false;
			if (known) {
				i++;
				continue;
			}
		}
		if (!arg.empty() && arg[0] == '-') {
			const char* withValue[] = {"--seconds", "--samples", "--sample-rate", "--input", "--param", "--output-wav", "--dump-outputs",
			                           "--plot", "--plot-window", "--plot-size", "--compile-limit", "--step-limit"};
			*error = "unknown option " + arg;
			for (const char* name : withValue) {
				if (arg == name)
					*error = arg + " needs a value";
			}
			return false;
		}
		if (!o->target.empty()) {
			*error = "more than one instrument given (" + o->target + ", " + arg + ")";
			return false;
		}
		o->target = arg;
	}
	if (o->target.empty()) {
		*error = "no instrument given";
		return false;
	}
	if (o->plot.empty() && (!o->plotWindow.empty() || o->plotWidth != 1200 || o->plotHeight != 0)) {
		*error = "--plot-window and --plot-size shape a plot: give --plot FILE.png as well";
		return false;
	}
	// The rate may come after the length, so the length is checked once all are read.
	return checkRunLength(*o, error);
}

// The plot's span of samples from --plot-window T0:T1, or the whole run; false with *error set for a bad window.
bool plotSpan(const RunOptions& o, int64_t total, int64_t* first, int64_t* end, std::string* error) {
	*first = 0;
	*end = total;
	if (o.plotWindow.empty())
		return true;
	std::string::size_type colon = o.plotWindow.find(':');
	double t0, t1;
	const double seconds = (double) total / o.sampleRate;
	if (colon == std::string::npos || !parseNumber(o.plotWindow.substr(0, colon), &t0) || !parseNumber(o.plotWindow.substr(colon + 1), &t1) ||
	    t0 < 0 || t1 <= t0 || t1 > seconds + 1e-9) {
		std::ostringstream text;
		text.imbue(std::locale::classic());
		text << "bad --plot-window \"" << o.plotWindow << "\" (T0:T1 in seconds, 0 <= T0 < T1 <= " << seconds << ", the run's length)";
		*error = text.str();
		return false;
	}
	*first = (int64_t) std::llround(t0 * o.sampleRate);
	*end = std::max(*first + 1, (int64_t) std::llround(t1 * o.sampleRate));
	return true;
}

// One CV input's cable: a signal for all of its channels, or (K.C) one per channel.
struct Cable {
	bool driven = false;
	bool byChannel = false;
	InputSignal whole;
	std::vector<InputSignal> perChannel;
	std::vector<bool> given;
	int channels = 1;

	float at(int64_t n, double sampleRate, int c) const {
		if (!byChannel)
			return whole.at(n, sampleRate, c);
		return given[(size_t) c] ? perChannel[(size_t) c].at(n, sampleRate, 0) : 0.f;
	}
};

// A parameter that --param moves over time, or holds.
struct ParamDrive {
	int param;
	bool timed;
	TimedValue value;
	float last = NAN;
};

// Every input and parameter the command line drives.
struct Drive {
	std::vector<Cable> cables;
	std::vector<ParamDrive> params;
};

int refuse(const std::string& message) {
	std::cerr << "ostrelrack run: " << message << "\n";
	return 2;
}

// Reads every --input into drive->cables and plugs the cables. Returns 0, or 2 with the message printed.
int applyInputs(const RunOptions& o, double runSeconds, rack::engine::Module* module, Drive* drive) {
	drive->cables.assign(module->inputs.size(), Cable());
	for (const InputOption& in : o.inputs) {
		const std::string name = "--input " + std::to_string(in.input) + (in.channel ? "." + std::to_string(in.channel) : "");
		if (in.input >= (int) module->inputs.size())
			return refuse(name + ": the instrument has " + std::to_string(module->inputs.size()) + " CV inputs");
		Cable& cable = drive->cables[(size_t) in.input];
		if (cable.driven && cable.byChannel != (in.channel > 0))
			return refuse(name + ": input " + std::to_string(in.input) + " is given both whole (K=SIGNAL) and by channel (K.C=SIGNAL); give one form");
		InputSignal signal;
		std::string error;
		if (!tools::parseInputSignal(in.signal, o.sampleRate, runSeconds, o.wavScale, &signal, &error))
			return refuse(name + ": " + error);
		cable.driven = true;
		cable.byChannel = in.channel > 0;
		if (!cable.byChannel) {
			cable.whole = signal;
			cable.channels = signal.channels;
		}
		else {
			if (signal.channels != 1)
				return refuse(name + ": a channel takes a signal of one channel, and \"" + in.signal + "\" has " + std::to_string(signal.channels));
			cable.perChannel.resize(16);
			cable.given.resize(16, false);
			cable.perChannel[(size_t) in.channel - 1] = signal;
			cable.given[(size_t) in.channel - 1] = true;
			cable.channels = std::max(cable.channels, in.channel);
		}
		module->inputs[(size_t) in.input].channels = (uint8_t) cable.channels;
	}
	return 0;
}

// Reads every --param into drive->params, setting the held ones; `parameters` is how many the instrument's file
// gives the module. Returns 0, or 2 with the message printed.
int applyParams(const RunOptions& o, double runSeconds, size_t parameters, rack::engine::Module* module, Drive* drive) {
	for (const auto& param : o.params) {
		const std::string name = "--param " + std::to_string(param.first);
		if (param.first >= (int) parameters)
			return refuse(name + ": the instrument has " + std::to_string(parameters) + " parameters" +
			              (parameters > 0 ? " (0 to " + std::to_string(parameters - 1) + ")" : ""));
		ParamDrive p{param.first, tools::isTimedValue(param.second), TimedValue()};
		if (p.timed) {
			std::string error;
			if (!tools::parseTimedValue(param.second, runSeconds, &p.value, &error))
				return refuse(name + ": " + error);
			p.value.before = module->params[(size_t) p.param].getValue();
		}
		else {
			double v;
			parseNumber(param.second, &v);
			module->paramQuantities[(size_t) p.param]->setValue((float) v);
		}
		drive->params.push_back(p);
	}
	// Every output has a cable in it, so that a polyphonic one can present its channels.
	for (rack::engine::Output& output : module->outputs)
		output.channels = 1;
	return 0;
}

// The outputs of a block's frames as the exchange holds them, frame by frame and
// output by output: each output's channel count and its first channel, and, in a
// frame where it presents more than one channel, all PORT_MAX_CHANNELS voltages
// of which the first `count` are the port's. A mono frame costs one float.
struct OutputBlock {
	size_t outputs;
	const uint8_t* channels;
	const float* firstChannel;
	/** Read only where the frame's count is above 1. */
	const float* allChannels;
	/** Whether an output of any frame presents more than one channel. */
	bool manyChannels;

	/** Where output k of frame i is in channels and firstChannel, and, times PORT_MAX_CHANNELS, in allChannels. */
	size_t slot(int64_t i, size_t k) const { return (size_t) i * outputs + k; }
	/** Channel c of the output at `slot`: 0, or one below its count. */
	float voltage(size_t slot, int c) const { return c == 0 ? firstChannel[slot] : allChannels[slot * rack::engine::PORT_MAX_CHANNELS + (size_t) c]; }
};

// Where the output frames go: the --dump-outputs text and the --output-wav
// file. Owns both files; every write is checked, and the first failure ends the run.
class RunOutputs {
public:
	RunOutputs(size_t outputCount, tools::WavScale scale) : channels(std::max<size_t>(outputCount, 1)), voltsPerFullScale(scale.voltsPerFullScale()) {}
	~RunOutputs() { close(); }
	RunOutputs(const RunOutputs&) = delete;
	RunOutputs& operator=(const RunOutputs&) = delete;

	// Opens what the options ask for, the dump first (on dataFd for "-"). False with error() set when one cannot be.
	bool open(const RunOptions& o, double sampleRate, int dataFd) {
		if (!o.dumpOutputs.empty()) {
			dumpName = o.dumpOutputs == "-" ? "standard output" : o.dumpOutputs;
			dump = o.dumpOutputs == "-" ? fdopen(dup(dataFd), "w") : std::fopen(o.dumpOutputs.c_str(), "w");
			if (!dump)
				return fail("cannot write " + dumpName + ": " + std::strerror(errno));
		}
		if (!o.outputWav.empty()) {
			wavName = o.outputWav;
			SF_INFO info;
			std::memset(&info, 0, sizeof(info));
			info.samplerate = (int) std::lround(sampleRate);
			info.channels = (int) channels;
			info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
			wav = sf_open(o.outputWav.c_str(), SFM_WRITE, &info);
			if (!wav)
				return fail("cannot write " + o.outputWav + ": " + sf_strerror(NULL));
			wavBlock.assign(WAV_BLOCK_FRAMES * channels, 0.f);
		}
		return true;
	}

	// The block's frames 0 .. count - 1, for samples first on, frame by frame: each output's channels summed into
	// the WAV file, every channel into the dump. *handed is the frames handed on: all of them, or up to and with
	// the one whose writing failed. False once a write failed.
	bool write(int64_t first, const OutputBlock& block, int64_t count, int64_t* handed) {
		if (wav && !dump && !block.manyChannels)
			return writeWavOfOneChannel(block, count, handed);
		for (int64_t i = 0; i < count; i++) {
			if ((wav && !writeWav(block, i)) || (dump && !writeDump(first + i, block, i))) {
				*handed = i + 1;
				return false;
			}
		}
		*handed = count;
		return true;
	}

	// Closes both files; false with error() set when what was written did not all reach them.
	bool close() {
		if (wav) {
			bool flushed = flushWav();
			int closed = sf_close(wav);
			wav = nullptr;
			if (flushed && closed != 0)
				fail("cannot write " + wavName + ": " + sf_error_number(closed));
		}
		if (dump) {
			int flushed = std::fflush(dump);
			int saved = errno;
			bool bad = flushed != 0 || std::ferror(dump);
			bad = std::fclose(dump) != 0 || bad;
			dump = nullptr;
			if (bad)
				fail("cannot write " + dumpName + ": " + std::strerror(flushed ? saved : errno));
		}
		return message.empty();
	}

	const std::string& error() const { return message; }

private:
	// The WAV file is written a block of frames at a time: libsndfile writes
	// through to the file on every call.
	static const size_t WAV_BLOCK_FRAMES = 4096;
	size_t channels;
	float voltsPerFullScale;
	FILE* dump = nullptr;
	SNDFILE* wav = nullptr;
	std::string dumpName, wavName, message;
	/** WAV_BLOCK_FRAMES frames of `channels` samples, the first wavFrames of them written. */
	std::vector<float> wavBlock;
	size_t wavFrames = 0;

	// Frame i of the block into the WAV file. False once a write failed.
	bool writeWav(const OutputBlock& block, int64_t i) {
		float* to = wavBlock.data() + wavFrames * channels;
		for (size_t k = 0; k < block.outputs; k++) {
			const size_t slot = block.slot(i, k);
			float sum = block.firstChannel[slot];
			for (int c = 1; c < block.channels[slot]; c++)
				sum += block.voltage(slot, c);
			to[k] = sum / voltsPerFullScale;
		}
		if (block.outputs == 0)
			to[0] = 0.f;
		return ++wavFrames < WAV_BLOCK_FRAMES || flushWav();
	}

	// write() for the WAV file alone and a block whose every output presents one channel (or none): the block's
	// first channels, scaled, are the file's frames, copied a stretch at a time up to each full WAV block.
	bool writeWavOfOneChannel(const OutputBlock& block, int64_t count, int64_t* handed) {
		for (int64_t i = 0; i < count;) {
			const size_t frames = std::min((size_t) (count - i), WAV_BLOCK_FRAMES - wavFrames);
			float* to = wavBlock.data() + wavFrames * channels;
			const float* from = block.firstChannel + block.slot(i, 0);
			if (block.outputs == 0)
				std::fill(to, to + frames, 0.f);
			for (size_t j = 0; j < frames * block.outputs; j++)
				to[j] = from[j] / voltsPerFullScale;
			wavFrames += frames;
			i += (int64_t) frames;
			if (wavFrames == WAV_BLOCK_FRAMES && !flushWav()) {
				*handed = i;
				return false;
			}
		}
		*handed = count;
		return true;
	}

	// Frame i of the block, sample n, as a line of the dump. False once a write failed.
	bool writeDump(int64_t n, const OutputBlock& block, int64_t i) {
		std::fprintf(dump, "%lld", (long long) n);
		for (size_t k = 0; k < block.outputs; k++) {
			const size_t slot = block.slot(i, k);
			std::fprintf(dump, " %g", block.firstChannel[slot]);
			for (int c = 1; c < block.channels[slot]; c++)
				std::fprintf(dump, ",%g", block.voltage(slot, c));
		}
		if (std::fputc('\n', dump) == EOF || ((n & 4095) == 4095 && std::ferror(dump)))
			return fail("cannot write " + dumpName + ": " + std::strerror(errno));
		return true;
	}

	bool fail(const std::string& text) {
		if (message.empty())
			message = text;
		return false;
	}

	bool flushWav() {
		if (wavFrames == 0)
			return true;
		sf_count_t frames = (sf_count_t) wavFrames;
		sf_count_t written = sf_writef_float(wav, wavBlock.data(), frames);
		wavFrames = 0;
		if (written != frames)
			return fail("cannot write " + wavName + ": " + (sf_error(wav) ? sf_strerror(wav) : std::strerror(errno)) + " (" +
			            std::to_string(written) + " of " + std::to_string(frames) + " frames written)");
		return true;
	}
};

// What the playing loop measured of each output: peak and sum of squares over
// its finite samples, and how many were not finite (NaN or infinity), which
// would otherwise vanish into a peak (NaN) or swamp it (infinity).
struct OutputFigures {
	int64_t samples = 0;
	std::vector<double> peak, sumSquares;
	std::vector<int64_t> nonFinite, firstNonFinite;
	/** The channels each output presented at the end; the figures are of channel 1. */
	std::vector<int> channelsAtEnd;

	void resize(size_t outputs) {
		peak.assign(outputs, 0.0);
		sumSquares.assign(outputs, 0.0);
		nonFinite.assign(outputs, 0);
		firstNonFinite.assign(outputs, -1);
		channelsAtEnd.assign(outputs, 1);
	}

	// Measures output k over `count` samples from sample `first` on, whose voltages lie `stride` floats apart from v.
	void measure(size_t k, const float* v, size_t stride, int64_t count, int64_t first) {
		double top = peak[k], sum = sumSquares[k];
		for (int64_t i = 0; i < count; i++, v += stride) {
			if (!std::isfinite(*v)) {
				if (nonFinite[k]++ == 0)
					firstNonFinite[k] = first + i;
				continue;
			}
			top = std::max(top, (double) std::fabs(*v));
			sum += (double) *v * *v;
		}
		peak[k] = top;
		sumSquares[k] = sum;
	}
};

// The plot's strips for a module: one per driven input, timed parameter, output and light, in that order of kinds,
// each named after its record (a jack's caption, else its channel). Entry k of each list holds the traces of port
// k's strip, or NULL where it has none.
struct PlotStrips {
	std::vector<tools::PlotRecorder::Trace*> inputs, params, outputs, lights;
};

std::string recordName(const OstrelControl* record, const char* kind, size_t k) {
	if (record && !record->caption.empty())
		return record->caption;
	if (record && !record->channel.empty())
		return record->channel;
	return std::string(kind) + " " + std::to_string(k);
}

// A jack's caption is its first text entry, as its panel shows it; else its channel names it.
std::string jackName(const OstrelControl* record, const char* kind, size_t k) {
	if (record && !record->items.empty() && !record->items[0].empty())
		return record->items[0];
	return recordName(record, kind, k);
}

// The records of the file's interface section, and their layout: the lists the module numbers its ports from.
struct Records {
	std::vector<OstrelControl> controls;
	OstrelLayout layout;
	/** The record of id k in one of the layout's lists, NULL past its end. */
	const OstrelControl* find(const std::vector<size_t>& list, size_t k) const { return k < list.size() ? &controls[list[k]] : nullptr; }
};

Records readRecords(const std::string& csd) {
	Records records;
	std::ifstream file(csd, std::ios::in | std::ios::binary);
	records.controls = OstrelParser::getControlsFromStream(file, false);
	records.layout = OstrelLayout::of(records.controls);
	return records;
}

PlotStrips addStrips(tools::PlotRecorder& plot, const Records& records, rack::engine::Module* module, const Drive& drive) {
	std::vector<int> inputs, params, outputs, lights;
	for (size_t k = 0; k < drive.cables.size(); k++) {
		const Cable& c = drive.cables[k];
		inputs.push_back(c.driven ? plot.addStrip(tools::PlotRecorder::INPUT, jackName(records.find(records.layout.inputs(), k), "input", k), c.channels) : -1);
	}
	for (const ParamDrive& p : drive.params) {
		rack::engine::ParamQuantity* q = module->paramQuantities[(size_t) p.param];
		params.push_back(p.timed ? plot.addStrip(tools::PlotRecorder::PARAMETER, recordName(records.find(records.layout.parameters(), (size_t) p.param), "parameter", (size_t) p.param),
		                                           1, nvgRGB(0, 0, 0), q->getMinValue(), q->getMaxValue())
		                           : -1);
	}
	for (size_t k = 0; k < module->outputs.size(); k++) {
		const OstrelControl* record = records.find(records.layout.outputs(), k);
		outputs.push_back(plot.addStrip(tools::PlotRecorder::OUTPUT, jackName(record, "output", k), record ? record->channels : 16));
	}
	for (size_t i = 0; i < module->lights.size(); i++) {
		const OstrelControl* record = records.find(records.layout.lights(), i);
		NVGcolor colour = record && record->colour.a > 0 ? record->colour : nvgRGB(230, 230, 230);
		colour.a = 1;
		lights.push_back(plot.addStrip(tools::PlotRecorder::LIGHT, recordName(record, "light", i), 1, colour));
	}
	// The strips are all added, so their traces stay where they are.
	auto traces = [&](const std::vector<int>& strips) {
		std::vector<tools::PlotRecorder::Trace*> t;
		for (int strip : strips)
			t.push_back(strip >= 0 ? plot.traces(strip) : nullptr);
		return t;
	};
	return PlotStrips{traces(inputs), traces(params), traces(outputs), traces(lights)};
}

// What play() works with besides the module.
struct Playing {
	Drive& drive;
	RunOutputs& outputs;
	tools::StallGuard& guard;
	tools::PlotRecorder* plot;
	const PlotStrips& strips;
	double sampleRate;
};

// The most frames one stepEngine() call plays: the engine takes its lock and
// sets the floating-point mode once for them, as the host's engine does once a block.
const int64_t BLOCK_FRAMES = 512;

// The frames of a block: BLOCK_FRAMES, or $OSTREL_RUN_BLOCK_FRAMES (1 to BLOCK_FRAMES), with which the tests
// check that where the blocks fall changes nothing of what a run writes.
int64_t blockFrames() {
	const char* text = std::getenv("OSTREL_RUN_BLOCK_FRAMES");
	int frames = 0;
	if (text && parseIndex(text, &frames) && frames >= 1 && frames <= BLOCK_FRAMES)
		return frames;
	return BLOCK_FRAMES;
}

// One block's traffic with the module, as the host's audio interface trades
// its buffers with the engine. Before the block the tool works out every
// frame's input voltages and timed parameter values; inside the engine's step
// the hook only copies: each frame's values into the module before it plays,
// and its outputs (with, for a plot, its parameters and lights) out after.
// Every value is worked out and written outside the engine's floating-point
// mode, as when the tool stepped one sample at a time. A frame that moves no
// input or parameter and plots nothing costs the hook one call, the step
// guard's two stores and two stores an output.
class BlockExchange : public headless::FrameHook {
public:
	BlockExchange(rack::engine::Module* module, const Playing& p, int64_t frames)
	    : module(module), p(p), guard(p.guard), outputs(module->outputs.data()), outputCount(module->outputs.size()),
	      lightCount(p.plot ? module->lights.size() : 0) {
		// Nothing here reads the ports' plug lights.
		plugLights = false;
		for (size_t k = 0; k < p.drive.cables.size(); k++) {
			for (int c = 0; p.drive.cables[k].driven && c < p.drive.cables[k].channels; c++)
				inputSlots.push_back({k, c});
		}
		for (size_t i = 0; i < p.drive.params.size(); i++) {
			if (p.drive.params[i].timed)
				timedParams.push_back(i);
		}
		drives = !inputSlots.empty() || !timedParams.empty();
		beforeFrames = drives;
		inputs.resize((size_t) frames * inputSlots.size());
		paramValues.resize((size_t) frames * timedParams.size());
		paramSets.resize(paramValues.size());
		paramsRead.resize(paramValues.size());
		channels.resize((size_t) frames * outputCount);
		firstChannel.resize(channels.size());
		allChannels.resize(channels.size() * rack::engine::PORT_MAX_CHANNELS);
		lights.resize((size_t) frames * lightCount);
		block = OutputBlock{outputCount, channels.data(), firstChannel.data(), allChannels.data(), false};
		channelsOut = channels.data();
		firstChannelOut = firstChannel.data();
	}

	// Works out the inputs and timed parameters of samples first .. first + count - 1.
	void fill(int64_t firstSample, int64_t count) {
		first = firstSample;
		frameCount = count;
		block.manyChannels = false;
		for (int64_t i = 0; i < count && drives; i++) {
			const int64_t n = first + i;
			float* in = inputs.data() + (size_t) i * inputSlots.size();
			for (size_t s = 0; s < inputSlots.size(); s++)
				in[s] = p.drive.cables[inputSlots[s].input].at(n, p.sampleRate, inputSlots[s].channel);
			for (size_t t = 0; t < timedParams.size(); t++) {
				ParamDrive& param = p.drive.params[timedParams[t]];
				const float v = (float) param.value.at((double) n / p.sampleRate);
				const size_t at = (size_t) i * timedParams.size() + t;
				paramValues[at] = v;
				paramSets[at] = !(v == param.last);
				if (paramSets[at])
					param.last = v;
			}
		}
	}

	// Called only when the run drives an input or a parameter.
	void beforeFrame(int64_t i) override { driveFrame(i); }

	void afterFrame(int64_t i) override {
		const size_t at = (size_t) i * outputCount;
		uint8_t* counts = channelsOut + at;
		float* firsts = firstChannelOut + at;
		const rack::engine::Output* out = outputs;
		for (size_t k = 0; k < outputCount; k++, out++) {
			const uint8_t count = out->channels;
			counts[k] = count;
			firsts[k] = out->voltages[0];
			if (count > 1)
				copyChannels(at + k, *out);
		}
		if (lightCount > 0)
			recordLights(i);
		// The step of the next frame begins here, before its inputs and parameters move.
		if (i + 1 < frameCount)
			guard.stepMoves(first + i + 1);
	}

	// Measures every output's channel 1 over the block's first `count` frames, sample `first` the first.
	void measure(OutputFigures* figures, int64_t count) const {
		for (size_t k = 0; k < outputCount; k++)
			figures->measure(k, firstChannel.data() + k, outputCount, count, first);
	}

	const OutputBlock& outputBlock() const { return block; }

	// Records frame i's inputs and timed parameters into the plot, as they went into the module.
	void plotDrive(int64_t i) const {
		const float* in = inputs.data() + (size_t) i * inputSlots.size();
		for (size_t s = 0; s < inputSlots.size(); s++)
			p.plot->record(p.strips.inputs[inputSlots[s].input] + inputSlots[s].channel, in[s]);
		for (size_t t = 0; t < timedParams.size(); t++)
			p.plot->record(p.strips.params[timedParams[t]], paramsRead[(size_t) i * timedParams.size() + t]);
	}

	// Records frame i's outputs, every channel the port presented, and its lights into the plot.
	void plotOutputs(int64_t i) const {
		for (size_t k = 0; k < outputCount; k++) {
			const size_t slot = block.slot(i, k);
			for (int c = 0; c < std::max<int>(block.channels[slot], 1); c++)
				p.plot->record(p.strips.outputs[k] + c, block.voltage(slot, c));
		}
		for (size_t l = 0; l < lightCount; l++)
			p.plot->record(p.strips.lights[l], lights[(size_t) i * lightCount + l]);
	}

private:
	struct InputSlot {
		size_t input;
		int channel;
	};
	rack::engine::Module* module;
	const Playing& p;
	tools::StallGuard& guard;
	const rack::engine::Output* outputs;
	size_t outputCount, lightCount;
	/** Whether any input or parameter moves during the run. */
	bool drives = false;
	/** The block's first sample and its frames. */
	int64_t first = 0, frameCount = 0;
	std::vector<InputSlot> inputSlots;
	/** Indices into the drive's parameters of the timed ones. */
	std::vector<size_t> timedParams;
	/** Per frame: each input slot's voltage; each timed parameter's value, whether it is set, and the parameter read
	back once set. */
	std::vector<float> inputs, paramValues, paramsRead;
	std::vector<uint8_t> paramSets;
	/** Per frame and output, as block shows them: its channels, its first channel and all of them; per frame and
	light (with a plot): its brightness. */
	std::vector<uint8_t> channels;
	std::vector<float> firstChannel, allChannels, lights;
	/** Where afterFrame() writes channels and firstChannel. */
	uint8_t* channelsOut = nullptr;
	float* firstChannelOut = nullptr;
	OutputBlock block;

	// Frame i's inputs and timed parameters into the module.
	void driveFrame(int64_t i) {
		const float* in = inputs.data() + (size_t) i * inputSlots.size();
		for (size_t s = 0; s < inputSlots.size(); s++)
			module->inputs[inputSlots[s].input].voltages[inputSlots[s].channel] = in[s];
		for (size_t t = 0; t < timedParams.size(); t++) {
			const size_t at = (size_t) i * timedParams.size() + t;
			const int param = p.drive.params[timedParams[t]].param;
			if (paramSets[at])
				module->paramQuantities[(size_t) param]->setValue(paramValues[at]);
			paramsRead[at] = module->params[(size_t) param].getValue();
		}
	}

	// Every channel of an output presenting more than one, at its slot of the block.
	__attribute__((noinline)) void copyChannels(size_t slot, const rack::engine::Output& out) {
		std::memcpy(allChannels.data() + slot * rack::engine::PORT_MAX_CHANNELS, out.voltages, sizeof(out.voltages));
		block.manyChannels = true;
	}

	__attribute__((noinline)) void recordLights(int64_t i) {
		for (size_t l = 0; l < lightCount; l++)
			lights[(size_t) i * lightCount + l] = module->lights[l].getBrightness();
	}
};

// Steps the engine `total` samples with the module in it, a block at a time,
// driving its inputs and handing every output frame to the outputs (and the
// plot). Csound's messages are written out after each block, and all of them
// before play() returns.
OutputFigures play(rack::engine::Module* module, int64_t total, const Playing& p) {
	const size_t outputCount = module->outputs.size();
	OutputFigures figures;
	figures.resize(outputCount);
	const int64_t frames = blockFrames();
	BlockExchange block(module, p, frames);
	APP->engine->addModule(module);
	int64_t n = 0;
	bool writing = true;
	while (n < total && writing) {
		const int64_t count = std::min(frames, total - n);
		block.fill(n, count);
		p.guard.stepBegins(n);
		headless::stepEngine(APP->engine, count, &block);
		p.guard.stepEnds();
		// The frames handed on: all of them, or up to the one whose writing failed.
		int64_t handed = 0;
		writing = p.outputs.write(n, block.outputBlock(), count, &handed);
		for (int64_t i = 0; p.plot && i < handed; i++) {
			if (p.plot->beginSample(n + i)) {
				block.plotDrive(i);
				block.plotOutputs(i);
			}
		}
		block.measure(&figures, handed);
		n += handed;
		tools::flushQueuedMessages();
	}
	APP->engine->removeModule(module);
	figures.samples = n;
	for (size_t k = 0; k < outputCount; k++)
		figures.channelsAtEnd[k] = std::max<int>(module->outputs[k].channels, 1);
	return figures;
}

// The summary on standard error.
void printSummary(const OutputFigures& figures, const OstrelModuleState* state, const std::vector<std::string>& wrote) {
	std::cerr << "samples run: " << figures.samples << "\n";
	if (state) {
		std::cerr << "blocks performed: " << state->blocksPerformed << " (ksmps " << state->ksmps << ")\n";
		std::cerr << "Csound result: " << state->csoundResult << "\n";
		if (state->initErrors > 0)
			std::cerr << "init errors: " << state->initErrors << " (Csound's INIT ERROR messages above say where; those notes did not play)\n";
		if (state->perfErrors > 0)
			std::cerr << "performance errors: " << state->perfErrors << " (Csound's PERF ERROR messages above say where; those notes were aborted)\n";
	}
	for (size_t k = 0; k < figures.peak.size(); k++) {
		const int64_t finite = figures.samples - figures.nonFinite[k];
		std::cerr << "output " << k << ": ";
		if (finite > 0 || figures.samples == 0) {
			double rms = finite > 0 ? std::sqrt(figures.sumSquares[k] / (double) finite) : 0.0;
			std::cerr << "peak " << figures.peak[k] << " V, RMS " << rms << " V";
		}
		else {
			std::cerr << "no finite sample";
		}
		if (figures.nonFinite[k] > 0)
			std::cerr << (finite > 0 ? " over its finite samples; " : "; ") << figures.nonFinite[k]
			          << " samples not finite (NaN or infinity), the first at sample " << figures.firstNonFinite[k];
		if (figures.channelsAtEnd[k] > 1)
			std::cerr << " (channel 1; " << figures.channelsAtEnd[k] << " channels at the end)";
		std::cerr << "\n";
	}
	for (const std::string& file : wrote)
		std::cerr << "wrote " << file << "\n";
}

// The font the plot is drawn with: the one the plug-in folder ships, else the built plug-in's.
std::string plotFont(const tools::Instrument& instrument) {
	std::string own = instrument.folder + "/res/Vera-Bold.ttf";
	std::error_code ec;
	return fs::is_regular_file(own, ec) ? own : tools::builtPluginDir() + "/res/Vera-Bold.ttf";
}

std::string plotTitle(const RunOptions& o, int64_t first, int64_t end) {
	std::ostringstream text;
	text.imbue(std::locale::classic());
	text << fs::path(o.target).lexically_normal().filename().string() << "   " << (double) first / o.sampleRate << " to "
	     << (double) end / o.sampleRate << " s at " << o.sampleRate << " Hz";
	return text.str();
}

// Creates the module under the guard's compile limit. Status 1 with the message printed when it does not compile.
int createModule(const tools::Instrument& instrument, tools::StallGuard& guard, rack::engine::Module** module, OstrelModuleState* state,
                 bool* haveState, bool quiet) {
	tools::compileWithoutDeadline(instrument);
	guard.compileBegins();
	*module = instrument.model->createModule();
	guard.compileEnds();
	std::cout.flush();
	*haveState = instrument.moduleState && instrument.moduleState(*module, state);
	if (*haveState && state->csoundResult != 0) {
		const std::string leftOut = ostrelLeftOutOpcodeNoteOfFile(instrument.folder + "/" + instrument.plugin->slug + ".csd");
		std::cerr << "ostrelrack run: " << tools::instrumentCsd(instrument.source, instrument) << ": the .csd does not compile (Csound result " << state->csoundResult << ")"
		          << (leftOut.empty() ? "" : ": " + leftOut) << (quiet ? "; run without --quiet for Csound's messages" : "") << "\n";
		return 1;
	}
	return 0;
}

// Plays the module with the outputs and plot the options ask for. Returns the status.
int playRun(const RunOptions& o, tools::Instrument& instrument, rack::engine::Module* module, tools::StallGuard& guard, int dataFd,
            OutputFigures* figures, std::vector<std::string>* wrote) {
	const int64_t total = o.totalSamples();
	const double runSeconds = (double) total / o.sampleRate;
	Drive drive;
	if (int status = applyInputs(o, runSeconds, module, &drive))
		return status;
	const Records records = readRecords(tools::instrumentCsd(o.target, instrument));
	// The module has a fixed number of parameters; the file's parameter lines are the ones that play.
	if (int status = applyParams(o, runSeconds, std::min(records.layout.parameters().size(), module->params.size()), module, &drive))
		return status;
	tools::PlotPicture picture;
	std::string error;
	if (!o.plot.empty() && !plotSpan(o, total, &picture.firstSample, &picture.endSample, &error))
		return refuse(error);
	picture.width = o.plotWidth;
	picture.height = o.plotHeight;
	picture.sampleRate = o.sampleRate;
	picture.title = plotTitle(o, picture.firstSample, picture.endSample);
	std::unique_ptr<tools::PlotRecorder> plot(o.plot.empty() ? nullptr : new tools::PlotRecorder(picture));
	PlotStrips strips;
	if (plot)
		strips = addStrips(*plot, records, module, drive);

	RunOutputs outputs(module->outputs.size(), o.wavScale);
	if (!outputs.open(o, o.sampleRate, dataFd)) {
		std::cerr << "ostrelrack run: " << outputs.error() << "\n";
		return 1;
	}
	*figures = play(module, total, Playing{drive, outputs, guard, plot.get(), strips, o.sampleRate});
	if (!outputs.close()) {
		std::cerr << "ostrelrack run: " << outputs.error() << "; the run stopped at sample " << figures->samples << "\n";
		return 1;
	}
	if (!o.outputWav.empty())
		wrote->push_back(o.outputWav);
	if (plot) {
		if (!plot->draw(plotFont(instrument), o.plot, &error)) {
			std::cerr << "ostrelrack run: " << error << "\n";
			return 1;
		}
		wrote->push_back(o.plot + " (" + std::to_string(o.plotWidth) + " x " + std::to_string(plot->height()) + " px)");
	}
	return 0;
}

} // namespace

int runCommand(const std::vector<std::string>& args) {
	if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
		std::cout << RUN_USAGE;
		return 0;
	}
	RunOptions o;
	std::string error;
	if (!parseRunOptions(args, &o, &error)) {
		std::cerr << "ostrelrack run: " << error << "\n" << RUN_USAGE;
		return 2;
	}
	// A file-size limit makes a write fail with a message instead of ending the process unsaid.
	std::signal(SIGXFSZ, SIG_IGN);
	tools::ToolStreams streams(o.quiet, o.dumpOutputs == "-");

	headless::initApp((float) o.sampleRate);
	tools::Instrument instrument;
	if (int refused = tools::openInstrumentWriting("run", o.target,
	                                               {{"--output-wav", o.outputWav}, {"--dump-outputs", o.dumpOutputs == "-" ? "" : o.dumpOutputs}, {"--plot", o.plot}},
	                                               &instrument)) {
		headless::destroyApp();
		return refused;
	}
	std::cout << std::endl;

	tools::StallGuard guard("ostrelrack run: " + o.target, streams.messageFd(), instrument.tempRoot, o.compileLimit, o.stepLimit);
	rack::engine::Module* module = nullptr;
	OstrelModuleState state{};
	bool haveState = false;
	int status = createModule(instrument, guard, &module, &state, &haveState, o.quiet);
	OutputFigures figures;
	figures.resize(module->outputs.size());
	std::vector<std::string> wrote;
	if (!status)
		status = playRun(o, instrument, module, guard, streams.dataFd(), &figures, &wrote);
	std::cout.flush();

	if (status != 2 && haveState)
		instrument.moduleState(module, &state);
	// What the module and Csound say as they go (Csound's own summary) comes out before the run's summary, which
	// comes last.
	delete module;
	tools::flushQueuedMessages();
	std::cout.flush();
	if (status != 2) {
		printSummary(figures, haveState ? &state : nullptr, wrote);
		// An init or performance error is a fault of the orchestra, not a run that went well.
		if (status == 0 && haveState && (state.initErrors > 0 || state.perfErrors > 0))
			status = 1;
	}

	tools::closeInstrument(&instrument);
	headless::destroyApp();
	return status;
}
