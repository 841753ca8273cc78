// Modules whose process() moves to another thread from one sample to the
// next, as the real host's engine may run it, next to orchestras that stop the
// performance by Csound's error-recovery jump: exitnow, and a fatal error.
// Csound sets its jump target only on the first step; followed blindly, the
// jump aborts the process ("longjmp causes uninitialized stack frame") or
// returns into a stale frame, and the lock it skips hangs whichever thread
// later deletes the module. Each case runs in a child process, so that a crash
// or a hang (cut short by an alarm) fails that case alone.
#include <gtest/gtest.h>
#include <headless/EngineThreads.hpp>
#include <headless/HostApp.hpp>

#include "AddressSanitizer.hpp"
#include "PluginUnderTest.hpp"
#include "../../src/module/OstrelRackModule.hpp"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <unistd.h>

// The failing orchestra asks for a delay line Csound cannot allocate.
OSTREL_LET_ALLOCATIONS_FAIL_WITH_NULL()

using namespace ostreltest;

namespace {

struct MovesCase {
	const char* name;
	int threads;
	headless::ThreadMoves moves;
	const char* stopping;
};

extern "C" void reportHang(int) {
	const char message[] = "hung: the run did not finish within its alarm\n";
	ssize_t written = write(2, message, sizeof(message) - 1);
	(void) written;
	_exit(124);
}

OstrelRackModule* buildQuietly(const std::string& fixtureName) {
	usePluginWithFixture(fixtureName);
	OstrelRackModule* m = nullptr;
	printedBy([&] { m = new OstrelRackModule; });
	return m;
}

// Runs in the child: three healthy modules and one that stops by a jump after
// 50 ms, for 200 ms, then deletes them all on this thread. Exits 0 when every
// check held, 1 (with the reasons on standard error) when one did not.
void runAndDelete(const MovesCase& c) {
	signal(SIGALRM, reportHang);
	alarm(60);
	int failures = 0;
	auto expect = [&](bool ok, const std::string& what) {
		if (!ok) {
			std::cerr << "failed: " << what << "\n";
			failures++;
		}
	};

	std::vector<OstrelRackModule*> healthy;
	for (int i = 0; i < 3; i++)
		healthy.push_back(buildQuietly("stress/copy_forever.csd"));
	OstrelRackModule* stopping = buildQuietly(c.stopping);
	expect(stopping->running.result == 0, "the stopping orchestra compiles");
	for (OstrelRackModule* m : healthy)
		APP->engine->addModule(m);
	APP->engine->addModule(stopping);
	headless::setEngineThreads(APP->engine, c.threads, c.moves);

	const int ksmps = 16;
	const int frames = 8820;
	std::vector<float> in;
	float frozen = 0.f;
	int stoppedAt = -1;
	for (int n = 0; n < frames; n++) {
		in.push_back(0.001f * (float) (n + 1));
		for (OstrelRackModule* m : healthy)
			m->inputs[0].setVoltage(in.back());
		stopping->inputs[0].setVoltage(in.back());
		headless::stepEngine(APP->engine, 1);
		float want = n >= ksmps ? in[(size_t) (n - ksmps)] : 0.f;
		for (OstrelRackModule* m : healthy) {
			if (m->outputs[0].getVoltage() != want) {
				expect(false, "a healthy module's CV is wrong at sample " + std::to_string(n));
				n = frames;
				break;
			}
		}
		if (stoppedAt < 0 && stopping->running.result != 0) {
			stoppedAt = n;
			frozen = stopping->outputs[0].getVoltage();
		}
		else if (stoppedAt >= 0 && stopping->outputs[0].getVoltage() != frozen) {
			expect(false, "the stopped module's output moved at sample " + std::to_string(n));
			break;
		}
	}
	expect(stoppedAt >= 0, "the performance stops");
	// The jump comes 50 ms (2205 samples) in, at the block that starts the second instrument.
	expect(stoppedAt >= 2205 - 4 * ksmps && stoppedAt <= 2205 + 4 * ksmps, "the performance stops 50 ms in, not at sample " + std::to_string(stoppedAt));
	expect(frozen == 0.f, "the output falls to 0 V when the performance ends");
	for (OstrelRackModule* m : healthy)
		expect(m->running.result == 0, "the healthy modules play on");

	// The host deletes modules on its interface thread, here this one, which
	// is not the thread that ran the stopping module's last step.
	headless::setEngineThreads(APP->engine, 1, headless::ThreadMoves::NONE);
	for (OstrelRackModule* m : healthy) {
		APP->engine->removeModule(m);
		delete m;
	}
	APP->engine->removeModule(stopping);
	delete stopping;
	useBuiltPlugin();
	std::exit(failures == 0 ? 0 : 1);
}

class ThreadMovesTest : public ::testing::TestWithParam<MovesCase> {
protected:
	void SetUp() override {
		GTEST_FLAG_SET(death_test_style, "threadsafe");
		pluginUnderTest();
	}
};

TEST_P(ThreadMovesTest, AnOrchestraThatStopsByAJumpEndsCleanlyAndTheOthersPlayOn) {
	EXPECT_EXIT(runAndDelete(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Moves, ThreadMovesTest,
	::testing::Values(MovesCase{"ExitnowSameThread", 1, headless::ThreadMoves::NONE, "stress/exitnow_mid.csd"},
	                  MovesCase{"ExitnowRotateOverTwo", 2, headless::ThreadMoves::ROTATE, "stress/exitnow_mid.csd"},
	                  MovesCase{"ExitnowRotateOverThree", 3, headless::ThreadMoves::ROTATE, "stress/exitnow_mid.csd"},
	                  MovesCase{"ExitnowSharedByFour", 4, headless::ThreadMoves::SHARED, "stress/exitnow_mid.csd"},
	                  MovesCase{"FatalErrorSameThread", 1, headless::ThreadMoves::NONE, "stress/fatal_mid.csd"},
	                  MovesCase{"FatalErrorRotateOverTwo", 2, headless::ThreadMoves::ROTATE, "stress/fatal_mid.csd"},
	                  MovesCase{"FatalErrorRotateOverThree", 3, headless::ThreadMoves::ROTATE, "stress/fatal_mid.csd"},
	                  MovesCase{"FatalErrorSharedByFour", 4, headless::ThreadMoves::SHARED, "stress/fatal_mid.csd"}),
	[](const ::testing::TestParamInfo<MovesCase>& info) { return std::string(info.param.name); });

// Even on a single thread, Csound's own jump leaves its lock held by the
// thread that ran the step: deleting the module from another thread (the
// host's interface thread) must not wait for it.
TEST_F(ThreadMovesTest, AModuleStoppedByAJumpCanBeDeletedFromAnotherThread) {
	EXPECT_EXIT(
		{
			signal(SIGALRM, reportHang);
			alarm(60);
			OstrelRackModule* m = buildQuietly("stress/exitnow_mid.csd");
			std::thread engine([m] {
				rack::engine::Module::ProcessArgs args;
				args.sampleRate = 44100.f;
				args.sampleTime = 1.f / 44100.f;
				for (int n = 0; n < 8820 && m->running.result == 0; n++)
					m->process(args);
			});
			engine.join();
			bool stopped = m->running.result != 0;
			delete m;
			std::exit(stopped ? 0 : 1);
		},
		::testing::ExitedWithCode(0), "");
}

} // namespace
