#include "Signals.hpp"
#include "ToolHost.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>
#include <locale>
#include <sndfile.h>
#include <sstream>
#include <sys/stat.h>

namespace tools {

namespace {

// The classic locale keeps the decimal point a point whatever locale the program runs in.
std::string formatSeconds(double v) {
	std::ostringstream text;
	text.imbue(std::locale::classic());
	text << v;
	return text.str();
}

// The comma-separated fields of text; an empty text is one empty field.
std::vector<std::string> splitFields(const std::string& text, char separator) {
	// There is one field more than there are separators, so "1,2," gives "1", "2" and an empty
	// third field.
	std::vector<std::string> fields;
	std::string::size_type start = 0;
	for (;;) {
		std::string::size_type end = text.find(separator, start);
		fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
		if (end == std::string::npos)
			return fields;
		start = end + 1;
	}
}

// Reads every channel of a WAV file, each one a channel of the cable, scaled
// to volts, as far as a run of runSeconds plays it: a file longer than the run
// costs the memory of the run.
bool readWav(const std::string& path, double sampleRate, double runSeconds, WavScale scale, InputSignal* signal, std::string* error) {
	struct stat st;
	if (stat(path.c_str(), &st) != 0) {
		*error = "cannot read WAV file " + path + ": " + std::strerror(errno) +
		         " (a signal is a WAV file, dc:V, sine:FREQ[:AMP], impulse:N, gate:PERIOD[:WIDTH] or steps:V0@T0,...)";
		return false;
	}
	if (!S_ISREG(st.st_mode)) {
		// A FIFO or a device would be read until it ends, which may be never.
		*error = "cannot read WAV file " + path + ": it is not a regular file (a FIFO, a device or a folder); give a WAV file";
		return false;
	}
	SF_INFO info;
	std::memset(&info, 0, sizeof(info));
	SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
	if (!file) {
		*error = "cannot read WAV file " + path + ": " + sf_strerror(NULL);
		return false;
	}
	if (info.channels > 16) {
		sf_close(file);
		*error = path + " has " + std::to_string(info.channels) + " channels; a cable carries at most 16";
		return false;
	}
	if (info.samplerate != (int) sampleRate)
		std::cerr << "warning: " << path << " is at " << info.samplerate << " Hz, played at " << sampleRate << " Hz\n";
	const double runFrames = std::ceil(std::max(runSeconds, 0.0) * sampleRate);
	const sf_count_t wanted = runFrames < (double) info.frames ? (sf_count_t) runFrames : info.frames;
	std::vector<float> frames((size_t) wanted * info.channels);
	sf_count_t read = sf_readf_float(file, frames.data(), wanted);
	sf_close(file);
	frames.resize((size_t) read * info.channels);
	for (float& v : frames)
		v *= scale.voltsPerFullScale();
	signal->channels = info.channels;
	signal->samples.swap(frames);
	return true;
}

// Each field becomes one channel, so "dc:1,2,3" makes a cable of three. The old values are cleared
// first, or a reused signal would keep its earlier channels.
bool parseDc(const std::string& text, InputSignal* signal, std::string* error) {
	signal->values.clear();
	for (const std::string& field : splitFields(text.substr(3), ',')) {
		double v;
		if (!parseNumber(field, &v)) {
			*error = "bad dc value in \"" + text + "\" (dc:V, or dc:V1,V2,... for a polyphonic cable)";
			return false;
		}
		signal->values.push_back(v);
	}
	if (signal->values.size() > 16) {
		*error = "\"" + text + "\" has " + std::to_string(signal->values.size()) + " values; a cable carries at most 16 channels";
		return false;
	}
	signal->channels = (int) signal->values.size();
	return true;
}

// "A[:B]" after a prefix of `skip` characters into *a and (when given) *b.
bool parsePair(const std::string& text, size_t skip, double* a, double* b) {
	// Without a colon *b is left alone, so the caller's preset stands: "440" sets only *a, "440:5"
	// sets both.
	std::string rest = text.substr(skip);
	std::string::size_type colon = rest.find(':');
	return parseNumber(rest.substr(0, colon), a) && (colon == std::string::npos || parseNumber(rest.substr(colon + 1), b));
}

} // namespace

// Needs points in rising time, for the binary search. A point holds its value until the next one,
// unless that one is a ramp: with 0@0 and ~10@2, the value at 0.5 s is 2.5. Ahead of the first
// point, `before` counts as the value from time 0.
double TimedValue::at(double seconds) const {
	// The last point at or before the time, and the one after it.
	auto next = std::upper_bound(points.begin(), points.end(), seconds, [](double t, const Point& p) { return t < p.time; });
	const bool hasLast = next != points.begin();
	const double lastTime = hasLast ? (next - 1)->time : 0.0;
	const double lastValue = hasLast ? (next - 1)->value : before;
	// The last test also keeps the division below from a zero or negative length.
	if (next == points.end() || !next->ramp || next->time <= lastTime)
		return lastValue;
	double f = (seconds - lastTime) / (next->time - lastTime);
	return lastValue + (next->value - lastValue) * std::min(std::max(f, 0.0), 1.0);
}

// Only looks for the sign; whether the points are well formed is for parseTimedValue() to decide.
bool isTimedValue(const std::string& text) { return text.find('@') != std::string::npos; }

bool parseTimedValue(const std::string& text, double runSeconds, TimedValue* value, std::string* error) {
	value->points.clear();
	for (const std::string& field : splitFields(text, ',')) {
		std::string::size_type at = field.find('@');
		if (at == std::string::npos) {
			*error = "\"" + field + "\" has no time: write each point as V@T, or ~V@T for a ramp to it";
			return false;
		}
		TimedValue::Point p;
		p.ramp = !field.empty() && field[0] == '~';
		// "~5@2" splits into the value "5" and the time "2", with the ramp mark left out.
		std::string v = field.substr(p.ramp ? 1 : 0, at - (p.ramp ? 1 : 0)), t = field.substr(at + 1);
		if (!parseNumber(v, &p.value)) {
			*error = "\"" + field + "\": the value \"" + v + "\" is not a number";
			return false;
		}
		if (!parseNumber(t, &p.time) || p.time < 0) {
			*error = "\"" + field + "\": the time \"" + t + "\" is not a number of seconds from 0";
			return false;
		}
		// Equal times are refused too, so two neighbouring points have a positive distance for a
		// ramp to divide by.
		if (!value->points.empty() && p.time <= value->points.back().time) {
			*error = "\"" + field + "\": the times must rise, and " + formatSeconds(p.time) + " s does not come after " +
			         formatSeconds(value->points.back().time) + " s";
			return false;
		}
		// A point exactly at the end of the run is accepted.
		if (p.time > runSeconds) {
			*error = "\"" + field + "\": " + formatSeconds(p.time) + " s is past the end of the run at " + formatSeconds(runSeconds) +
			         " s; run longer (--seconds) or drop the point";
			return false;
		}
		value->points.push_back(p);
	}
	return true;
}

float InputSignal::at(int64_t n, double sampleRate, int c) const {
	switch (kind) {
		case DC: return (float) values[(size_t) c];
		case SINE: return (float) (amplitude * std::sin(2.0 * M_PI * frequency * (double) n / sampleRate));
		case IMPULSE: return n == impulseAt ? 1.f : 0.f;
		case WAV:
			return n < (int64_t) (samples.size() / (size_t) channels) ? samples[(size_t) n * (size_t) channels + (size_t) c] : 0.f;
		case GATE: {
			// Whole samples, so that every period has the same edges. A period or width longer than any run is held
			// to 2^62 samples, far past the last sample a run plays, where it means the same: no edge to come.
			const double longest = 4611686018427387904.0;
			int64_t periodSamples = std::max<int64_t>(1, std::llround(std::min(period * sampleRate, longest)));
			int64_t high = std::llround(std::min(width * sampleRate, longest));
			return n % periodSamples < high ? 10.f : 0.f;
		}
		case STEPS: return (float) steps.at((double) n / sampleRate);
	}
	return 0.f;
}

bool parseInputSignal(const std::string& text, double sampleRate, double runSeconds, WavScale scale, InputSignal* signal,
                      std::string* error) {
	double v;
	if (text.rfind("dc:", 0) == 0) {
		signal->kind = InputSignal::DC;
		return parseDc(text, signal, error);
	}
	if (text.rfind("sine:", 0) == 0) {
		signal->kind = InputSignal::SINE;
		if (!parsePair(text, 5, &signal->frequency, &signal->amplitude)) {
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
	if (text.rfind("gate:", 0) == 0) {
		signal->kind = InputSignal::GATE;
		signal->width = NAN;
		if (!parsePair(text, 5, &signal->period, &signal->width) || signal->period * sampleRate < 1 ||
		    (!std::isnan(signal->width) && (signal->width < 0 || signal->width > signal->period))) {
			*error = "bad gate in \"" + text + "\" (gate:PERIOD[:WIDTH], in seconds: a period of one sample or more, a width from 0 to the period)";
			return false;
		}
		if (std::isnan(signal->width))
			signal->width = signal->period / 2;
		return true;
	}
	if (text.rfind("steps:", 0) == 0) {
		signal->kind = InputSignal::STEPS;
		std::string why;
		if (!parseTimedValue(text.substr(6), runSeconds, &signal->steps, &why)) {
			*error = "bad steps in \"" + text + "\": " + why;
			return false;
		}
		return true;
	}
	signal->kind = InputSignal::WAV;
	return readWav(text, sampleRate, runSeconds, scale, signal, error);
}

} // namespace tools
