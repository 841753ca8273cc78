// inspect of a .csd the module refuses on its size says so, and reads no more
// of it than its interface section: the file costs nothing to look at.
#include <gtest/gtest.h>

#include "TestHost.hpp"
#include "ToolPeak.hpp"

#include <unistd.h>

using namespace ostreltest;

namespace {

TEST(InspectLargeFile, AFileRefusedOnItsSizeIsWarnedAboutAndNotReadWhole) {
	const std::string dir = makeTempDir("inspect-large");
	const std::string text = readFile(fixture("engine/copy_ksmps32.csd"));
	const std::string plain = dir + "/plain.csd", large = dir + "/large.csd";
	writeFile(plain, text);
	writeFile(large, text);
	// The orchestra, then 200 MiB of NUL bytes, as a hole that takes no disk.
	ASSERT_EQ(truncate(large.c_str(), (off_t) 200 << 20), 0);
	const ToolRun run = runTool("inspect " + shellQuoted(large));
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_NE(run.out.find(large + ": warning: " + large + " is 200.0 MB; the module reads .csd files of up to 64 MB"), std::string::npos) << run.out;
	EXPECT_NE(run.out.find("cvinput"), std::string::npos) << "the interface section is still listed\n" << run.out;
	int status;
	const double plainPeak = toolPeakMb({"inspect", plain}, &status);
	ASSERT_EQ(status, 0);
	const double largePeak = toolPeakMb({"inspect", large}, &status);
	ASSERT_EQ(status, 0);
	EXPECT_LT(largePeak - plainPeak, 32.0) << "inspect of the plain file " << plainPeak << " MB, of the large one " << largePeak << " MB";
}

} // namespace
