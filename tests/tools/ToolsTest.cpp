// The ostrelrack program as a patch author runs it: each case starts the built
// binary and reads what it prints and writes.
#include <gtest/gtest.h>

#include "TestHost.hpp"
#include "ToolsTestHelpers.hpp"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sndfile.h>
#include <sstream>

using namespace ostreltest;
namespace fs = std::filesystem;

namespace {

// Width and height from a PNG's header.
std::pair<int, int> pngSize(const std::string& path) {
	// Byte offsets follow the PNG layout: 8 bytes of signature, 8 of chunk length and type, then
	// width and height at 4 bytes each, so 24 bytes is the least that holds both. Shorter text, or
	// text without the letters at bytes 1 to 3, gives {-1, -1}, which equals no real size.
	std::string bytes = readFile(path);
	if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0)
		return {-1, -1};
	// PNG stores integers with the high byte first. The casts matter because char may be signed:
	// the low byte 0xF8 of 760 would otherwise extend to -8 and swamp the rest. With them 0, 0, 2,
	// 0xF8 gives 2 * 256 + 248 = 760.
	auto be32 = [&](size_t at) {
		return (int) (((unsigned char) bytes[at] << 24) | ((unsigned char) bytes[at + 1] << 16) | ((unsigned char) bytes[at + 2] << 8) | (unsigned char) bytes[at + 3]);
	};
	return {be32(16), be32(20)};
}

TEST(RunTool, ImpulseComesOutOneBlockLaterAndTheSummaryCountsBlocks) {
	// The impulse enters at sample 5 and the instrument works in blocks of 32, so it must leave at
	// 5 + 32 = 37. With "-" the dump goes to standard output, which leaves the summary alone on
	// standard error.
	ToolRun r = runTool("run " + shellQuoted(fixture("engine/copy_ksmps32.csd")) + " --samples 100 --input 0=impulse:5 --dump-outputs -");
	ASSERT_EQ(r.status, 0) << r.err;
	// dumpRows keeps a line only when its first number equals the count of rows so far, so 100
	// rows also prove that indices 0 to 99 came in order.
	std::vector<std::vector<double>> rows = dumpRows(r.out);
	// This must stop the test on a short dump, because the loop below indexes rows without a
	// check.
	ASSERT_EQ(rows.size(), 100u) << r.out;
	// Column 0 is the sample index, so column 1 is output 0. The comparison is exact: a copied
	// impulse has no rounding to allow for.
	for (int n = 0; n < 100; n++)
		EXPECT_EQ(rows[n][1], n == 37 ? 1.0 : 0.0) << "sample " << n;
	EXPECT_NE(r.err.find("samples run: 100\n"), std::string::npos) << r.err;
	// Blocks start at samples 32, 64 and 96.
	EXPECT_NE(r.err.find("blocks performed: 3 (ksmps 32)"), std::string::npos) << r.err;
	EXPECT_NE(r.err.find("Csound result: 0"), std::string::npos);
	EXPECT_NE(r.err.find("output 0: peak 1 V"), std::string::npos) << r.err;
}

TEST(RunTool, ParameterSetBeforeTheFirstSampleArrivesFromTheSecondBlock) {
	// One parameter value is given before the run, yet the first block has to play the
	// instrument's own 0.25. Samples 5 and 9 stand on either side of the block boundary.
	ToolRun r = runTool("run " + shellQuoted(fixture("engine/params.csd")) + " --samples 16 --param 0=0.7 --dump-outputs -");
	ASSERT_EQ(r.status, 0) << r.err;
	std::vector<std::vector<double>> rows = dumpRows(r.out);
	ASSERT_EQ(rows.size(), 16u);
	// Compared as floats, since 0.7 has no exact binary form and passes through printed text on
	// its way here.
	EXPECT_FLOAT_EQ(rows[5][1], 0.25f) << "the first block plays the primed value";
	EXPECT_FLOAT_EQ(rows[9][1], 0.7f);
}

// A float WAV file at 44100 Hz of `channels` channels, its frames interleaved.
bool writeWav(const std::string& path, int channels, const std::vector<float>& frames) {
	// Clearing the structure first leaves no stray values in the fields that are not set below.
	SF_INFO info = {};
	info.samplerate = 44100;
	info.channels = channels;
	info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
	SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
	if (!f)
		return false;
	// The call counts frames, not single values: 64 floats in 2 channels are 32 frames. `channels`
	// is the divisor and so must be at least 1.
	sf_writef_float(f, frames.data(), (sf_count_t) (frames.size() / (size_t) channels));
	// Closing completes the file's data and header, so it has to come before the tool opens the
	// file.
	sf_close(f);
	return true;
}

// WAV files are read and written as the host's audio interface does, 10 V to
// full scale, with a polyphonic output written as the sum of its channels;
// --raw-volts keeps volts as they are.
TEST(RunTool, WritesEveryOutputAsAFloatWavAndReadsWavInputs) {
	std::string dir = makeTempDir("run");
	std::string input = dir + "/in.wav";
	// A ramp gives each sample its own value, so a delay that is off by even one sample changes
	// the expected number. It ends at 0.63, inside full scale.
	std::vector<float> ramp(64);
	for (int i = 0; i < 64; i++)
		ramp[i] = i * 0.01f;
	ASSERT_TRUE(writeWav(input, 1, ramp));

	// Both modes read the same input but write different files, so the second pass cannot pass on
	// what the first one wrote.
	for (bool raw : {false, true}) {
		SCOPED_TRACE(raw ? "--raw-volts" : "10 V to full scale");
		std::string output = dir + (raw ? "/raw.wav" : "/out.wav");
		// The run lasts 80 samples and the WAV only 64, which leaves a tail that shows what an
		// input gives after its file ends.
		ToolRun r = runTool("run " + shellQuoted(fixture("engine/two_copies.csd")) + " --samples 80 --input 0=" + shellQuoted(input) +
		                    " --input 1=dc:0.5 --output-wav " + shellQuoted(output) + (raw ? " --raw-volts" : ""));
		ASSERT_EQ(r.status, 0) << r.err;
		// libsndfile wants the format field to be zero when it opens an ordinary file for reading,
		// hence the cleared structure.
		SF_INFO readInfo = {};
		SNDFILE* written = sf_open(output.c_str(), SFM_READ, &readInfo);
		ASSERT_NE(written, nullptr);
		EXPECT_EQ(readInfo.channels, 2);
		EXPECT_EQ(readInfo.frames, 80);
		// The format word also holds the container type, so the sample type has to be masked out
		// before it is compared.
		EXPECT_EQ(readInfo.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
		// 80 frames of 2 channels. Output A of frame n is at 2 * n and output B at 2 * n + 1.
		std::vector<float> frames(160);
		sf_readf_float(written, frames.data(), 80);
		sf_close(written);
		// ksmps 4: output A doubles the ramp four samples late (read as 10 V to full scale and written back the
		// same way, or raw both ways), B triples 0.5 V.
		EXPECT_FLOAT_EQ(frames[2 * 10], 2 * ramp[6]);
		// Frame 70 plays input sample 66, and the last sample in the file is 63.
		EXPECT_FLOAT_EQ(frames[2 * 70], 0.f) << "the WAV ended at 64 samples";
		// 3 * 0.5 V is 1.5 V, written as it is with raw volts and divided by 10 V to 0.15
		// otherwise.
		EXPECT_FLOAT_EQ(frames[2 * 10 + 1], raw ? 1.5f : 0.15f);
	}
	// A polyphonic output reaches the file as the sum of its channels (0.5 + 1 + 1.5 V).
	std::string poly = dir + "/poly.wav";
	// The instrument halves its input, so 1, 2 and 3 V leave as 0.5, 1 and 1.5 V. Their sum of 3 V
	// is 0.3 of the 10 V full scale.
	ToolRun r = runTool("run " + shellQuoted(fixture("engine/poly_copy.csd")) + " --samples 24 --input 0=dc:1,2,3 --output-wav " + shellQuoted(poly));
	ASSERT_EQ(r.status, 0) << r.err;
	SF_INFO info = {};
	SNDFILE* written = sf_open(poly.c_str(), SFM_READ, &info);
	ASSERT_NE(written, nullptr);
	// The buffer is sized from the file's own header, so reading stays in bounds whatever number
	// of channels was written.
	std::vector<float> frames((size_t) info.frames * info.channels);
	sf_readf_float(written, frames.data(), info.frames);
	sf_close(written);
	// Frame 20 is well past the first block of 8, which is silent.
	EXPECT_FLOAT_EQ(frames[(size_t) 20 * info.channels], 0.3f);
}

// poly_copy.csd: the 16-channel input "in" to the 16-channel output "out", at
// ksmps 8 and 0dbfs 2, presenting the input cable's count; beside them a mono
// input to a mono output.
TEST(RunTool, DcListIsAPolyphonicCableAndTheDumpWritesEveryChannel) {
	// Every value comes out halved: 0.5, 1 and -1.5 V become 0.25, 0.5 and -0.75 V, and the mono 3
	// V becomes 1.5 V. These values are exact in binary, so the test can compare the dump's text.
	ToolRun r = runTool("run " + shellQuoted(fixture("engine/poly_copy.csd")) + " --samples 24 --input 0=dc:0.5,1,-1.5 --input 1=dc:3 --dump-outputs -");
	ASSERT_EQ(r.status, 0) << r.err;
	std::vector<std::string> poly = dumpFields(r.out, 0), mono = dumpFields(r.out, 1);
	ASSERT_EQ(poly.size(), 24u) << r.out;
	ASSERT_EQ(mono.size(), 24u);
	for (int n = 0; n < 24; n++) {
		// Until the first block has been performed the polyphonic output shows a single "0", not
		// three: the channel count arrives together with the first computed samples.
		EXPECT_EQ(poly[n], n < 8 ? "0" : "0.25,0.5,-0.75") << "sample " << n;
		EXPECT_EQ(mono[n], n < 8 ? "0" : "1.5") << "sample " << n;
	}
	// The summary's peak is that of channel 1 alone. The largest magnitude on the cable is 0.75 V,
	// on channel 3, and it must not appear here.
	EXPECT_NE(r.err.find("output 0: peak 0.25 V, RMS "), std::string::npos) << r.err;
	EXPECT_NE(r.err.find(" (channel 1; 3 channels at the end)\n"), std::string::npos) << r.err;
	// The output is silent for 8 of 24 samples and holds 1.5 V for 16, so the RMS is sqrt(2.25 *
	// 16 / 24) = sqrt(1.5) = 1.22474.
	EXPECT_NE(r.err.find("output 1: peak 1.5 V, RMS 1.22474 V\n"), std::string::npos) << r.err;
}

TEST(RunTool, WavOfSeveralChannelsIsAPolyphonicCable) {
	std::string dir = makeTempDir("run");
	std::string input = dir + "/in.wav";
	std::vector<float> frames;
	// The channels rise and fall at different rates, so swapped or merged channels would show.
	// Steps of 1/8 and 1/4 are exact in binary and print without rounding.
	for (int i = 0; i < 32; i++) {
		frames.push_back(i * 0.125f);
		frames.push_back(-i * 0.25f);
	}
	ASSERT_TRUE(writeWav(input, 2, frames));
	// The raw mode makes the file's numbers volts directly, so only the instrument's halving
	// stands between the file and the dump.
	ToolRun r = runTool("run " + shellQuoted(fixture("engine/poly_copy.csd")) + " --samples 48 --raw-volts --input 0=" + shellQuoted(input) + " --dump-outputs -");
	ASSERT_EQ(r.status, 0) << r.err;
	std::vector<std::string> poly = dumpFields(r.out, 0);
	ASSERT_EQ(poly.size(), 48u) << r.out;
	std::ostringstream expected;
	// Output sample 10 plays input frame 10 - 8 = 2, halved, which makes the text "0.125,-0.25". A
	// stream builds it so that the numbers take their shortest form.
	expected << (10 - 8) * 0.125f / 2 << "," << -(10 - 8) * 0.25f / 2;
	EXPECT_EQ(poly[10], expected.str());
	// Sample 47 plays frame 39, past the end of the file. The cable keeps its two channels and
	// carries zeros on both.
	EXPECT_EQ(poly[47], "0,0") << "the WAV ended at 32 samples, eight before";
}

// One failing command line with its expected exit status and a piece of the error text. `name`
// becomes part of the test's name, so it may hold only letters and digits and must not repeat.
// `arguments` is a string of its own because fixture paths are joined into it.
struct FailingRun {
	const char* name;
	std::string arguments;
	int status;
	const char* message;
};

class RunToolErrors : public ::testing::TestWithParam<FailingRun> {};

// The message is searched for within standard error, so a case can give just the part that matters
// to it.
TEST_P(RunToolErrors, SayWhatWentWrong) {
	ToolRun r = runTool(GetParam().arguments);
	EXPECT_EQ(r.status, GetParam().status) << r.err;
	EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, RunToolErrors, ::testing::Values(
	FailingRun{"MissingFile", "run no/such/file.csd", 1, "cannot read no/such/file.csd"},
	FailingRun{"UnknownOption", "run " + shellQuoted(fixture("engine/params.csd")) + " --louder", 2, "unknown option --louder"},
	FailingRun{"BadSeconds", "run " + shellQuoted(fixture("engine/params.csd")) + " --seconds soon", 2, "bad --seconds"},
	FailingRun{"BadInputSpec", "run " + shellQuoted(fixture("engine/copy_ksmps1.csd")) + " --input 0=square:3", 2, "cannot read WAV file square:3"},
	FailingRun{"DcListWithAGap", "run " + shellQuoted(fixture("engine/poly_copy.csd")) + " --input 0=dc:1,,2", 2,
	           "bad dc value in \"dc:1,,2\" (dc:V, or dc:V1,V2,... for a polyphonic cable)"},
	FailingRun{"DcListPastSixteen", "run " + shellQuoted(fixture("engine/poly_copy.csd")) + " --input 0=dc:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17", 2,
	           "has 17 values; a cable carries at most 16 channels"},
	FailingRun{"InputOutOfRange", "run " + shellQuoted(fixture("engine/copy_ksmps1.csd")) + " --input 3=dc:1", 2, "the instrument has 1 CV inputs"},
	// Parameters are counted from the file's parameter lines (params.csd has a knob and a button), not the module's fixed number.
	FailingRun{"ParamOutOfRange", "run " + shellQuoted(fixture("engine/params.csd")) + " --param 1000=1", 2, "the instrument has 2 parameters (0 to 1)"},
	FailingRun{"ParamPastTheFilesLines", "run " + shellQuoted(fixture("engine/params.csd")) + " --param 2=1", 2,
	           "--param 2: the instrument has 2 parameters (0 to 1)"},
	FailingRun{"TimedParamPastTheFilesLines", "run " + shellQuoted(fixture("engine/params.csd")) + " --param 5=0@0,1@0.5", 2,
	           "--param 5: the instrument has 2 parameters"},
	FailingRun{"ParamOnAFileWithoutParameters", "run " + shellQuoted(fixture("engine/copy_ksmps1.csd")) + " --param 0=1", 2,
	           "--param 0: the instrument has 0 parameters"},
	FailingRun{"DoesNotCompile", "run " + shellQuoted(fixture("engine/no_compile.csd")), 1, "does not compile"},
	FailingRun{"NoInstrument", "run --seconds 1", 2, "no instrument given"},
	// Lengths past a day of audio, or past what a double holds, are refused before anything runs.
	FailingRun{"SecondsPastTheDoubleRange", "run " + shellQuoted(fixture("engine/params.csd")) + " --seconds 1e400", 2, "bad --seconds \"1e400\""},
	FailingRun{"SecondsFarPastADay", "run " + shellQuoted(fixture("engine/params.csd")) + " --seconds 1e300", 2,
	           "--seconds 1e+300 is more than 24 hours (86400 s), the longest run"},
	FailingRun{"SecondsJustPastADay", "run " + shellQuoted(fixture("engine/params.csd")) + " --seconds 86400.5", 2, "--seconds 86400.5 is more than 24 hours"},
	FailingRun{"SamplesFarPastADay", "run " + shellQuoted(fixture("engine/params.csd")) + " --samples 1e300", 2,
	           "--samples 1e300 is more than 24 hours of audio at 44100 Hz (3810240000 samples), the longest run"},
	FailingRun{"SamplesPastADayAtTheRateGivenAfterThem", "run " + shellQuoted(fixture("engine/params.csd")) + " --samples 86400001 --sample-rate 1000", 2,
	           "--samples 86400001 is more than 24 hours of audio at 1000 Hz (86400000 samples)"},
	FailingRun{"SamplesPastTheIntegerRange", "run " + shellQuoted(fixture("engine/params.csd")) + " --samples 1e19", 2, "is more than 24 hours of audio"}),
	[](const ::testing::TestParamInfo<FailingRun>& info) { return std::string(info.param.name); });

// A lone .csd is played through a temporary plug-in folder; what the tools and Csound say names the user's file (or,
// for the plug-in that fails to load, the built one it was copied from), never that folder.
TEST(RunTool, MessagesNameTheUsersFileNotItsTemporaryCopy) {
	const std::string dir = makeTempDir("names");
	const std::string csd = dir + "/MyVco-bad.csd";
	writeFile(csd, readFile(fixture("engine/no_compile.csd")));
	const std::string q = shellQuoted(csd);
	// A built plug-in whose library is not one.
	const std::string broken = dir + "/broken-plugin";
	copyTree(builtPluginDir(), broken);
	writeFile(broken + "/plugin.so", "not a library\n");
	const std::string withBroken = "OSTREL_PLUGIN_DIR=" + shellQuoted(broken) + " " + shellQuoted(toolPath()) + " ";
	const struct {
		const char* name;
		std::string command;
		int status;
		std::string message;
	} cases[] = {
		{"RunOfAFileThatDoesNotCompile", "run " + q + " --samples 64 --quiet", 1, "ostrelrack run: " + csd + ": the .csd does not compile"},
		{"RenderOfAFileThatDoesNotCompile", "render " + q + " --png " + shellQuoted(dir + "/x.png") + " --frames 1 --quiet", 1,
		 "ostrelrack render: " + csd + ": the .csd does not compile"},
		{"CsoundsOwnMessages", "run " + q + " --samples 64", 1, " from file " + csd + " (1), line 12:"},
		{"Load", "load " + q, 0, "loaded plug-in \"MyVco-bad\" 1.0.0 from " + csd + ": model"},
		{"APlugInThatDoesNotLoad", "run " + q + " --samples 64 --quiet", 1,
		 "ostrelrack run: Failed to load library " + broken + "/plugin.so: " + broken + "/plugin.so: "},
	};
	for (const auto& c : cases) {
		std::string out, err;
		const int status = runCommand((c.name == std::string("APlugInThatDoesNotLoad") ? withBroken : shellQuoted(toolPath()) + " ") + c.command,
		                              &out, &err);
		EXPECT_EQ(status, c.status) << c.name << ": " << err;
		EXPECT_NE((out + err).find(c.message), std::string::npos) << c.name << ": " << out << err;
		EXPECT_EQ((out + err).find("ostrelrack-"), std::string::npos) << c.name << ": " << out << err;
	}
}

// A lone .csd compiles from a temporary copy, yet finds what it names beside it as it does in place: an #include, and
// a sound file read by diskin2 and by a GEN01 table (neighbours/Synth.csd: outputs 0.25 V, 0.5 V and 0.5 V from its
// second block), from whatever folder the tool is run, and with the user's own search folders set to others.
TEST(RunTool, FindsTheFilesBesideALoneCsdFromAnotherFolder) {
	const std::string csd = fixture("tools/neighbours/Synth.csd");
	const std::string elsewhere = makeTempDir("elsewhere"), q = shellQuoted(csd);
	const std::string own = "INCDIR=" + shellQuoted(elsewhere) + " SSDIR=" + shellQuoted(elsewhere) + " SFDIR=" +
	                        shellQuoted(elsewhere) + " ";
	for (const std::string& environment : {std::string(), own}) {
		SCOPED_TRACE(environment.empty() ? "no search folders of the user's" : environment);
		const std::string from = "cd " + shellQuoted(elsewhere) + " && " + environment + shellQuoted(toolPath());
		std::string out, err;
		ASSERT_EQ(runCommand(from + " run " + q + " --samples 8 --dump-outputs -", &out, &err), 0) << err;
		std::vector<std::vector<double>> rows = dumpRows(out);
		ASSERT_EQ(rows.size(), 8u) << out;
		EXPECT_EQ(rows[4], (std::vector<double>{4, 0.25, 0.5, 0.5})) << out;
		EXPECT_EQ(rows[7], (std::vector<double>{7, 0.25, 0.5, 0.5})) << out;

		EXPECT_EQ(runCommand(from + " inspect --compile " + q, &out, &err), 0) << out << err;
		EXPECT_NE(out.find(csd + ": Csound compiles the orchestra"), std::string::npos) << out << err;
		EXPECT_EQ((out + err).find("Cannot open"), std::string::npos) << out << err;
	}
}

// An #include that cannot be opened fails the compile with Csound's message
// naming it, and leaves nothing behind: Csound's preprocessor once kept its
// scanner when it jumped out on such a mistake (the sanitizer build's leak
// check, which the tool runs under there, says so on standard error).
TEST(RunTool, AMissingIncludeFailsTheCompileAndLeaksNothing) {
	const std::string dir = makeTempDir("missing-include");
	writeFile(dir + "/Synth.csd", "cvoutput bounds(10, 10, 24, 24), channel(\"out\")\n<CsoundSynthesizer>\n<CsInstruments>\n"
	                              "ksmps = 16\n#include \"inc/absent.inc\"\ninstr 1\nchnset a(0.5), \"out\"\nendin\n"
	                              "</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n");
	ToolRun r = runTool("run " + shellQuoted(dir + "/Synth.csd") + " --samples 64");
	EXPECT_EQ(r.status, 1) << r.err;
	EXPECT_NE(r.err.find("Cannot open #include'd file inc/absent.inc"), std::string::npos) << r.err;
	EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
}

size_t occurrences(const std::string& text, const std::string& part) {
	size_t n = 0;
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
		n++;
	return n;
}

// The host's log names where each line comes from as Rack's own lines do, by the path inside the project.
TEST(RunTool, LogLinesNameTheirSourceFromTheProjectFolder) {
	ToolRun r = runTool("run " + shellQuoted(fixture("engine/no_compile.csd")) + " --samples 64");
	EXPECT_EQ(r.status, 1) << r.err;
	EXPECT_NE(r.err.find(" warn src/"), std::string::npos) << r.err;
	EXPECT_EQ(r.err.find(" warn /"), std::string::npos) << r.err;
}

// The panel's notes on its own making (a knob's caption between rows of plus signs, the form's width, an image's file
// text), which a host shows on its standard output, stay off a tool's standard output; --verbose shows them.
TEST(RunTool, PanelNotesReachStandardOutputWithVerboseAlone) {
	const std::string dir = makeTempDir("notes");
	const std::string csd = dir + "/notes.csd";
	writeFile(csd, "form caption(\"Notes\") size(120, 380), bounds(0, 0, 137, 380)\n"
	               "rslider bounds(10, 40, 60, 60), channel(\"cutoff\"), text(\"Knobcaption\")\n"
	               "image bounds(10, 120, 40, 20), file(\"picturefile.svg\")\n" +
	                   readFile(fixture("engine/copy_ksmps32.csd")));
	const std::string row = "++++++++++++++++++++++++++++++";
	const std::string notes[] = {"\n137\n", row + "\nKnobcaption" + row + "\n", "picturefile.svg"};
	const std::string q = shellQuoted(csd);
	const std::string commands[] = {"render " + q + " --png " + shellQuoted(dir + "/notes.png") + " --frames 1", "load " + q};
	for (const std::string& command : commands) {
		for (bool verbose : {false, true}) {
			ToolRun r = runTool(command + (verbose ? " --verbose" : ""));
			EXPECT_EQ(r.status, 0) << command << ": " << r.err;
			// The file's text is in the echoed interface line too, once.
			for (const std::string& note : notes)
				EXPECT_EQ(occurrences(r.out, note), occurrences(readFile(csd), note) + (verbose ? 1 : 0))
				    << command << (verbose ? " --verbose" : "") << ": " << note << " in\n" << r.out;
			// What the tool itself says stays.
			EXPECT_NE((r.out + r.err).find(command[0] == 'r' ? "wrote " : "loaded plug-in \"notes\""), std::string::npos) << r.out << r.err;
		}
	}
}

// An output written over the instrument would replace it, and two outputs in
// one file would mix; paths are compared as files, not as texts.
TEST(RunTool, RefusesOutputPathsThatAreTheInstrumentOrEachOther) {
	const std::string dir = makeTempDir("outputs");
	const std::string csd = dir + "/x.csd";
	// The test works on a copy, so a tool that did overwrite its instrument would not damage the
	// fixture other tests use.
	writeFile(csd, readFile(fixture("engine/copy_ksmps32.csd")));
	const std::string original = readFile(csd);
	// The links give the same file three names, one symbolic and two hard, that no comparison of
	// path text would match.
	fs::create_symlink(csd, dir + "/link.csd");
	fs::create_hard_link(csd, dir + "/hard.csd");
	fs::create_directory(dir + "/folder");
	// folder/up leads back to the directory above, so folder/up/x.csd is again the instrument,
	// this time through a linked folder.
	fs::create_directory_symlink(dir, dir + "/folder/up");
	const std::string q = shellQuoted(csd);
	// NewFileForBothOutputs names a file that does not exist yet, so its two spellings have to be
	// resolved without opening it. In ExistingFileForBothOutputs both outputs are links to the
	// instrument, and the message about the instrument comes before the one about equal outputs.
	const struct {
		const char* name;
		std::string arguments;
		std::string message;
	} cases[] = {
		{"WavOverTheCsd", "run " + q + " --output-wav " + q, "--output-wav " + csd + " is the instrument's own file " + csd},
		{"DumpOverTheCsd", "run " + q + " --dump-outputs " + q, "--dump-outputs " + csd + " is the instrument's own file"},
		{"DotSlashPath", "run " + q + " --output-wav " + shellQuoted(dir + "/./x.csd"), "is the instrument's own file"},
		{"ThroughALinkedFolder", "run " + q + " --output-wav " + shellQuoted(dir + "/folder/up/x.csd"), "is the instrument's own file"},
		{"SymbolicLinkToTheCsd", "run " + q + " --output-wav " + shellQuoted(dir + "/link.csd"), "is the instrument's own file"},
		{"CsdGivenThroughItsLink", "run " + shellQuoted(dir + "/link.csd") + " --dump-outputs " + q, "is the instrument's own file"},
		{"HardLinkToTheCsd", "run " + q + " --output-wav " + shellQuoted(dir + "/hard.csd"), "is the instrument's own file"},
		{"PngOverTheCsd", "render " + q + " --png " + q, "--png " + csd + " is the instrument's own file"},
		{"NewFileForBothOutputs", "run " + q + " --output-wav " + shellQuoted(dir + "/o.wav") + " --dump-outputs " +
		     shellQuoted(dir + "/folder/../o.wav"), "--output-wav and --dump-outputs name the same file"},
		{"ExistingFileForBothOutputs", "run " + q + " --output-wav " + shellQuoted(dir + "/link.csd") + " --dump-outputs " +
		     shellQuoted(dir + "/hard.csd"), "is the instrument's own file"},
	};
	// The cases share one directory, which works because each is refused before it writes: the
	// instrument and the absence of o.wav are checked after every run.
	for (const auto& c : cases) {
		ToolRun r = runTool(c.arguments);
		EXPECT_EQ(r.status, 2) << c.name << ": " << r.err;
		EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
		EXPECT_EQ(readFile(csd), original) << c.name << ": the instrument was overwritten";
		EXPECT_FALSE(fs::exists(dir + "/o.wav")) << c.name;
	}
	// Outputs of their own, and the dump on standard output, still run.
	ToolRun fine = runTool("run " + q + " --samples 64 --output-wav " + shellQuoted(dir + "/a.wav") + " --dump-outputs -");
	EXPECT_EQ(fine.status, 0) << fine.err;
}

// A non-finite output sample is counted, never hidden in a NaN peak or an
// infinite one: what the summary says of each output agrees with the dump.
TEST(RunTool, SummaryCountsTheNonFiniteSamplesTheDumpShows) {
	ToolRun r = runTool("run " + shellQuoted(fixture("tools/non_finite.csd")) + " --samples 64 --dump-outputs -");
	ASSERT_EQ(r.status, 0) << r.err;
	// One entry per output. A first index of -1 means that no non-finite sample has been seen.
	std::vector<int64_t> nonFinite(3, 0), first(3, -1);
	std::istringstream in(r.out);
	std::string line;
	int rows = 0;
	// The lines are split into words here, not read with dumpRows, which drops any line that does
	// not parse as numbers to its end. strtod accepts "nan" and "inf", which reading a double from
	// a stream generally does not.
	while (std::getline(in, line)) {
		std::istringstream fields(line);
		std::vector<std::string> f;
		std::string word;
		while (fields >> word)
			f.push_back(word);
		// A sample line has its index and three voltages, and the index must be the next one
		// expected. Anything else in the output is passed over.
		if (f.size() != 4 || f[0] != std::to_string(rows))
			continue;
		for (size_t k = 0; k < 3; k++) {
			double v = std::strtod(f[k + 1].c_str(), nullptr);
			// The count goes up only for a non-finite value, and the test sees the count before
			// the increment, so `first` is set once, at the earliest such row.
			if (!std::isfinite(v) && nonFinite[k]++ == 0)
				first[k] = rows;
		}
		rows++;
	}
	ASSERT_EQ(rows, 64) << r.out;
	EXPECT_EQ(nonFinite[2], 0) << "the finite output";
	for (size_t k = 0; k < 3; k++) {
		std::string::size_type at = r.err.find("output " + std::to_string(k) + ": ");
		ASSERT_NE(at, std::string::npos) << r.err;
		// Cuts out this output's own line, so that a count belonging to another output cannot
		// satisfy the checks.
		std::string summary = r.err.substr(at, r.err.find('\n', at) - at);
		// The unit is part of the search because "infinity" in the summary's own note would
		// otherwise match "inf".
		EXPECT_EQ(summary.find("nan V"), std::string::npos) << summary;
		EXPECT_EQ(summary.find("inf V"), std::string::npos) << summary;
		// The note must be missing for a clean output and, for the others, agree with the count
		// and first index taken from the dump.
		if (nonFinite[k] == 0)
			EXPECT_EQ(summary.find("not finite"), std::string::npos) << summary;
		else
			EXPECT_NE(summary.find("; " + std::to_string(nonFinite[k]) + " samples not finite (NaN or infinity), the first at sample " +
			                       std::to_string(first[k])), std::string::npos) << summary;
	}
	EXPECT_NE(r.err.find("output 2: peak 0.5 V"), std::string::npos) << r.err;
}

TEST(RenderTool, WritesThePanelAtTheRequestedScale) {
	std::string dir = makeTempDir("render");
	std::string png = dir + "/filter.png";
	std::string csd = std::string(OSTREL_SOURCE_DIR) + "/examples/02-filter.csd";
	// At scale 2 a panel of 120 by 380 px becomes a picture of 240 by 760.
	ToolRun r = runTool("render " + shellQuoted(csd) + " --png " + shellQuoted(png) + " --scale 2 --frames 3");
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(pngSize(png), std::make_pair(240, 760));

	// The options are well formed here and only the writing fails, so the status is 1 and not the
	// 2 of a bad command line.
	ToolRun bad = runTool("render " + shellQuoted(csd) + " --png " + shellQuoted(dir + "/no/such/dir/x.png"));
	EXPECT_EQ(bad.status, 1);
	EXPECT_NE(bad.err.find("cannot write PNG file"), std::string::npos) << bad.err;
}

TEST(LoadTool, AddsAndRemovesTheDefaultInstrument) {
	// This command reports on standard output, so the checks read `out`; `err` only explains a
	// failure. The removal line shows that the run got through to taking the module down again.
	ToolRun r = runTool("load " + shellQuoted(builtPluginDir()));
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_NE(r.out.find("module: 1000 parameters, 1 CV inputs, 1 CV outputs, 1 lights"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("Csound: running, ksmps 32"), std::string::npos);
	EXPECT_NE(r.out.find("panel: 120 x 380 px, 2 parameter widgets"), std::string::npos);
	EXPECT_NE(r.out.find("removed the module and its panel"), std::string::npos);
}

} // namespace
