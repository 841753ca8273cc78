// What a large input costs in memory, against the plain case beside it: the
// peak resident memory of adding a module whose .csd is a small orchestra
// followed by 2 GiB of NUL bytes (a sparse file, so it costs no disk), against
// adding it from the small orchestra alone; and of `ostrelrack run` for 0.1 s
// with an hour-long WAV file (sparse too: an hour of silence) on a CV input,
// against the same run with dc:1 there. Each case is a process of its own,
// started afresh, whose peak the kernel counts (ru_maxrss). Prints
// "peak-mb <case> <MB>" for each, then "extra-mb <case> <MB over the plain
// case>" and "ratio <case> <peak / plain peak>" for the two large ones.
#include <headless/HostApp.hpp>
#include "../src/module/OstrelRackModule.hpp"
#include "ChildProcess.hpp"
#include "QuietStreams.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Adds one module from the .csd `slug`.csd in the folder `root`, as the host does: 0 when it plays, 3 when not.
int addModule(const std::string& root, const std::string& slug) {
	headless::initApp(44100.f);
	rack::plugin::Plugin* plugin = new rack::plugin::Plugin;
	plugin->path = root;
	QuietStreams quiet;
	init(plugin);
	plugin->slug = slug;
	OstrelRackModule* module = new OstrelRackModule;
	const bool plays = module->running.result == 0;
	delete module;
	return plays ? 0 : 3;
}

// The peak resident memory, in MB, of a child running args, its output thrown away, and its exit status (-1
// when it did not exit).
double childPeakMb(const std::vector<std::string>& args, int* exitStatus) {
	struct rusage usage;
	*exitStatus = runChild(args, &usage);
	return *exitStatus < 0 ? -1 : usage.ru_maxrss / 1024.0;
}

std::string readFile(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes text to path, then makes the file `size` bytes long; the bytes past the text are a hole.
bool writeSparse(const std::string& path, const std::string& text, int64_t size) {
	std::ofstream(path, std::ios::binary) << text;
	return truncate(path.c_str(), (off_t) size) == 0;
}

void put32(std::string& s, uint32_t v) {
	for (int i = 0; i < 4; i++)
		s += (char) ((v >> (8 * i)) & 0xff);
}

void put16(std::string& s, uint16_t v) {
	s += (char) (v & 0xff);
	s += (char) (v >> 8);
}

// A mono 16-bit WAV file of `seconds` of silence at 44.1 kHz, its samples a hole.
bool writeSilentWav(const std::string& path, double seconds) {
	const uint32_t bytes = (uint32_t) (seconds * 44100) * 2;
	std::string header = "RIFF";
	put32(header, 36 + bytes);
	header += "WAVEfmt ";
	put32(header, 16);
	put16(header, 1);
	put16(header, 1);
	put32(header, 44100);
	put32(header, 44100 * 2);
	put16(header, 2);
	put16(header, 16);
	header += "data";
	put32(header, bytes);
	return writeSparse(path, header, (int64_t) header.size() + bytes);
}

} // namespace

// bench [FILE.csd [OSTRELRACK]]; defaults: examples/02-filter.csd (it has a CV input), the build's own tool.
int main(int argc, char** argv) {
	if (argc == 4 && std::strcmp(argv[1], "--add") == 0)
		return addModule(argv[2], argv[3]);
	const std::string csd = argc > 1 ? argv[1] : OSTREL_SOURCE_DIR "/examples/02-filter.csd";
	const std::string tool = argc > 2 ? argv[2] : OSTREL_TOOL;
	const std::string root = (fs::temp_directory_path() / ("ostrel-bench-large-" + std::to_string(getpid()))).string();
	fs::create_directories(root);
	const std::string text = readFile(csd);
	const std::string wav = root + "/hour.wav";
	if (text.empty() || !writeSparse(root + "/plain.csd", text, (int64_t) text.size()) ||
	    !writeSparse(root + "/large.csd", text, (int64_t) 2 << 30) || !writeSilentWav(wav, 3600)) {
		std::fprintf(stderr, "cannot write the inputs into %s\n", root.c_str());
		fs::remove_all(root);
		return 1;
	}
	struct Case {
		const char* name;
		std::vector<std::string> args;
		/** Whether the case must play: the 2 GiB .csd may be refused. */
		bool plays;
		double peak;
	};
	Case cases[] = {
	    {"add-module-plain", {selfPath(), "--add", root, "plain"}, true, 0},
	    {"add-module-2gb-csd", {selfPath(), "--add", root, "large"}, false, 0},
	    {"run-dc", {tool, "run", csd, "--seconds", "0.1", "--input", "0=dc:1", "--quiet"}, true, 0},
	    {"run-1h-wav", {tool, "run", csd, "--seconds", "0.1", "--input", "0=" + wav, "--quiet"}, true, 0},
	};
	bool failed = false;
	for (Case& c : cases) {
		int status;
		c.peak = childPeakMb(c.args, &status);
		if (c.peak < 0 || status < 0 || (c.plays && status != 0)) {
			std::fprintf(stderr, "%s failed (exit status %d)\n", c.name, status);
			failed = true;
		}
		std::printf("peak-mb %s %.1f\n", c.name, c.peak);
	}
	fs::remove_all(root);
	if (failed)
		return 1;
	for (int large = 1; large < 4; large += 2) {
		const Case& plain = cases[large - 1];
		const Case& c = cases[large];
		std::printf("extra-mb %s %.1f\nratio %s %.3f\n", c.name, c.peak - plain.peak, c.name, c.peak / plain.peak);
	}
	return 0;
}
