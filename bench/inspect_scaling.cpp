// How ostrelrack inspect's time grows with the file: the same kind of file at
// 1250 and at 10000 control lines (the interface section's limit), each with
// an orchestra that names every channel. Prints "seconds <lines> <s>" for each
// and "ratio inspect-8x-lines <x>": about 8 when every check is linear in the
// file's size, about 64 when a check compares each record with every other.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string makeFile(int lines) {
	std::string path = "/tmp/ostrel-bench-inspect-" + std::to_string(getpid()) + "-" + std::to_string(lines) + ".csd";
	std::ofstream out(path);
	out << "form size(150, 380), colour(40, 40, 40)\n";
	for (int i = 1; i < lines - 1; i++) {
		// A polyphonic jack now and then, so that the channel-name checks have names to look up.
		if (i % 100 == 0)
			out << "cvinput bounds(10, 10, 24, 24), channel(\"in" << i << "\"), channels(16)\n";
		else
			out << "rslider bounds(10, 10, 60, 60), channel(\"k" << i << "\"), range(0, 1, 0.5), text(\"Knob\")\n";
	}
	out << "</CsOptions>\n<CsInstruments>\ninstr 1\n";
	for (int i = 1; i < lines - 1; i++)
		out << "k" << i << " chnget \"" << (i % 100 == 0 ? "in" : "k") << i << "\"\n";
	out << "endin\n</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
	return path;
}

double secondsFor(const std::string& tool, const std::string& path, int runs) {
	const std::string command = tool + " inspect " + path + " >/dev/null 2>&1";
	double best = 1e9;
	for (int r = 0; r < runs; r++) {
		auto start = std::chrono::steady_clock::now();
		if (std::system(command.c_str()) == -1)
			return -1;
		best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
	}
	return best;
}

} // namespace

// An ostrelrack program may be given, to compare another build of it.
int main(int argc, char** argv) {
	const std::string tool = argc > 1 ? argv[1] : OSTREL_TOOL;
	const int small = 1250, large = 10000;
	std::string smallFile = makeFile(small), largeFile = makeFile(large);
	double a = secondsFor(tool, smallFile, 5), b = secondsFor(tool, largeFile, 3);
	std::remove(smallFile.c_str());
	std::remove(largeFile.c_str());
	std::printf("seconds %d %.4f\nseconds %d %.4f\nratio inspect-8x-lines %.2f\n", small, a, large, b, b / a);
	return a > 0 && b > 0 ? 0 : 1;
}
