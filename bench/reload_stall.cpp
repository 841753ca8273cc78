// The longest process() call while the module reloads its file a hundred
// times, against the time one reload's compile takes. The engine thread steps
// the module one sample per call, as the host does, and times every call; an
// interface thread edits the .csd, asks for a reload and takes up its outcome,
// as the panel's step does. Prints "stall <microseconds>" (the longest call
// during the reloads), "calm <microseconds>" (the longest call of as many
// samples without a reload), "compile <milliseconds>" (the median time from
// asking for a reload to taking it up) and "ratio stall/compile <x>"; then
// "printing <microseconds>", the longest call while an orchestra prints every
// block into a pipe that is read slowly. Calls the scheduler interrupted are
// left out of these figures (see Calls).
#include <headless/HostApp.hpp>
#include "../src/module/OstrelRackModule.hpp"
#include "BenchPlugin.hpp"
#include "QuietStreams.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
typedef std::chrono::steady_clock Clock;

namespace {

// An orchestra that takes Csound tens of milliseconds to compile, as a real
// instrument with its tables does; variant changes what the output plays.
std::string makeCsd(int variant) {
	std::ostringstream s;
	s << "rslider bounds(10, 10, 60, 60), channel(\"gain\"), range(0, 1, 0.5), text(\"Gain\")\n";
	s << "cvinput bounds(10, 100, 24, 24), channel(\"in\")\n";
	s << "cvoutput bounds(60, 100, 24, 24), channel(\"out\")\n";
	s << "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = 16\n0dbfs = 1\n";
	for (int t = 1; t <= 8; t++)
		s << "gitab" << t << " ftgen " << t << ", 0, 262144, 10, 1, 0." << t << ", 0.3\n";
	for (int i = 2; i <= 40; i++) {
		s << "instr " << i << "\n\tkg chnget \"gain\"\n\tasig oscili kg, " << 100 * i << ", " << 1 + i % 8 << "\n";
		s << "\tafilt moogladder asig, 1000, 0.5\n\tchnset afilt, \"unused" << i << "\"\nendin\n";
	}
	s << "instr 1\n\tkg chnget \"gain\"\n\tain chnget \"in\"\n\tchnset ain * kg + " << variant * 0.25 << ", \"out\"\nendin\n";
	s << "</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
	return s.str();
}

// What the engine thread saw: the longest call the system let run to its end
// without taking the processor away (involuntary switches, read around each
// call), the longest call of all, and how many calls were interrupted. A call
// that waits for a lock or sleeps gives the processor up voluntarily, so it
// counts as a stall; one that the scheduler interrupted on a busy machine does
// not, since it says nothing about the module.
struct Calls {
	double longestUninterrupted = 0.0;
	double longest = 0.0;
	int64_t count = 0;
	int64_t interrupted = 0;
};

static long involuntarySwitches() {
	struct rusage usage;
	getrusage(RUSAGE_THREAD, &usage);
	return usage.ru_nivcsw;
}

Calls timeCalls(OstrelRackModule* module, const std::atomic<bool>& stop) {
	rack::engine::Module::ProcessArgs args;
	args.sampleRate = 44100.f;
	args.sampleTime = 1.f / 44100.f;
	Calls calls;
	while (!stop.load(std::memory_order_relaxed)) {
		module->inputs[0].setVoltage(0.5f);
		const long switches = involuntarySwitches();
		auto begin = Clock::now();
		module->process(args);
		double us = std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
		calls.longest = std::max(calls.longest, us);
		if (involuntarySwitches() == switches)
			calls.longestUninterrupted = std::max(calls.longestUninterrupted, us);
		else
			calls.interrupted++;
		calls.count++;
	}
	return calls;
}

// An orchestra that prints a line at every block, as a debugging author's does.
std::string printingCsd() {
	return "cvinput bounds(10, 100, 24, 24), channel(\"in\")\n"
	       "<CsoundSynthesizer>\n<CsInstruments>\nksmps = 16\n0dbfs = 1\ninstr 1\n"
	       "kblock init 0\nkblock += 1\nprintks \"block %d of a debugging print, as long as such lines are\\n\", 0, kblock\nendin\n"
	       "</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
}

// The longest call while the module prints every block into a pipe that a
// reader empties slowly, 256 bytes every 5 ms: far slower than it fills.
Calls timePrintingIntoASlowPipe(const std::string& path, double seconds) {
	std::ofstream(path) << printingCsd();
	OstrelRackModule* module;
	{
		QuietStreams quiet;
		module = new OstrelRackModule;
	}
	int ends[2];
	if (pipe(ends) != 0)
		return Calls();
	std::fflush(stdout);
	const int savedStdout = dup(1);
	dup2(ends[1], 1);
	std::atomic<bool> stop{false}, stopReading{false};
	std::thread reader([&] {
		char buffer[256];
		while (!stopReading.load()) {
			if (read(ends[0], buffer, sizeof(buffer)) <= 0)
				break;
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
	});
	Calls calls;
	std::thread engine([&] { calls = timeCalls(module, stop); });
	std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
	stop.store(true);
	engine.join();
	// The reader goes on until it has all, then the pipe closes.
	stopReading.store(true);
	dup2(savedStdout, 1);
	close(savedStdout);
	close(ends[1]);
	reader.join();
	close(ends[0]);
	{
		QuietStreams quiet;
		delete module;
	}
	return calls;
}

} // namespace

int main(int argc, char** argv) {
	// Usage: ostrel_bench_reload_stall [RELOADS]
	const int reloads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
	const std::string root = setUpBenchPlugin("ostrel-bench-reload");
	const std::string path = root + "/bench.csd";
	std::ofstream(path) << makeCsd(0);

	OstrelRackModule* module;
	{
		QuietStreams quiet;
		module = new OstrelRackModule;
	}
	if (module->running.result != 0) {
		std::fprintf(stderr, "the benchmark's orchestra did not compile\n");
		return 1;
	}

	std::vector<double> compiles;
	int failed = 0;
	std::atomic<bool> stop{false};
	Calls during;
	auto reloadsBegin = Clock::now();
	{
		QuietStreams quiet;
		std::thread engine([&] { during = timeCalls(module, stop); });
		for (int r = 0; r < reloads; r++) {
			std::ofstream(path) << makeCsd((r + 1) % 2);
			auto begin = Clock::now();
			module->reload();
			while (!module->finishReload()) {
				if (!module->isReloading()) {
					failed++;
					break;
				}
				std::this_thread::sleep_for(std::chrono::microseconds(200));
			}
			compiles.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
			// The engine takes the instance up at its next block boundary.
			while (module->hasPendingInstance())
				std::this_thread::sleep_for(std::chrono::microseconds(200));
		}
		stop.store(true);
		engine.join();
	}
	const double reloadSeconds = std::chrono::duration<double>(Clock::now() - reloadsBegin).count();

	// As long again without a reload: what the machine does to any call.
	std::atomic<bool> stopCalm{false};
	Calls calm;
	{
		QuietStreams quiet;
		std::thread engine([&] { calm = timeCalls(module, stopCalm); });
		std::this_thread::sleep_for(std::chrono::duration<double>(reloadSeconds));
		stopCalm.store(true);
		engine.join();
	}

	std::sort(compiles.begin(), compiles.end());
	const double median = compiles[compiles.size() / 2];
	std::printf("reloads %d (failed %d) in %.1f s, %lld process calls, %lld of them interrupted by the scheduler\n", reloads, failed, reloadSeconds,
	            (long long) during.count, (long long) during.interrupted);
	std::printf("output %g V after the last reload (%g expected)\n", (double) module->outputs[0].getVoltage(), 0.5 * 0.5 + (reloads % 2) * 0.25);
	std::printf("longest call, interruptions included: %.1f us during the reloads, %.1f us without\n", during.longest, calm.longest);
	std::printf("compile %.1f\n", median);
	std::printf("calm %.1f\n", calm.longestUninterrupted);
	std::printf("stall %.1f\n", during.longestUninterrupted);
	std::printf("ratio stall/compile %.4f\n", during.longestUninterrupted / (median * 1000.0));
	const double stall = during.longestUninterrupted;
	{
		QuietStreams quiet;
		delete module;
	}
	const Calls printing = timePrintingIntoASlowPipe(path, 2.0);
	std::printf("printing %.1f\n", printing.longestUninterrupted);
	std::printf("(the longest call while the orchestra prints every block into a pipe read slowly; %lld calls, %.1f us with interruptions)\n",
	            (long long) printing.count, printing.longest);
	fs::remove_all(root);
	return failed == 0 && stall < 1000.0 && printing.longestUninterrupted < 1000.0 ? 0 : 1;
}
