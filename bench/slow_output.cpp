// The longest interface frame while the module's file is saved, and reloaded,
// with standard output a pipe read at 100 kB/s, as a slow terminal reads it,
// and an orchestra that prints about 2 MB/s: far more than the output takes,
// so the plug-in's message queue fills and its messages are dropped. The
// engine steps the module in real time on a thread of its own; the interface
// thread steps and draws the panel 60 times a second, as the stand-in host's
// tools do (its step looks at the file, starts the reload and takes its
// outcome up), and times every frame. The file is saved twice during the
// flood. Prints "frame-ms <x>", the longest frame, and "ratio frame/goal <x>"
// against the goal of 50 ms; it exits 1 past the goal or when a reload did not
// take over.
#include <headless/HostApp.hpp>
#include "../src/module/Messages.hpp"
#include "../src/module/OstrelRackModule.hpp"
#include "../src/OstrelRackWidget.hpp"
#include "BenchPlugin.hpp"
#include "QuietStreams.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
typedef std::chrono::steady_clock Clock;

namespace {

const double GOAL_MS = 50.0;
const double FLOOD_SECONDS = 8.0;
// When the file is saved, after the flood began: the queue is full by then.
const double SAVES_AT[] = {3.0, 5.5};
// The slow output's reader: this many bytes every 10 ms.
const size_t READ_BYTES = 1000;

// Two lines of about 360 bytes at every block of 16 samples: about 2 MB/s at
// 44.1 kHz. `variant` is the voltage the output plays, so that a reload that
// took over shows.
std::string printingCsd(int variant) {
	std::ostringstream s;
	s << "rslider bounds(10, 10, 60, 60), channel(\"gain\"), range(0, 1, 0.5), text(\"Gain\")\n";
	s << "cvoutput bounds(60, 100, 24, 24), channel(\"out\")\n";
	s << "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = 16\n0dbfs = 1\ninstr 1\n";
	s << "kblock init 0\nkblock += 1\nkgain chnget \"gain\"\n";
	const std::string padding(300, '.');
	for (int line = 0; line < 2; line++)
		s << "printks \"block %8d, line " << line << ", gain %f " << padding << "\\n\", 0, kblock, kgain\n";
	s << "chnset a(" << variant << "), \"out\"\nendin\n";
	s << "</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
	return s.str();
}

// Standard output into a pipe that a thread reads READ_BYTES every 10 ms,
// until fast() is called; standard error to nowhere, where the host's log
// lines go. Nothing of the program's own may be printed meanwhile.
struct SlowOutput {
	int ends[2] = {-1, -1};
	int saved[2] = {-1, -1};
	std::atomic<bool> quick{false};
	std::atomic<size_t> bytes{0};
	std::thread reader;

	SlowOutput() {
		if (pipe(ends) != 0)
			return;
		std::fflush(stdout);
		std::fflush(stderr);
		saved[0] = dup(1);
		saved[1] = dup(2);
		dup2(ends[1], 1);
		const int nowhere = open("/dev/null", O_WRONLY);
		dup2(nowhere, 2);
		close(nowhere);
		reader = std::thread([this] {
			char buffer[1 << 16];
			for (;;) {
				const ssize_t got = read(ends[0], buffer, quick.load() ? sizeof(buffer) : READ_BYTES);
				if (got <= 0)
					break;
				bytes += (size_t) got;
				if (!quick.load())
					std::this_thread::sleep_for(std::chrono::milliseconds(10));
			}
		});
	}
	void fast() { quick.store(true); }
	// Standard output to nowhere, where what is still queued goes at once;
	// then the streams as they were.
	~SlowOutput() {
		fast();
		const int nowhere = open("/dev/null", O_WRONLY);
		dup2(nowhere, 1);
		close(nowhere);
		close(ends[1]);
		reader.join();
		close(ends[0]);
		// Csound's last words as the service thread destroys the instances.
		std::this_thread::sleep_for(std::chrono::milliseconds(200));
		ostrelFlushMessages();
		std::fflush(stdout);
		std::fflush(stderr);
		dup2(saved[0], 1);
		dup2(saved[1], 2);
		close(saved[0]);
		close(saved[1]);
	}
};

} // namespace

int main() {
	const std::string root = setUpBenchPlugin("ostrel-bench-slow-output");
	const std::string path = root + "/bench.csd";
	std::ofstream(path) << printingCsd(0);

	double longest = 0.0;
	int64_t frames = 0;
	size_t bytesRead = 0;
	float output = -1.f;
	std::string status;
	const int saves = (int) (sizeof(SAVES_AT) / sizeof(SAVES_AT[0]));
	{
		SlowOutput slow;
		OstrelRackModule* module = new OstrelRackModule;
		OstrelRackWidget* panel = new OstrelRackWidget(module);
		APP->engine->addModule(module);

		const Clock::time_point begin = Clock::now();
		const auto at = [&](double seconds) { return begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)); };
		// The engine in real time: 441 samples every 10 ms.
		std::thread engine([&] {
			for (int tick = 1; Clock::now() < at(FLOOD_SECONDS); tick++) {
				headless::stepEngine(APP->engine, 441);
				std::this_thread::sleep_until(at(tick * 0.01));
			}
			// What is queued then goes out at once, however long the frame is.
			slow.fast();
		});
		int saved = 0;
		for (int frame = 1; Clock::now() < at(FLOOD_SECONDS); frame++) {
			if (saved < saves && Clock::now() >= at(SAVES_AT[saved])) {
				saved++;
				std::ofstream(path) << printingCsd(saved);
			}
			const Clock::time_point frameBegin = Clock::now();
			headless::stepAndDraw(panel, APP->window->vg);
			longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - frameBegin).count());
			frames++;
			std::this_thread::sleep_until(at(frame / 60.0));
		}
		engine.join();
		output = module->outputs[0].getVoltage();
		status = module->statusLine();
		bytesRead = slow.bytes.load();
		APP->engine->removeModule(module);
		delete panel;
	}
	fs::remove_all(root);

	std::printf("%d saves during %.0f s of an orchestra printing about 2 MB/s into a pipe read at 100 kB/s; %lld interface frames\n", saves,
	            FLOOD_SECONDS, (long long) frames);
	std::printf("output %g V after the last save (%d expected); %.0f kB read from the pipe\n", (double) output, saves, bytesRead / 1000.0);
	if (!status.empty())
		std::printf("status line: %s\n", status.c_str());
	std::printf("frame-ms %.1f\n", longest);
	std::printf("ratio frame/goal %.3f\n", longest / GOAL_MS);
	return longest < GOAL_MS && output == (float) saves ? 0 : 1;
}
