// ostrelrack load reports what the compile gave, however long the compile takes
// on a loaded machine: it waits for it far longer than the host's 4 s.
#include <gtest/gtest.h>

#include "TestHost.hpp"

using namespace ostreltest;

namespace {

// header_slow.csd's header takes 6 s, past the host's deadline for adding the module to a patch.
TEST(LoadTool, WaitsForACompileLongerThanTheHostsDeadline) {
	ToolRun r = runTool("load " + shellQuoted(fixture("engine/header_slow.csd")));
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_NE(r.out.find("Csound: running"), std::string::npos) << r.out;
	EXPECT_EQ(r.out.find("has not finished compiling"), std::string::npos) << r.out;
}

} // namespace
