// ostrelrack run: plays an instrument headlessly, one process() per sample.
#include "ToolHost.hpp"
#include "commands.hpp"
#include <headless/HostApp.hpp>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <locale>
#include <sndfile.h>
#include <sstream>

namespace {

const char* RUN_USAGE =
	"usage: ostrelrack run PLUGIN_DIR|FILE.csd [--seconds S | --samples N] [--sample-rate R]\n"
	"                      [--input K=SIGNAL]... [--param J=V]... [--output-wav FILE] [--dump-outputs FILE|-]\n"
	"  SIGNAL: a WAV file, dc:V, sine:FREQ[:AMP] or impulse:N; dc:V1,V2,... and a WAV file of\n"
	"          several channels make a polyphonic cable, one channel per value (at most 16)\n"
	"  --dump-outputs writes a line per sample: its index, then each output, a polyphonic one\n"
	"          as its channels joined by commas\n"
	"  a run is at most 24 hours of audio; no output may be the instrument's .csd or another output\n";

using tools::parseIndex;
using tools::parseNumber;

// One CV input's signal, on one channel or (dc and WAV) on several.
struct InputSignal {
	enum Kind { DC, SINE, IMPULSE, WAV } kind = DC;
	/** The channels the cable carries, 1 to rack::engine::PORT_MAX_CHANNELS. */
	int channels = 1;
	/** A dc signal's value on each channel. */
	std::vector<double> values = {0.0};
	double frequency = 0;
	double amplitude = 1;
	int64_t impulseAt = 0;
	/** A WAV file's frames, `channels` samples each. */
	std::vector<float> samples;

	float at(int64_t n, double sampleRate, int c = 0) const {
		switch (kind) {
			case DC: return (float) values[(size_t) c];
			case SINE: return (float) (amplitude * std::sin(2.0 * M_PI * frequency * (double) n / sampleRate));
			case IMPULSE: return n == impulseAt ? 1.f : 0.f;
			case WAV: return n < (int64_t) (samples.size() / (size_t) channels) ? samples[(size_t) n * (size_t) channels + (size_t) c] : 0.f;
		}
		return 0.f;
	}
};

// Reads every channel of a WAV file, each one a channel of the cable.
bool readWav(const std::string& path, double sampleRate, InputSignal* signal, std::string* error) {
	SF_INFO info;
	std::memset(&info, 0, sizeof(info));
	SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
	if (!file) {
		*error = "cannot read WAV file " + path + ": " + sf_strerror(NULL);
		return false;
	}
	if (info.channels > rack::engine::PORT_MAX_CHANNELS) {
		sf_close(file);
		*error = path + " has " + std::to_string(info.channels) + " channels; a cable carries at most " +
		         std::to_string(rack::engine::PORT_MAX_CHANNELS);
		return false;
	}
	if (info.samplerate != (int) sampleRate)
		std::cerr << "warning: " << path << " is at " << info.samplerate << " Hz, played at " << sampleRate << " Hz\n";
	std::vector<float> frames((size_t) info.frames * info.channels);
	sf_count_t read = sf_readf_float(file, frames.data(), info.frames);
	sf_close(file);
	frames.resize((size_t) read * info.channels);
	signal->channels = info.channels;
	signal->samples.swap(frames);
	return true;
}

bool parseInputSignal(const std::string& text, double sampleRate, InputSignal* signal, std::string* error) {
	double v;
	if (text.rfind("dc:", 0) == 0) {
		signal->kind = InputSignal::DC;
		signal->values.clear();
		std::string rest = text.substr(3);
		for (std::string::size_type start = 0;;) {
			std::string::size_type comma = rest.find(',', start);
			if (!parseNumber(rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start), &v)) {
				*error = "bad dc value in \"" + text + "\" (dc:V, or dc:V1,V2,... for a polyphonic cable)";
				return false;
			}
			signal->values.push_back(v);
			if (comma == std::string::npos)
				break;
			start = comma + 1;
		}
		if (signal->values.size() > (size_t) rack::engine::PORT_MAX_CHANNELS) {
			*error = "\"" + text + "\" has " + std::to_string(signal->values.size()) + " values; a cable carries at most " +
			         std::to_string(rack::engine::PORT_MAX_CHANNELS) + " channels";
			return false;
		}
		signal->channels = (int) signal->values.size();
		return true;
	}
	if (text.rfind("sine:", 0) == 0) {
		signal->kind = InputSignal::SINE;
		std::string rest = text.substr(5);
		std::string::size_type colon = rest.find(':');
		if (!parseNumber(rest.substr(0, colon), &signal->frequency) ||
		    (colon != std::string::npos && !parseNumber(rest.substr(colon + 1), &signal->amplitude))) {
			*error = "bad sine in \"" + text + "\" (sine:FREQ[:AMP])";
			return false;
		}
		return true;
	}
	if (text.rfind("impulse:", 0) == 0) {
		signal->kind = InputSignal::IMPULSE;
		if (!parseNumber(text.substr(8), &v) || v < 0 || v != std::floor(v)) {
			*error = "bad impulse sample in \"" + text + "\" (impulse:N)";
			return false;
		}
		signal->impulseAt = (int64_t) v;
		return true;
	}
	signal->kind = InputSignal::WAV;
	return readWav(text, sampleRate, signal, error);
}

// The longest run a command line may ask for; a longer one is a mistake (or
// an overflow) rather than a plan.
const double MAX_RUN_SECONDS = 24 * 3600;
// The highest rate --sample-rate takes, which bounds --samples before the rate is known.
const double MAX_SAMPLE_RATE = 768000;

struct RunOptions {
	std::string target;
	double seconds = 1.0;
	int64_t samples = -1;
	/** --samples as given, for a message. */
	std::string samplesText;
	double sampleRate = 44100.0;
	std::vector<std::pair<int, std::string>> inputs;
	std::vector<std::pair<int, float>> params;
	std::string outputWav;
	std::string dumpOutputs;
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

bool parseRunOptions(const std::vector<std::string>& args, RunOptions* o, std::string* error) {
	for (size_t i = 0; i < args.size(); i++) {
		std::string arg = args[i];
		auto value = [&](std::string* out) {
			if (i + 1 >= args.size()) {
				*error = arg + " needs a value";
				return false;
			}
			*out = args[++i];
			return true;
		};
		std::string v, left, right;
		double number;
		if (arg == "--seconds") {
			if (!value(&v) || !parseNumber(v, &o->seconds) || o->seconds < 0) {
				*error = error->empty() ? "bad --seconds \"" + v + "\"" : *error;
				return false;
			}
		}
		else if (arg == "--samples") {
			if (!value(&v) || !parseNumber(v, &number) || number < 0 || number != std::floor(number)) {
				*error = error->empty() ? "bad --samples \"" + v + "\"" : *error;
				return false;
			}
			// Held below the limit at the highest rate before it becomes an integer.
			o->samples = (int64_t) std::min(number, MAX_RUN_SECONDS * MAX_SAMPLE_RATE + 1);
			o->samplesText = v;
		}
		else if (arg == "--sample-rate") {
			if (!value(&v) || !parseNumber(v, &o->sampleRate) || o->sampleRate < 1000 || o->sampleRate > MAX_SAMPLE_RATE) {
				*error = error->empty() ? "bad --sample-rate \"" + v + "\" (1000 to 768000)" : *error;
				return false;
			}
		}
		else if (arg == "--input") {
			int k;
			if (!value(&v) || !splitAssignment(v, &left, &right) || !parseIndex(left, &k)) {
				*error = error->empty() ? "bad --input \"" + v + "\" (K=SIGNAL)" : *error;
				return false;
			}
			o->inputs.push_back({k, right});
		}
		else if (arg == "--param") {
			int j;
			if (!value(&v) || !splitAssignment(v, &left, &right) || !parseIndex(left, &j) || !parseNumber(right, &number)) {
				*error = error->empty() ? "bad --param \"" + v + "\" (J=V)" : *error;
				return false;
			}
			o->params.push_back({j, (float) number});
		}
		else if (arg == "--output-wav") {
			if (!value(&o->outputWav))
				return false;
		}
		else if (arg == "--dump-outputs") {
			if (!value(&o->dumpOutputs))
				return false;
		}
		else if (!arg.empty() && arg[0] == '-') {
			*error = "unknown option " + arg;
			return false;
		}
		else if (o->target.empty()) {
			o->target = arg;
		}
		else {
			*error = "more than one instrument given (" + o->target + ", " + arg + ")";
			return false;
		}
	}
	if (o->target.empty()) {
		*error = "no instrument given";
		return false;
	}
	// The rate may come after the length, so the length is checked once all are read.
	return checkRunLength(*o, error);
}

// The CV inputs that --input drives, with their signals; entry k is input k.
struct InputDrive {
	std::vector<InputSignal> signals;
	std::vector<bool> driven;
};

// Applies --input and --param to the module. Returns 0, or 2 with the message
// printed when one names a port or parameter the module lacks or a bad signal.
int applyArguments(const RunOptions& o, rack::engine::Module* module, InputDrive* drive) {
	std::string error;
	drive->signals.assign(module->inputs.size(), InputSignal());
	drive->driven.assign(module->inputs.size(), false);
	for (auto& input : o.inputs) {
		if (input.first >= (int) module->inputs.size()) {
			std::cerr << "ostrelrack run: --input " << input.first << ": the instrument has " << module->inputs.size() << " CV inputs\n";
			return 2;
		}
		if (!parseInputSignal(input.second, o.sampleRate, &drive->signals[input.first], &error)) {
			std::cerr << "ostrelrack run: --input " << input.first << ": " << error << "\n";
			return 2;
		}
		drive->driven[input.first] = true;
		module->inputs[input.first].channels = (uint8_t) drive->signals[input.first].channels;
	}
	// Every output has a cable in it, so that a polyphonic one can present its channels.
	for (rack::engine::Output& output : module->outputs)
		output.channels = 1;
	for (auto& param : o.params) {
		if (param.first >= (int) module->params.size()) {
			std::cerr << "ostrelrack run: --param " << param.first << ": the module has " << module->params.size() << " parameters\n";
			return 2;
		}
		module->paramQuantities[param.first]->setValue(param.second);
	}
	return 0;
}

// Where the output frames go: the --dump-outputs text and the --output-wav
// file. Owns both files and closes them, at the latest when destroyed.
class RunOutputs {
public:
	explicit RunOutputs(size_t outputCount) : channels(std::max<size_t>(outputCount, 1)) {}
	~RunOutputs() { close(); }
	RunOutputs(const RunOutputs&) = delete;
	RunOutputs& operator=(const RunOutputs&) = delete;

	// Opens what the options ask for, the dump first. Returns false, with the
	// message printed, when a file cannot be written.
	bool open(const RunOptions& o, double sampleRate) {
		if (!o.dumpOutputs.empty()) {
			if (o.dumpOutputs == "-") {
				dump = &std::cout;
			}
			else {
				dumpFile.open(o.dumpOutputs);
				if (!dumpFile) {
					std::cerr << "ostrelrack run: cannot write " << o.dumpOutputs << "\n";
					return false;
				}
				dump = &dumpFile;
			}
			dump->imbue(std::locale::classic());
		}
		if (!o.outputWav.empty()) {
			SF_INFO info;
			std::memset(&info, 0, sizeof(info));
			info.samplerate = (int) std::lround(sampleRate);
			info.channels = (int) channels;
			info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
			wav = sf_open(o.outputWav.c_str(), SFM_WRITE, &info);
			if (!wav) {
				std::cerr << "ostrelrack run: cannot write " << o.outputWav << ": " << sf_strerror(NULL) << "\n";
				return false;
			}
			wavBlock.reserve(WAV_BLOCK_FRAMES * channels);
		}
		return true;
	}

	// One frame of output voltages (at least one entry) for sample n: channel 1 of
	// each output into the WAV file, every channel it presents into the dump.
	void write(int64_t n, const std::vector<float>& frame, const std::vector<rack::engine::Output>& ports) {
		if (wav) {
			wavBlock.insert(wavBlock.end(), frame.begin(), frame.end());
			if (wavBlock.size() >= WAV_BLOCK_FRAMES * channels)
				flushWav();
		}
		if (dump) {
			*dump << n;
			for (size_t k = 0; k < ports.size(); k++) {
				*dump << ' ' << frame[k];
				for (int c = 1; c < ports[k].channels; c++)
					*dump << ',' << ports[k].voltages[c];
			}
			*dump << '\n';
		}
	}

	void close() {
		if (wav) {
			flushWav();
			sf_close(wav);
			wav = nullptr;
		}
		if (dump) {
			dump->flush();
			dump = nullptr;
		}
		if (dumpFile.is_open())
			dumpFile.close();
	}

private:
	// The WAV file is written a block of frames at a time: libsndfile writes
	// through to the file on every call.
	static const size_t WAV_BLOCK_FRAMES = 4096;
	size_t channels;
	std::ofstream dumpFile;
	std::ostream* dump = nullptr;
	SNDFILE* wav = nullptr;
	std::vector<float> wavBlock;

	void flushWav() {
		if (!wavBlock.empty())
			sf_writef_float(wav, wavBlock.data(), (sf_count_t) (wavBlock.size() / channels));
		wavBlock.clear();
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
};

// Steps the engine `total` samples with the module in it, driving its inputs
// and handing every output frame to `outputs`.
OutputFigures play(rack::engine::Module* module, const InputDrive& drive, int64_t total, double sampleRate, RunOutputs& outputs) {
	const size_t outputCount = module->outputs.size();
	OutputFigures figures;
	figures.resize(outputCount);
	std::vector<float> frame(std::max<size_t>(outputCount, 1), 0.f);
	APP->engine->addModule(module);
	int64_t n = 0;
	for (; n < total; n++) {
		for (size_t k = 0; k < drive.signals.size(); k++) {
			if (!drive.driven[k])
				continue;
			for (int c = 0; c < drive.signals[k].channels; c++)
				module->inputs[k].setVoltage(drive.signals[k].at(n, sampleRate, c), c);
		}
		headless::stepEngine(APP->engine, 1);
		for (size_t k = 0; k < outputCount; k++) {
			float v = module->outputs[k].getVoltage();
			frame[k] = v;
			if (!std::isfinite(v)) {
				if (figures.nonFinite[k]++ == 0)
					figures.firstNonFinite[k] = n;
				continue;
			}
			figures.peak[k] = std::max(figures.peak[k], (double) std::fabs(v));
			figures.sumSquares[k] += (double) v * v;
		}
		outputs.write(n, frame, module->outputs);
	}
	APP->engine->removeModule(module);
	figures.samples = n;
	for (size_t k = 0; k < outputCount; k++)
		figures.channelsAtEnd[k] = std::max<int>(module->outputs[k].channels, 1);
	return figures;
}

// The summary on standard error.
void printSummary(const OutputFigures& figures, const OstrelModuleState* state, const std::string& wrote) {
	std::cerr << "samples run: " << figures.samples << "\n";
	if (state) {
		std::cerr << "blocks performed: " << state->blocksPerformed << " (ksmps " << state->ksmps << ")\n";
		std::cerr << "Csound result: " << state->csoundResult << "\n";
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
	if (!wrote.empty())
		std::cerr << "wrote " << wrote << "\n";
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
	int64_t total = o.samples >= 0 ? o.samples : (int64_t) std::llround(o.seconds * o.sampleRate);

	headless::initApp((float) o.sampleRate);
	tools::Instrument instrument;
	if (int refused = tools::openInstrumentWriting(
	        "run", o.target, {{"--output-wav", o.outputWav}, {"--dump-outputs", o.dumpOutputs == "-" ? "" : o.dumpOutputs}}, &instrument)) {
		headless::destroyApp();
		return refused;
	}
	std::cout << std::endl;

	rack::engine::Module* module = instrument.model->createModule();
	std::cout.flush();
	OstrelModuleState state{};
	bool haveState = instrument.moduleState && instrument.moduleState(module, &state);
	int status = 0;
	if (haveState && state.csoundResult != 0) {
		std::cerr << "ostrelrack run: " << instrument.folder << ": the .csd does not compile (Csound result " << state.csoundResult << ")\n";
		status = 1;
	}

	InputDrive drive;
	if (!status)
		status = applyArguments(o, module, &drive);
	OutputFigures figures;
	figures.resize(module->outputs.size());
	{
		RunOutputs outputs(module->outputs.size());
		if (!status && !outputs.open(o, o.sampleRate))
			status = 1;
		if (!status)
			figures = play(module, drive, total, o.sampleRate, outputs);
	}
	std::cout.flush();

	if (status != 2) {
		if (haveState)
			instrument.moduleState(module, &state);
		printSummary(figures, haveState ? &state : nullptr, !status ? o.outputWav : std::string());
	}

	delete module;
	tools::closeInstrument(&instrument);
	headless::destroyApp();
	return status;
}
