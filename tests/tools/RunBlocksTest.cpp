// `ostrelrack run` steps the engine a block of samples at a time, as the
// host's audio interface does: every sample still gets its own input voltage
// and timed parameter and hands on its own output, wherever the blocks fall;
// and an offline run writes every line the orchestra prints, before its summary.
#include <gtest/gtest.h>

#include "TestHost.hpp"
#include "ToolsTestHelpers.hpp"

#include <algorithm>
#include <sndfile.h>
#include <sstream>

using namespace ostreltest;

namespace {

// Every frame of a float WAV file, interleaved; empty when it cannot be read.
std::vector<float> wavFrames(const std::string& path, int* channels) {
	SF_INFO info = {};
	SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
	if (!f)
		return {};
	std::vector<float> frames((size_t) (info.frames * info.channels));
	sf_readf_float(f, frames.data(), info.frames);
	sf_close(f);
	*channels = info.channels;
	return frames;
}

// The summary without its "wrote FILE" lines, whose folders differ from run to run.
std::string withoutPaths(const std::string& summary) {
	std::istringstream in(summary);
	std::string line, kept;
	while (std::getline(in, line)) {
		if (line.rfind("wrote ", 0) != 0)
			kept += line + "\n";
	}
	return kept;
}

struct Played {
	ToolRun run;
	std::string dump;
	std::vector<float> wav;
	int wavChannels = 0;
};

// Plays arguments with blocks of `frames` samples (0 for the tool's own block), writing the dump and the WAV
// file, or the WAV file alone.
Played playInBlocks(const std::string& arguments, int frames, bool dump = true) {
	const std::string dir = makeTempDir("blocks");
	Played p;
	const std::string blocks = frames > 0 ? "OSTREL_RUN_BLOCK_FRAMES=" + std::to_string(frames) + " " : "";
	const std::string dumpOption = dump ? " --dump-outputs " + shellQuoted(dir + "/dump.txt") : "";
	p.run.status = runCommand(blocks + shellQuoted(toolPath()) + " " + arguments + " --quiet" + dumpOption + " --output-wav " +
	                              shellQuoted(dir + "/out.wav") + " </dev/null",
	                          &p.run.out, &p.run.err);
	p.dump = readFile(dir + "/dump.txt");
	p.wav = wavFrames(dir + "/out.wav", &p.wavChannels);
	return p;
}

struct BlockCase {
	const char* name;
	std::string arguments;
	size_t samples;
};

class RunBlocks : public ::testing::TestWithParam<BlockCase> {};

// One sample a block is how the tool stepped before it stepped blocks; 7
// falls across every ksmps; 0 is the tool's own block, many times ksmps.
TEST_P(RunBlocks, WhereTheBlocksFallChangesNoByte) {
	const Played one = playInBlocks(GetParam().arguments, 1);
	ASSERT_EQ(one.run.status, 0) << one.run.err;
	ASSERT_EQ((size_t) std::count(one.dump.begin(), one.dump.end(), '\n'), GetParam().samples) << one.run.err;
	ASSERT_EQ(one.wav.size(), GetParam().samples * (size_t) one.wavChannels);
	for (int frames : {7, 0}) {
		SCOPED_TRACE("blocks of " + (frames ? std::to_string(frames) : std::string("the tool's own size")));
		const Played other = playInBlocks(GetParam().arguments, frames);
		ASSERT_EQ(other.run.status, 0) << other.run.err;
		EXPECT_TRUE(other.dump == one.dump) << "the dumps differ";
		EXPECT_TRUE(other.wav == one.wav) << "the WAV files' samples differ";
		EXPECT_EQ(withoutPaths(other.run.err), withoutPaths(one.run.err)) << "the summaries differ";
		// Without a dump the WAV file is written a stretch of frames at a time, not frame by frame.
		const Played wavAlone = playInBlocks(GetParam().arguments, frames, false);
		ASSERT_EQ(wavAlone.run.status, 0) << wavAlone.run.err;
		EXPECT_TRUE(wavAlone.wav == one.wav) << "the WAV file written alone differs";
		EXPECT_EQ(withoutPaths(wavAlone.run.err), withoutPaths(one.run.err)) << "the summaries differ";
	}
}

const std::string VOICE = shellQuoted(std::string(OSTREL_SOURCE_DIR) + "/examples/01-voice.csd");
const std::string POLY_VOICE = shellQuoted(std::string(OSTREL_SOURCE_DIR) + "/examples/05-poly-voice.csd");

INSTANTIATE_TEST_SUITE_P(Cases, RunBlocks, ::testing::Values(
	// A voice driven through both inputs, four parameters timed or held; its output and its light.
	BlockCase{"VoiceWithInputsAndTimedParameters", "run " + VOICE + " --seconds 0.3 --input 0=sine:3:0.5 --input 1=gate:0.05:0.02 " +
	          "--param 0=1@0,3@0.1,2@0.2 --param 1=0@0,~24@0.25 --param 2=0.5 --param 3=0@0,~1@0.15,0.2@0.2", 13230},
	// Polyphonic cables in and out, channel by channel, at another rate.
	BlockCase{"PolyphonicCablesAtAnotherRate", "run " + POLY_VOICE + " --sample-rate 48000 --samples 9001 --input 0=dc:0,0.25,0.5 " +
	          "--input 1.1=gate:0.01 --input 1.2=steps:0@0,10@0.05 --input 1.3=impulse:4000 --param 0=0@0,~1@0.1", 9001},
	// Two outputs of their own inputs; parameter 0 stepped every few milliseconds.
	BlockCase{"TwoOutputs", "run " + shellQuoted(fixture("engine/two_copies.csd")) + " --sample-rate 1000 --samples 3000 --input 0=steps:1@0,~3@1,-2@2 " +
	          "--input 1=sine:7:4 --param 0=0.1@0,0.9@0.007,0.3@1.5", 3000}),
	[](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

// The lines of text that start with `prefix`, in order.
std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix) {
	std::vector<std::string> lines;
	std::istringstream in(text);
	std::string line;
	while (std::getline(in, line)) {
		if (line.rfind(prefix, 0) == 0)
			lines.push_back(line);
	}
	return lines;
}

// 2 s at one line a sample: far more than the plug-in's message queue holds,
// printed faster than its writer thread drains it. Standard output and error
// go into one file, as with 2>&1.
TEST(RunMessages, AnOfflineRunWritesEveryLineBeforeItsSummary) {
	const std::string file = makeTempDir("messages") + "/all.txt";
	const int status = runCommand(shellQuoted(toolPath()) + " run " + shellQuoted(fixture("tools/printing_every_sample.csd")) + " --seconds 2 >" +
	                                  shellQuoted(file) + " 2>&1 </dev/null",
	                              nullptr);
	ASSERT_EQ(status, 0);
	const std::string all = readFile(file);
	EXPECT_EQ(all.find("were dropped"), std::string::npos) << "messages were dropped";
	// Blocks are performed from sample 1 on; the last sample starts no block.
	const std::vector<std::string> lines = linesStarting(all, "line ");
	ASSERT_EQ(lines.size(), 88199u);
	for (size_t i = 0; i < lines.size(); i++) {
		if (lines[i] != "line " + std::to_string(i + 1)) {
			ADD_FAILURE() << "line " << i + 1 << " comes as \"" << lines[i] << "\"";
			break;
		}
	}
	const size_t summary = all.find("samples run: 88200\n");
	ASSERT_NE(summary, std::string::npos) << all.substr(all.size() > 2000 ? all.size() - 2000 : 0);
	EXPECT_LT(all.rfind("line 88199\n"), summary) << "the summary comes before the orchestra's last line";
	// Csound's own closing words as well: after the summary there is only the summary.
	EXPECT_EQ(all.find("errors in performance", summary), std::string::npos);
	EXPECT_NE(all.find("output 0: peak 88199 V", summary), std::string::npos) << all.substr(summary);
}

} // namespace
