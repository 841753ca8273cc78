// What --plot adds to a run: `ostrelrack run` of the poly voice example, 60 s
// at 48 kHz with every input and output plotted, timed without and with
// --plot, alternately, keeping each one's fastest of five. The time is the
// processor time the run took (user and system), which other work on a busy
// machine disturbs less than the wall clock; the wall clock is printed beside it.
// Prints "plot <extra seconds> s over a <run seconds> s run" and "ratio plot <with / without>".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>

namespace {

struct Times {
	double cpu, wall;
};

double childCpu() {
	rusage usage;
	getrusage(RUSAGE_CHILDREN, &usage);
	return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

Times timedRun(const std::string& command) {
	const double cpu = childCpu();
	auto start = std::chrono::steady_clock::now();
	int status = std::system(command.c_str());
	Times t{childCpu() - cpu, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
	if (status != 0) {
		std::fprintf(stderr, "failed (status %d): %s\n", status, command.c_str());
		std::exit(1);
	}
	return t;
}

} // namespace

int main(int argc, char** argv) {
	const std::string seconds = argc > 1 ? argv[1] : "60";
	const std::string png = "ostrel_bench_plot.png";
	const std::string run = std::string("'") + OSTREL_TOOL + "' run '" + OSTREL_SOURCE_DIR + "/examples/05-poly-voice.csd' --seconds " + seconds +
	                        " --sample-rate 48000 --quiet --input 0=dc:0,0.3333,0.5833 --input 1.1=gate:2:1 --input 1.2=gate:3:1 --input 1.3=sine:0.5:10"
	                        " 2>/dev/null";
	Times without{1e30, 1e30}, with{1e30, 1e30};
	for (int i = 0; i < 5; i++) {
		Times a = timedRun(run), b = timedRun(run + " --plot " + png);
		without = {std::min(without.cpu, a.cpu), std::min(without.wall, a.wall)};
		with = {std::min(with.cpu, b.cpu), std::min(with.wall, b.wall)};
	}
	std::remove(png.c_str());
	std::printf("run %.3f s, with --plot %.3f s of processor time (wall clock %.3f s and %.3f s)\n", without.cpu, with.cpu, without.wall, with.wall);
	std::printf("plot %.3f s over a %.3f s run\n", with.cpu - without.cpu, without.cpu);
	std::printf("ratio plot %.3f\n", with.cpu / without.cpu);
	return 0;
}
