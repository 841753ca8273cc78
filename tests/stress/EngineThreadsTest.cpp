// The stand-in engine spreading process() over threads: every module is
// processed exactly once per sample, in sample order, and ROTATE moves each
// module to another thread on every sample.
#include <gtest/gtest.h>
#include <headless/EngineThreads.hpp>
#include <headless/HostApp.hpp>

#include "TestHost.hpp"

#include <memory>
#include <pthread.h>
#include <set>
#include <thread>

using namespace ostreltest;

namespace {

// Remembers which thread ran each of its calls and which engine frame it was.
struct RecordingModule : rack::engine::Module {
	// Each call appends one entry here and one to order, so index f in both lists stands for the
	// same call.
	std::vector<pthread_t> threads;
	std::vector<int> order;
	int calls = 0;
	RecordingModule() {
		config(0, 1, 1, 0);
		// Room for 4096 calls, so the 1000 steps of the longest run don't reallocate inside
		// process().
		threads.reserve(4096);
		order.reserve(4096);
	}
	void process(const ProcessArgs& args) override {
		(void) args;
		threads.push_back(pthread_self());
		// The input carries the frame number the test set before stepping.
		order.push_back((int) inputs[0].getVoltage());
		outputs[0].setVoltage(inputs[0].getVoltage());
		calls++;
	}
};

struct MovesCase {
	const char* name;
	int threads;
	headless::ThreadMoves moves;
};

class EngineThreadsTest : public ::testing::TestWithParam<MovesCase> {
protected:
	// The fixture owns the modules; the engine is handed plain pointers to them.
	std::vector<std::unique_ptr<RecordingModule>> modules;

	void SetUp() override { ensureApp(); }
	void TearDown() override {
		// The thread setting belongs to the engine, not to this fixture, so it is put back to one
		// before the modules leave.
		headless::setEngineThreads(APP->engine, 1, headless::ThreadMoves::NONE);
		for (auto& m : modules)
			APP->engine->removeModule(m.get());
		// Destroyed only after each module has been removed, since the engine was given their raw
		// addresses.
		modules.clear();
	}
	void add(int count) {
		for (int i = 0; i < count; i++) {
			modules.emplace_back(new RecordingModule);
			APP->engine->addModule(modules.back().get());
		}
	}
	// Steps one frame at a time, because the inputs must change between frames. All modules see
	// the same number f, counted from 0 in each call of this method; whole numbers this small are
	// exact in a float, so process() gets f back unchanged by its cast.
	void stepFrames(int frames) {
		for (int f = 0; f < frames; f++) {
			for (auto& m : modules)
				m->inputs[0].setVoltage((float) f);
			headless::stepEngine(APP->engine, 1);
		}
	}
};

TEST_P(EngineThreadsTest, EveryModuleRunsOncePerSampleInOrder) {
	add(5);
	modules[3]->bypass = true;
	headless::setEngineThreads(APP->engine, GetParam().threads, GetParam().moves);
	EXPECT_EQ(headless::getEngineThreadCount(APP->engine), GetParam().threads);
	// Only the difference is checked, as the engine's frame counter need not start at 0 here.
	const uint64_t frameBefore = APP->engine->getFrame();
	stepFrames(1000);
	EXPECT_EQ(APP->engine->getFrame(), frameBefore + 1000);
	for (size_t m = 0; m < modules.size(); m++) {
		if (m == 3) {
			EXPECT_EQ(modules[m]->calls, 0) << "a bypassed module is not processed";
			continue;
		}
		ASSERT_EQ(modules[m]->calls, 1000) << "module " << m;
		// The count of 1000 alone would also accept one frame run twice and another skipped;
		// comparing each entry with its index rules that out, along with swapped frames.
		for (int f = 0; f < 1000; f++)
			ASSERT_EQ(modules[m]->order[(size_t) f], f) << "module " << m << " call " << f;
		std::set<pthread_t> used(modules[m]->threads.begin(), modules[m]->threads.end());
		// An upper bound is all that holds for SHARED, where a module may happen to stay on fewer
		// threads than there are.
		EXPECT_LE(used.size(), (size_t) GetParam().threads);
		// ROTATE needs both checks: with three threads, a module bouncing between two of them
		// would change thread at every call, yet leave the set at size 2 instead of 3.
		if (GetParam().moves == headless::ThreadMoves::ROTATE) {
			EXPECT_EQ(used.size(), (size_t) GetParam().threads) << "module " << m;
			for (int f = 1; f < 1000; f++)
				ASSERT_FALSE(pthread_equal(modules[m]->threads[(size_t) f], modules[m]->threads[(size_t) f - 1]))
					<< "module " << m << " stayed on its thread from call " << f - 1 << " to " << f;
		}
	}
}

TEST_P(EngineThreadsTest, BackToOneThreadEveryCallRunsOnTheCaller) {
	add(3);
	headless::setEngineThreads(APP->engine, GetParam().threads, GetParam().moves);
	stepFrames(10);
	headless::setEngineThreads(APP->engine, 1, headless::ThreadMoves::NONE);
	EXPECT_EQ(headless::getEngineThreadCount(APP->engine), 1);
	EXPECT_EQ(headless::getEngineThreadMoves(APP->engine), headless::ThreadMoves::NONE);
	// Forgets the first ten calls, which may have run on other threads, so that only calls made
	// after the switch are compared with this one.
	for (auto& m : modules)
		m->threads.clear();
	stepFrames(10);
	for (auto& m : modules) {
		for (pthread_t t : m->threads)
			EXPECT_TRUE(pthread_equal(t, pthread_self()));
	}
}

INSTANTIATE_TEST_SUITE_P(Moves, EngineThreadsTest,
	::testing::Values(MovesCase{"RotateOverTwo", 2, headless::ThreadMoves::ROTATE},
	                  MovesCase{"RotateOverThree", 3, headless::ThreadMoves::ROTATE},
	                  MovesCase{"SharedByFour", 4, headless::ThreadMoves::SHARED}),
	[](const ::testing::TestParamInfo<MovesCase>& info) { return std::string(info.param.name); });

TEST(EngineThreads, ThreadCountIsLimitedAndNoneKeepsTheCaller) {
	ensureApp();
	// A count of 0 is raised to 1 and 1000 is cut to 64, while NONE gives one thread even when 4
	// are asked for.
	headless::setEngineThreads(APP->engine, 0, headless::ThreadMoves::ROTATE);
	EXPECT_EQ(headless::getEngineThreadCount(APP->engine), 1);
	headless::setEngineThreads(APP->engine, 1000, headless::ThreadMoves::SHARED);
	EXPECT_EQ(headless::getEngineThreadCount(APP->engine), 64);
	headless::setEngineThreads(APP->engine, 4, headless::ThreadMoves::NONE);
	EXPECT_EQ(headless::getEngineThreadCount(APP->engine), 1);
	// No module at all: the frames still pass.
	const uint64_t before = APP->engine->getFrame();
	headless::setEngineThreads(APP->engine, 3, headless::ThreadMoves::ROTATE);
	headless::stepEngine(APP->engine, 100);
	EXPECT_EQ(APP->engine->getFrame(), before + 100);
	headless::setEngineThreads(APP->engine, 1, headless::ThreadMoves::NONE);
}

} // namespace
