// The tools never report damage as success, and keep their output where a
// user's habits look for it: writes that fail, inputs that would block,
// orchestras that never finish compiling or stepping, standard output for the
// dump alone, --quiet, and render on a file that does not compile.
#include <gtest/gtest.h>

#include "TestHost.hpp"
#include "ToolsTestHelpers.hpp"

#include <chrono>
#include <filesystem>
#include <sys/stat.h>

using namespace ostreltest;
namespace fs = std::filesystem;

namespace {

// Every line of text, the last one without its line feed.
std::vector<std::string> linesOf(const std::string& text) {
	std::vector<std::string> lines;
	std::istringstream in(text);
	std::string line;
	while (std::getline(in, line))
		lines.push_back(line);
	return lines;
}

TEST(RunGuard, TheDumpOnStandardOutputIsAlone) {
	ToolRun r = runTool("run " + shellQuoted(std::string(OSTREL_SOURCE_DIR) + "/examples/01-voice.csd") + " --samples 50 --dump-outputs -");
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(linesOf(r.out).size(), 50u) << "standard output holds more than the dump:\n" << r.out;
	EXPECT_EQ(dumpRows(r.out).size(), 50u);
	EXPECT_NE(r.err.find("form caption(\"Voice\")"), std::string::npos) << "the echoed interface section goes to standard error";
}

TEST(RunGuard, QuietKeepsToTheSummary) {
	const std::string csd = shellQuoted(std::string(OSTREL_SOURCE_DIR) + "/examples/01-voice.csd");
	ToolRun run = runTool("run " + csd + " --samples 50 --quiet");
	ASSERT_EQ(run.status, 0) << run.err;
	EXPECT_EQ(run.out, "");
	for (const std::string& line : linesOf(run.err)) {
		bool summary = false;
		for (const char* start : {"samples run: ", "blocks performed: ", "Csound result: ", "output "})
			summary = summary || line.rfind(start, 0) == 0;
		EXPECT_TRUE(summary) << "not a line of the summary: " << line;
	}
	EXPECT_NE(run.err.find("output 0: peak"), std::string::npos) << run.err;

	const std::string png = makeTempDir("quiet") + "/voice.png";
	ToolRun render = runTool("render " + csd + " --png " + shellQuoted(png) + " --frames 2 --quiet");
	ASSERT_EQ(render.status, 0) << render.err;
	EXPECT_EQ(render.out, "");
	EXPECT_EQ(linesOf(render.err).size(), 1u) << render.err;
	EXPECT_EQ(render.err.rfind("wrote " + png, 0), 0u) << render.err;
}

// An init error (a channel of the wrong kind) is a fault of the orchestra:
// the summary counts it and the run fails.
TEST(RunGuard, AnInitErrorFailsTheRun) {
	const std::string csd = makeTempDir("init") + "/init.csd";
	writeFile(csd, "<CsoundSynthesizer>\n<CsInstruments>\nksmps = 16\n0dbfs = 1\ninstr 1\nkx chnget \"g\"\nchnset \"s\", \"g\"\nendin\n"
	               "</CsInstruments>\n<CsScore>\ni1 0 1\n</CsScore>\n</CsoundSynthesizer>\n");
	ToolRun run = runTool("run " + shellQuoted(csd) + " --samples 64");
	EXPECT_EQ(run.status, 1) << run.err;
	EXPECT_NE(run.err.find("init errors: 1 (Csound's INIT ERROR messages above say where; those notes did not play)"), std::string::npos)
	    << run.err;
}

// A performance error (a jack's audio channel read at k-rate) aborts its note:
// the module says it, the summary counts it and the run fails, as for an init
// error.
TEST(RunGuard, APerformanceErrorFailsTheRun) {
	const std::string csd = makeTempDir("perf") + "/perf.csd";
	writeFile(csd, "cvinput bounds(18, 320, 24, 24), channel(\"voct\")\n<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n"
	               "<CsInstruments>\nksmps = 16\n0dbfs = 1\ninstr 1\nkvoct chnget \"voct\"\nendin\n</CsInstruments>\n"
	               "<CsScore>\ni1 0 1\n</CsScore>\n</CsoundSynthesizer>\n");
	ToolRun run = runTool("run " + shellQuoted(csd) + " --samples 64 --input 0=dc:0");
	EXPECT_EQ(run.status, 1) << run.err;
	EXPECT_NE(run.err.find("performance errors: 1 (Csound's PERF ERROR messages above say where; those notes were aborted)"),
	          std::string::npos) << run.err;
	EXPECT_EQ(run.err.find("init errors:"), std::string::npos) << run.err;
	EXPECT_NE(run.err.find(": Csound's first performance error: instr 1, line 9: chnget.k: not initialised; that note was aborted"),
	          std::string::npos) << run.err;
}

TEST(RunGuard, RenderOfAFileThatDoesNotCompileFails) {
	const std::string png = makeTempDir("render") + "/broken.png";
	ToolRun r = runTool("render " + shellQuoted(fixture("engine/no_compile.csd")) + " --png " + shellQuoted(png) + " --frames 2");
	EXPECT_EQ(r.status, 1) << r.err;
	EXPECT_NE(r.err.find("the .csd does not compile (Csound result -1); the panel drawn shows Csound's first error"), std::string::npos) << r.err;
	EXPECT_TRUE(fs::is_regular_file(png)) << "the panel with its status line is still drawn";
}

TEST(RunGuard, AWriteThatFailsIsAnErrorNotASuccess) {
	const std::string csd = shellQuoted(fixture("engine/copy_ksmps1.csd"));
	ToolRun full = runTool("run " + csd + " --samples 100 --dump-outputs /dev/full");
	EXPECT_EQ(full.status, 1) << full.err;
	EXPECT_NE(full.err.find("ostrelrack run: cannot write /dev/full: No space left on device"), std::string::npos) << full.err;

	// A file-size limit of 8 blocks cuts a WAV of 100,000 float samples. The built plug-in folder is played
	// as it is, where a lone .csd would be laid out in a folder of its own, past the limit too.
	const std::string wav = makeTempDir("limit") + "/out.wav";
	std::string out, err;
	int status = runCommand("ulimit -f 8; " + shellQuoted(toolPath()) + " run " + shellQuoted(builtPluginDir()) +
	                            " --samples 100000 --input 0=sine:440 --quiet --output-wav " +
	                            shellQuoted(wav) + " </dev/null",
	                        &out, &err);
	EXPECT_EQ(status, 1) << err;
	EXPECT_NE(err.find("ostrelrack run: cannot write " + wav + ": "), std::string::npos) << err;
	EXPECT_EQ(err.find("wrote "), std::string::npos) << err;

	const std::string dir = makeTempDir("plot");
	ToolRun plot = runTool("run " + csd + " --samples 100 --plot " + shellQuoted(dir + "/no/such/folder/p.png"));
	EXPECT_EQ(plot.status, 1) << plot.err;
	EXPECT_NE(plot.err.find("cannot write PNG file"), std::string::npos) << plot.err;
}

TEST(RunGuard, AFifoGivenAsAWavInputIsRefusedUnopened) {
	const std::string fifo = makeTempDir("fifo") + "/in.wav";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	// Opening the FIFO would wait for a writer for ever; the timeout only bounds a failing test.
	ToolRun r;
	r.status = runCommand("timeout 60 " + shellQuoted(toolPath()) + " run " + shellQuoted(fixture("engine/copy_ksmps1.csd")) + " --samples 10 --input 0=" +
	                          shellQuoted(fifo) + " </dev/null",
	                      &r.out, &r.err);
	EXPECT_EQ(r.status, 2) << r.err;
	EXPECT_NE(r.err.find("cannot read WAV file " + fifo + ": it is not a regular file (a FIFO, a device or a folder); give a WAV file"),
	          std::string::npos) << r.err;
}

TEST(RunGuard, AStepThatNeverReturnsEndsTheRunAtItsLimit) {
	auto start = std::chrono::steady_clock::now();
	ToolRun r = runTool("run " + shellQuoted(fixture("tools/step_forever.csd")) + " --samples 1000 --step-limit 1");
	double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	EXPECT_EQ(r.status, 3) << r.err;
	// Blocks start at samples 16, 32 and 48; the third never ends.
	EXPECT_NE(r.err.find("Csound's performance step at sample 48 has not returned after 1 s (--step-limit 1): an instrument loops for ever "
	                     "at init or k-time. The run is abandoned; its outputs are incomplete"),
	          std::string::npos) << r.err;
	EXPECT_LT(seconds, 30) << "the run did not end near its limit";
}

// header_slow.csd's header takes 6 s, past the module's own deadline for adding it to a patch.
TEST(RunGuard, ASlowFirstCompileIsWaitedForAndNeverCalledAFailure) {
	const std::string csd = shellQuoted(fixture("engine/header_slow.csd"));
	ToolRun slow = runTool("run " + csd + " --samples 64 --compile-limit 1");
	EXPECT_EQ(slow.status, 3) << slow.err;
	EXPECT_NE(slow.err.find("Csound has not finished compiling after 1 s (--compile-limit). The file may be sound and only slow"),
	          std::string::npos) << slow.err;
	EXPECT_EQ(slow.err.find("does not compile"), std::string::npos) << slow.err;

	ToolRun r = runTool("run " + csd + " --samples 64 --dump-outputs -");
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.err.find("does not compile"), std::string::npos) << r.err;
	std::vector<std::vector<double>> rows = dumpRows(r.out);
	ASSERT_EQ(rows.size(), 64u);
	EXPECT_EQ(rows[40][1], 0.5) << "the orchestra plays";
}

} // namespace
