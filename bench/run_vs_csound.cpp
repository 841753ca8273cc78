// What `ostrelrack run` costs against Csound rendering the same orchestra by
// itself: the CPU time (user and system) of `ostrelrack run FILE --seconds S
// --output-wav OUT`, over that of a plain render loop of the same static
// Csound (csoundCompileCsd, then csoundPerformKsmps, each block's spout
// written into a float WAV file by the same libsndfile, 4096 frames a write
// as run writes). Each side is its own process, started afresh, so that both
// count their start, compile and file; each runs three times, in turns, and
// keeps its least. Prints "cpu run <s>", "cpu csound <s>" and
// "ratio run-vs-csound <run / csound>".
#include "ChildProcess.hpp"

#include <csound/csound.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Renders csd for `seconds` into the WAV file out, as Csound's own renderer would, with no host around it.
int render(const char* csd, double seconds, const char* out) {
	csoundInitialize(CSOUNDINIT_NO_SIGNAL_HANDLER | CSOUNDINIT_NO_ATEXIT);
	CSOUND* cs = csoundCreate(NULL);
	csoundSetOption(cs, "-n");
	if (csoundCompileCsd(cs, csd) != 0 || csoundStart(cs) != 0) {
		std::fprintf(stderr, "Csound cannot compile %s\n", csd);
		return 1;
	}
	const int ksmps = (int) csoundGetKsmps(cs);
	const int channels = (int) csoundGetNchnls(cs);
	SF_INFO info;
	std::memset(&info, 0, sizeof(info));
	info.samplerate = (int) csoundGetSr(cs);
	info.channels = channels;
	info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
	SNDFILE* wav = sf_open(out, SFM_WRITE, &info);
	if (!wav) {
		std::fprintf(stderr, "cannot write %s: %s\n", out, sf_strerror(NULL));
		return 1;
	}
	const MYFLT* spout = csoundGetSpout(cs);
	const MYFLT scale = 1.0 / csoundGet0dBFS(cs);
	const int64_t blocks = (int64_t) (seconds * csoundGetSr(cs)) / ksmps;
	const size_t writeFrames = 4096;
	std::vector<float> buffer;
	buffer.reserve((writeFrames + (size_t) ksmps) * (size_t) channels);
	for (int64_t b = 0; b < blocks && csoundPerformKsmps(cs) == 0; b++) {
		for (int i = 0; i < ksmps * channels; i++)
			buffer.push_back((float) (spout[i] * scale));
		if (buffer.size() >= writeFrames * (size_t) channels) {
			sf_writef_float(wav, buffer.data(), (sf_count_t) (buffer.size() / (size_t) channels));
			buffer.clear();
		}
	}
	sf_writef_float(wav, buffer.data(), (sf_count_t) (buffer.size() / (size_t) channels));
	sf_close(wav);
	csoundDestroy(cs);
	return 0;
}

// The CPU seconds a child running argv takes, its output thrown away; -1 when it fails.
double childSeconds(const std::vector<std::string>& args) {
	struct rusage usage;
	if (runChild(args, &usage) != 0)
		return -1;
	return (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + (double) usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
}

} // namespace

// bench [SECONDS [FILE.csd [OSTRELRACK]]]; defaults: 600 s of examples/01-voice.csd, the build's own tool.
int main(int argc, char** argv) {
	if (argc == 5 && std::strcmp(argv[1], "--render") == 0)
		return render(argv[2], std::atof(argv[3]), argv[4]);
	const std::string seconds = argc > 1 ? argv[1] : "600";
	const std::string csd = argc > 2 ? argv[2] : OSTREL_SOURCE_DIR "/examples/01-voice.csd";
	const std::string tool = argc > 3 ? argv[3] : OSTREL_TOOL;
	const std::string wav = (std::filesystem::temp_directory_path() / ("ostrel-bench-run-vs-csound-" + std::to_string(getpid()) + ".wav")).string();
	double run = 1e9, csound = 1e9;
	for (int round = 0; round < 3; round++) {
		const double r = childSeconds({tool, "run", csd, "--seconds", seconds, "--output-wav", wav, "--quiet"});
		const double c = childSeconds({selfPath(), "--render", csd, seconds, wav});
		if (r < 0 || c < 0) {
			std::fprintf(stderr, "%s failed\n", r < 0 ? "ostrelrack run" : "the Csound render");
			std::remove(wav.c_str());
			return 1;
		}
		run = std::min(run, r);
		csound = std::min(csound, c);
	}
	std::remove(wav.c_str());
	std::printf("cpu run %.3f\ncpu csound %.3f\nratio run-vs-csound %.3f\n", run, csound, run / csound);
	return 0;
}
