// What --plot adds to a run of 60 s at 48 kHz: the plot's own work, timed in
// the process and apart from Csound, so that other work on a busy machine
// hardly moves the figure. The traces are those of the poly voice example
// driven as in the docs: two inputs of 3 channels, an output of 3 and one of
// 1, and 16 lights, 26 values a sample. Each of recording and drawing keeps
// its fastest of three. Prints "record", "draw" and "plot <seconds> s" lines,
// then "ratio plot_per_second <plot seconds / 1 s>".
#include "Plot.hpp"
#include <headless/HostApp.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv) {
	const double runSeconds = argc > 1 ? std::atof(argv[1]) : 60.0;
	const double rate = 48000;
	const int64_t total = (int64_t) (runSeconds * rate);
	headless::initApp((float) rate);
	tools::PlotPicture picture;
	picture.endSample = total;
	picture.sampleRate = rate;
	picture.title = "bench";
	// A period of audio-like values that the traces read at different phases.
	std::vector<float> wave(4096);
	for (size_t i = 0; i < wave.size(); i++)
		wave[i] = (float) (5 * std::sin(2 * M_PI * 7 * (double) i / (double) wave.size()));

	double record = 1e30, draw = 1e30;
	for (int round = 0; round < 3; round++) {
		tools::PlotRecorder plot(picture);
		std::vector<tools::PlotRecorder::Trace*> traces;
		for (int s : {plot.addStrip(tools::PlotRecorder::INPUT, "voct", 3), plot.addStrip(tools::PlotRecorder::INPUT, "gate", 3),
		              plot.addStrip(tools::PlotRecorder::OUTPUT, "out", 16), plot.addStrip(tools::PlotRecorder::OUTPUT, "mix", 1)})
			traces.push_back(plot.traces(s));
		std::vector<tools::PlotRecorder::Trace*> lights;
		for (int i = 0; i < 16; i++)
			lights.push_back(plot.traces(plot.addStrip(tools::PlotRecorder::LIGHT, "env" + std::to_string(i + 1), 1, nvgRGB(127, 212, 193))));
		const int channels[] = {3, 3, 3, 1};
		auto start = std::chrono::steady_clock::now();
		for (int64_t n = 0; n < total; n++) {
			if (!plot.beginSample(n))
				continue;
			for (size_t k = 0; k < traces.size(); k++) {
				for (int c = 0; c < channels[k]; c++)
					plot.record(traces[k] + c, wave[(size_t) (n + 97 * c + 331 * (int64_t) k) & 4095]);
			}
			for (size_t i = 0; i < lights.size(); i++)
				plot.record(lights[i], i < 3 ? 0.1f * (float) i + 0.5f : 0.f);
		}
		record = std::min(record, seconds(start));
		start = std::chrono::steady_clock::now();
		std::string error;
		if (!plot.draw(std::string(OSTREL_PLUGIN_DIR) + "/res/Vera-Bold.ttf", "ostrel_bench_plot.png", &error)) {
			std::fprintf(stderr, "%s\n", error.c_str());
			return 1;
		}
		draw = std::min(draw, seconds(start));
	}
	std::remove("ostrel_bench_plot.png");
	headless::destroyApp();
	std::printf("record %.3f s (%lld samples, 26 values each)\n", record, (long long) total);
	std::printf("draw %.3f s\n", draw);
	std::printf("plot %.3f s for %g s at 48 kHz\n", record + draw, runSeconds);
	std::printf("ratio plot_per_second %.3f\n", record + draw);
	return 0;
}
