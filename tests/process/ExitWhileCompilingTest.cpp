// A compile is never joined: reloads, rate changes and a first compile past
// its deadline run on threads of their own, and some may still be inside
// Csound when the host quits. The process's exit must not destroy what such a
// compile still uses.
#include "TestHost.hpp"

#include <gtest/gtest.h>

using namespace ostreltest;

namespace {

TEST(ExitWhileCompilingTest, TheProcessExitsCleanlyWhileCompilesRun) {
	// Exit is a race against the compiles: it comes at several points of the
	// ones that reload a file that compiles at once.
	for (int delay : {0, 1, 3, 10, 30}) {
		SCOPED_TRACE("exiting " + std::to_string(delay) + " ms after the last reloads began");
		const std::string command = "timeout 120 " + shellQuoted(OSTREL_EXIT_WHILE_COMPILING) + " 6 " + std::to_string(delay) +
		                            " >/dev/null </dev/null";
		std::string err;
		const int status = runCommand(command, nullptr, &err);
		EXPECT_EQ(status, 0) << "-1 is a crash, 124 a hang; the program said:\n" << err;
		EXPECT_NE(err.find("exiting"), std::string::npos) << err;
		EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
	}
}

} // namespace
