// A compile is never joined: reloads, rate changes and a first compile past
// its deadline run on threads of their own, and one may still be inside
// keepCsoundLibrariesLoaded() when the host quits. The process's exit must
// not destroy what such a thread still uses.
#include "TestHost.hpp"

#include <gtest/gtest.h>

using namespace ostreltest;

namespace {

TEST(ExitWhileCompilingTest, TheProcessExitsCleanlyWhileThreadsKeepTheLibrariesLoaded) {
	// Exit is a race against the threads: several runs, each with a few of them.
	for (int run = 0; run < 5; run++) {
		SCOPED_TRACE("run " + std::to_string(run + 1));
		const std::string command = "timeout 120 " + shellQuoted(OSTREL_EXIT_WHILE_COMPILING) + " 4 " + shellQuoted(OSTREL_NOINIT_LIBRARY) +
		                            " >/dev/null </dev/null";
		std::string err;
		const int status = runCommand(command, nullptr, &err);
		EXPECT_EQ(status, 0) << "-1 is a crash, 124 a hang; the program said:\n" << err;
		EXPECT_NE(err.find("exiting after"), std::string::npos) << err;
		EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
	}
}

} // namespace
