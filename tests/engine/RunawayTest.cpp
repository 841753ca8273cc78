// Orchestras that run away: adding the module never waits for a compile longer
// than its deadline, and a performance step that does not return is reported.
#include "EngineFixture.hpp"
#include "StdoutCapture.hpp"

using namespace ostreltest;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class RunawayTest : public EngineTest {};

/** The host's own deadline for the first compile, in place of the tests' generous one, while it lives: for the
tests of that deadline. */
struct HostCompileDeadline {
	const double saved = OstrelRackModule::compileDeadlineSeconds;
	HostCompileDeadline() { OstrelRackModule::compileDeadlineSeconds = OSTREL_COMPILE_DEADLINE_SECONDS; }
	~HostCompileDeadline() { OstrelRackModule::compileDeadlineSeconds = saved; }
};

// The header loops for ever: the module comes back after the deadline with its
// panel, silent, and says why. Its compile thread is left to run; the instance
// is never touched again.
TEST_F(RunawayTest, AHeaderThatNeverEndsHoldsTheAddingThreadOnlyUntilTheDeadline) {
	HostCompileDeadline deadline;
	auto start = std::chrono::steady_clock::now();
	OstrelRackModule* m = build("header_loop_forever.csd");
	const double waited = secondsSince(start);
	EXPECT_GE(waited, OSTREL_COMPILE_DEADLINE_SECONDS - 0.1);
	EXPECT_LT(waited, OSTREL_COMPILE_DEADLINE_SECONDS + 2.0);
	EXPECT_NE(constructionOutput.find("OstrelRack.csd: Csound has not finished compiling after " + std::to_string((int) OSTREL_COMPILE_DEADLINE_SECONDS) +
	                                  " s: the orchestra's header or an init pass loops for ever or takes too long. The module stays silent; it "
	                                  "starts playing if the compile ends\n"),
	          std::string::npos) << constructionOutput;
	EXPECT_NE(m->running.result, 0);
	EXPECT_EQ(m->running.csound.get(), nullptr);
	ASSERT_EQ(m->outputs.size(), 1u);
	EXPECT_FLOAT_EQ(m->params[0].getValue(), 0.5f);
	step(1000);
	EXPECT_EQ(m->outputs[0].getVoltage(), 0.f);
	EXPECT_EQ(m->blocksPerformed, 0);
}

// A header that takes longer than the deadline but ends: the module starts
// playing when it does, at a block boundary.
TEST_F(RunawayTest, ACompileThatEndsAfterTheDeadlineIsTakenUpLater) {
	HostCompileDeadline deadline;
	// The header's loop outlasts the deadline by 2 s.
	std::string csd = readFile(fixture("engine/header_slow.csd"));
	const std::string length = "istart + 6";
	csd.replace(csd.find(length), length.size(), "istart + " + std::to_string((int) OSTREL_COMPILE_DEADLINE_SECONDS + 2));
	OstrelRackModule* m = buildFromCsd(csd);
	EXPECT_NE(constructionOutput.find("Csound has not finished compiling after"), std::string::npos) << constructionOutput;
	ASSERT_NE(m->running.result, 0);
	step(100);
	EXPECT_EQ(m->outputs[0].getVoltage(), 0.f);
	StdoutCapture capture;
	ASSERT_TRUE(stepUntil([&] { return m->running.result == 0 && m->blocksPerformed > 2; }, 30.0));
	step(64);
	EXPECT_FLOAT_EQ(m->outputs[0].getVoltage(), 0.5f);
	EXPECT_NE(capture.take().find("OstrelRack.csd: the compile ended late; the module starts playing\n"), std::string::npos);
}

struct SlowStepCase {
	const char* name;
	const char* fixture;
};

class SlowStepTest : public RunawayTest, public ::testing::WithParamInterface<SlowStepCase> {};

// A step that does not return for seconds (a k-time loop, or an init pass run
// by the performance) holds the engine thread inside Csound, which cannot be
// taken back safely; the module reports it while it lasts, and again when it
// returns. Here the step ends after 3 s and the orchestra plays on.
TEST_P(SlowStepTest, IsReportedWhileItRunsAndWhenItReturns) {
	OstrelRackModule* m = build(GetParam().fixture);
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	APP->engine->removeModule(m);
	StdoutCapture capture;
	testing::internal::CaptureStderr();
	std::thread engineThread([m] {
		rack::engine::Module::ProcessArgs args;
		for (int n = 0; n < 16 * 8; n++)
			m->process(args);
	});
	// While the step runs, the panel's status line says so too.
	std::string statusWhileHeld;
	for (int i = 0; i < 60 && statusWhileHeld.empty(); i++) {
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		statusWhileHeld = m->statusLine();
	}
	engineThread.join();
	// The report comes from another thread, at its own pace.
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	const std::string printed = capture.take();
	const std::string log = testing::internal::GetCapturedStderr();
	APP->engine->addModule(m);
	const std::string report = " has not returned for 2 s: an instrument loops for ever at init or k-time. The engine thread is held inside "
	                           "Csound, which cannot be interrupted safely; save the patch, mend the orchestra and restart the host\n";
	EXPECT_NE(printed.find("OstrelRack.csd: Csound's performance step "), std::string::npos) << printed;
	EXPECT_NE(printed.find(report), std::string::npos) << printed;
	EXPECT_NE(printed.find("OstrelRack.csd: the performance step returned after "), std::string::npos) << printed;
	EXPECT_NE(log.find(" warn "), std::string::npos) << log;
	EXPECT_EQ(m->running.result, 0);
	EXPECT_FLOAT_EQ(m->outputs[0].getVoltage(), 0.25f);
	EXPECT_EQ(statusWhileHeld, "Csound's step has not returned for 2 s: an instrument loops for ever; save the patch, mend the orchestra and "
	                           "restart the host");
	EXPECT_EQ(m->statusLine(), "") << "cleared when the step returned";
}

INSTANTIATE_TEST_SUITE_P(Orchestras, SlowStepTest,
	::testing::Values(SlowStepCase{"KTimeLoop", "step_slow.csd"}, SlowStepCase{"InitPassAtTimeZero", "init_slow.csd"}),
	[](const ::testing::TestParamInfo<SlowStepCase>& info) { return std::string(info.param.name); });

} // namespace
