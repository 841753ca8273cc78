// A host may unload the plug-in (and one that embeds Rack in a DAW plug-in
// may build it into its own binary, next to other such binaries): once its
// last module has gone, unloading it stops and joins every thread it started,
// and unmaps it, unless a compile that never ends still runs in its code.
#include "TestHost.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace ostreltest;

namespace {

struct UnloadRun {
	int status;
	std::string err;

	/** The value of the program's line "unload: name VALUE", or -1 when it has none. */
	double fact(const std::string& name) const {
		const std::string key = "unload: " + name + " ";
		const size_t at = err.find(key);
		return at == std::string::npos ? -1.0 : std::strtod(err.c_str() + at + key.size(), nullptr);
	}
	std::string tail() const { return err.size() > 3000 ? err.substr(err.size() - 3000) : err; }
};

UnloadRun runUnload(const std::string& which) {
	UnloadRun run;
	run.status = runCommand("timeout 120 " + shellQuoted(OSTREL_UNLOAD) + " " + which + " >/dev/null </dev/null", nullptr, &run.err);
	return run;
}

void expectCleanExit(const UnloadRun& run) {
	EXPECT_EQ(run.status, 0) << "-1 is a crash, 124 a hang; the program said:\n" << run.tail();
	EXPECT_NE(run.err.find("unload: done"), std::string::npos) << run.tail();
	EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.tail();
}

TEST(UnloadTest, UnloadingAfterTheLastModuleLeavesNoThreadAndUnmapsTheLibrary) {
	// Twice loaded, played through a rate change and a reload, and unloaded.
	const UnloadRun run = runUnload("plays");
	expectCleanExit(run);
	ASSERT_GT(run.fact("threads-before"), 0) << run.tail();
	EXPECT_EQ(run.fact("threads-after"), run.fact("threads-before")) << "a thread of the plug-in outlived its library\n" << run.tail();
	EXPECT_EQ(run.fact("mapped-after"), 0) << "plugin.so is still mapped\n" << run.tail();
	EXPECT_EQ(run.err.find("stays loaded"), std::string::npos) << run.tail();
}

TEST(UnloadTest, ACompileThatNeverEndsKeepsTheLibraryMappedAndUnloadingReturns) {
	const UnloadRun run = runUnload("endless");
	expectCleanExit(run);
	EXPECT_EQ(run.fact("mapped-after"), 1) << "plugin.so was unmapped under a compile that still runs\n" << run.tail();
	// The unload waits for compiles at most 3 s.
	EXPECT_GE(run.fact("unload-seconds"), 0.0) << run.tail();
	EXPECT_LT(run.fact("unload-seconds"), 5.0) << run.tail();
	EXPECT_NE(run.err.find("the plug-in's library stays loaded"), std::string::npos) << "the log does not say why\n" << run.tail();
}

} // namespace
