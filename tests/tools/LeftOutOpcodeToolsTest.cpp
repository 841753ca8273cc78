// The tools name an opcode this build of Csound leaves out, as the module's
// status line does: inspect --compile as an error, run as the reason it fails.
#include <gtest/gtest.h>

#include "TestHost.hpp"

using namespace ostreltest;

namespace {

const struct {
	const char* fixture;
	const char* note;
} LEFT_OUT[] = {
    {"engine/left_out_fluid.csd", "line 12: \"fluidEngine\" is not in this build of Csound (fluid: needs FluidSynth)"},
    {"engine/left_out_stk.csd", "line 11: \"STKMoog\" is not in this build of Csound (STK: needs the Synthesis ToolKit)"},
};

TEST(LeftOutOpcodeToolsTest, InspectCompileAndRunNameTheOpcode) {
	for (const auto& c : LEFT_OUT) {
		SCOPED_TRACE(c.fixture);
		const std::string path = fixture(c.fixture);
		ToolRun inspect = runTool("inspect --compile " + shellQuoted(path));
		EXPECT_EQ(inspect.status, 1) << inspect.out << inspect.err;
		EXPECT_NE(inspect.out.find(path + ": error: " + c.note + "\n"), std::string::npos) << inspect.out;
		EXPECT_EQ(inspect.out.find("Csound compiles"), std::string::npos) << inspect.out;

		ToolRun run = runTool("run " + shellQuoted(path) + " --samples 64 --quiet");
		EXPECT_EQ(run.status, 1) << run.out << run.err;
		EXPECT_NE(run.err.find(std::string("the .csd does not compile (Csound result -1): ") + c.note), std::string::npos) << run.err;
	}
}

// A file that fails for another reason gets no such line.
TEST(LeftOutOpcodeToolsTest, AnotherFailureNamesNoOpcode) {
	const std::string path = fixture("engine/no_compile.csd");
	ToolRun inspect = runTool("inspect --compile " + shellQuoted(path));
	EXPECT_EQ(inspect.status, 1);
	EXPECT_EQ(inspect.out.find("not in this build"), std::string::npos) << inspect.out;
	ToolRun run = runTool("run " + shellQuoted(path) + " --samples 64 --quiet");
	EXPECT_EQ(run.status, 1);
	EXPECT_NE(run.err.find("the .csd does not compile (Csound result -1); run without --quiet"), std::string::npos) << run.err;
}

} // namespace
