// A large input costs a run the memory of its work, not of the file: a WAV
// input is read as far as the run plays it (an hour-long file on a run of
// 0.1 s costs the memory of 0.1 s, and the run still plays every sample of the
// file that reaches its outputs), and a .csd the module refuses on its size is
// never read whole.
#include <gtest/gtest.h>

#include "TestHost.hpp"
#include "ToolPeak.hpp"
#include "ToolsTestHelpers.hpp"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sndfile.h>
#include <unistd.h>
#include <vector>

using namespace ostreltest;

namespace {

/** A mono 16-bit WAV file at 44.1 kHz of `frames` frames of silence, written as its header and a hole. */
bool writeSilentWav(const std::string& path, uint32_t frames) {
	std::string header;
	auto put = [&](uint32_t v, int bytes) {
		for (int i = 0; i < bytes; i++)
			header += (char) ((v >> (8 * i)) & 0xff);
	};
	const uint32_t dataBytes = frames * 2;
	header += "RIFF";
	put(36 + dataBytes, 4);
	header += "WAVEfmt ";
	put(16, 4);
	put(1, 2); // PCM
	put(1, 2); // one channel
	put(44100, 4);
	put(44100 * 2, 4);
	put(2, 2);
	put(16, 2);
	header += "data";
	put(dataBytes, 4);
	std::ofstream(path, std::ios::binary) << header;
	return truncate(path.c_str(), (off_t) (header.size() + dataBytes)) == 0;
}

bool writeFloatWav(const std::string& path, int sampleRate, const std::vector<float>& frames) {
	SF_INFO info = {};
	info.samplerate = sampleRate;
	info.channels = 1;
	info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
	SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
	if (!f)
		return false;
	sf_writef_float(f, frames.data(), (sf_count_t) frames.size());
	sf_close(f);
	return true;
}

TEST(RunLargeInputs, AnHourLongWavOnAShortRunCostsTheMemoryOfTheRun) {
	const std::string wav = makeTempDir("wav-length") + "/hour.wav";
	ASSERT_TRUE(writeSilentWav(wav, 3600 * 44100));
	const std::string csd = fixture("engine/copy_ksmps32.csd");
	int status;
	const double dc = toolPeakMb({"run", csd, "--seconds", "0.1", "--input", "0=dc:1", "--quiet"}, &status);
	ASSERT_EQ(status, 0);
	const double hour = toolPeakMb({"run", csd, "--seconds", "0.1", "--input", "0=" + wav, "--quiet"}, &status);
	ASSERT_EQ(status, 0);
	// Read whole, the hour would be 635 MB of floats.
	EXPECT_LT(hour - dc, 64.0) << "with dc:1 " << dc << " MB, with the hour-long WAV " << hour << " MB";
}

// two_copies.csd doubles input 0 into output 0 at ksmps 4, a block late: the
// run's last output sample is the file's frame four before the run's end.
// Runs of lengths and rates whose frame count seconds times rate may round
// either way read as far as that frame.
TEST(RunLargeInputs, ARunPlaysTheWavAsFarAsTheRunReachesIt) {
	struct Case {
		const char* name;
		int sampleRate;
		const char* length;
		int samples;
	};
	const Case cases[] = {
	    {"80 samples", 44100, "--samples 80", 80},
	    {"77 samples at 48 kHz", 48000, "--samples 77", 77},
	    {"1.7 ms at 44.1 kHz, 74.97 samples", 44100, "--seconds 0.0017", 75},
	    {"the whole file", 44100, "--samples 100", 100},
	};
	const std::string dir = makeTempDir("wav-reach");
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<float> ramp(100);
		for (size_t i = 0; i < ramp.size(); i++)
			ramp[i] = 0.01f * (float) (i + 1);
		const std::string wav = dir + "/ramp" + std::to_string(c.sampleRate) + ".wav";
		ASSERT_TRUE(writeFloatWav(wav, c.sampleRate, ramp));
		ToolRun r = runTool("run " + shellQuoted(fixture("engine/two_copies.csd")) + " --sample-rate " + std::to_string(c.sampleRate) +
		                    " " + c.length + " --raw-volts --input 0=" + shellQuoted(wav) + " --input 1=dc:0 --dump-outputs -");
		ASSERT_EQ(r.status, 0) << r.err;
		const std::vector<std::vector<double>> rows = dumpRows(r.out);
		ASSERT_EQ(rows.size(), (size_t) c.samples) << r.out;
		for (int n = 4; n < c.samples; n++)
			ASSERT_NEAR(rows[(size_t) n][1], 2.0 * ramp[(size_t) n - 4], 1e-6) << "sample " << n;
	}
}

// The module refuses the file before Csound sees it, and the run, looking for
// an opcode this build leaves out to say why the compile failed, does not read
// it either.
TEST(RunLargeInputs, ACsdRefusedOnItsSizeIsNotReadWhole) {
	const std::string dir = makeTempDir("run-large");
	const std::string plain = dir + "/plain.csd", large = dir + "/large.csd";
	writeFile(plain, "<CsoundSynthesizer>\n</CsoundSynthesizer>\n");
	writeFile(large, readFile(fixture("engine/copy_ksmps32.csd")));
	// The orchestra, then 100 MiB of NUL bytes, as a hole that takes no disk.
	ASSERT_EQ(truncate(large.c_str(), (off_t) 100 << 20), 0);
	const ToolRun run = runTool("run " + shellQuoted(large) + " --seconds 0.1");
	EXPECT_EQ(run.status, 1);
	EXPECT_NE(run.err.find(large + " is 100.0 MB; the module reads .csd files of up to 64 MB"), std::string::npos) << run.err;
	// Both fail to compile, the plain one for want of an orchestra.
	int status;
	const double plainPeak = toolPeakMb({"run", plain, "--seconds", "0.1"}, &status);
	ASSERT_EQ(status, 1);
	const double largePeak = toolPeakMb({"run", large, "--seconds", "0.1"}, &status);
	ASSERT_EQ(status, 1);
	EXPECT_LT(largePeak - plainPeak, 32.0) << "the plain file " << plainPeak << " MB, the large one " << largePeak << " MB";
}

} // namespace
