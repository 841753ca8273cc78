// What `ostrelrack run` drives a module with: the signals of its CV inputs and
// the values of its parameters over time, read from the command line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

/** A value that changes at given times: "V0@T0,V1@T1,...", times in seconds. A point steps to its value at its
time; a point written "~V@T" is reached by a straight ramp from the point before (from the value before the first
point, at time 0, when it is the first). Before the first point the value is `before`. */
struct TimedValue {
	struct Point {
		double time;
		double value;
		bool ramp;
	};
	std::vector<Point> points;
	double before = 0.0;

	double at(double seconds) const;
};

/** Whether text is written as a timed value (it holds an "@"). */
bool isTimedValue(const std::string& text);

/** Reads "V0@T0,V1@T1,..." into *value. Every value and time must be a number, the times rising from 0 and none
past runSeconds; otherwise false with *error saying which point is wrong. */
bool parseTimedValue(const std::string& text, double runSeconds, TimedValue* value, std::string* error);

/** One CV input's signal, on one channel or (dc and WAV) on several. */
struct InputSignal {
	enum Kind { DC, SINE, IMPULSE, WAV, GATE, STEPS } kind = DC;
	/** The channels the cable carries, 1 to 16. */
	int channels = 1;
	/** A dc signal's value on each channel. */
	std::vector<double> values = {0.0};
	/** sine: frequency (Hz) and amplitude (V); gate: period and width (s). */
	double frequency = 0;
	double amplitude = 1;
	double period = 1;
	double width = 0.5;
	int64_t impulseAt = 0;
	/** A WAV file's frames as far as the run plays them, `channels` samples each, already in volts. */
	std::vector<float> samples;
	/** steps: the voltage over time. */
	TimedValue steps;

	float at(int64_t n, double sampleRate, int c = 0) const;
};

/** How the WAV files of a run are scaled: the host's audio interface reads full scale as 10 V and writes 10 V as
full scale; raw files hold volts as they are. */
struct WavScale {
	bool raw = false;
	float voltsPerFullScale() const { return raw ? 1.f : 10.f; }
};

/** Reads one --input signal: dc:V[,V2,...], sine:FREQ[:AMP], impulse:N, gate:PERIOD[:WIDTH], steps:V0@T0,...,
or a WAV file (a regular file only, so that a FIFO or a device cannot hold the run). runSeconds bounds the times
of steps, and how far a WAV file is read: its frames past runSeconds at sampleRate are never read. False with
*error set for a bad form. */
bool parseInputSignal(const std::string& text, double sampleRate, double runSeconds, WavScale scale, InputSignal* signal,
                      std::string* error);

} // namespace tools
