// The audio path allocates nothing: every allocation of the process, by the
// module, the host or Csound itself, is counted while the engine steps.
#include "EngineFixture.hpp"

#include "AllocationCounter.hpp"

using namespace ostreltest;

namespace {

class AllocationTest : public EngineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(AllocationTest, SteppingARunningModuleAllocatesNothing) {
	if (!canCountAllocations())
		GTEST_SKIP() << "allocations are not counted under a sanitizer, which owns malloc";
	OstrelRackModule* m = build(GetParam());
	ASSERT_EQ(m->running.result, 0);
	// Let Csound settle into its steady state first.
	step(4096);
	for (size_t k = 0; k < m->inputs.size(); k++)
		m->inputs[k].setVoltage(0.5f);

	long allocations;
	{
		AllocationCounter counter;
		for (int i = 0; i < 200; i++) {
			for (size_t j = 0; j < 4 && j < m->params.size(); j++)
				m->params[j].setValue((i % 7) / 7.f);
			step(37);
		}
		allocations = counter.count();
	}
	EXPECT_EQ(allocations, 0);
	EXPECT_EQ(m->running.result, 0);
}

// The instance compiled for a new rate changes hands at a block boundary by
// swapping: the engine thread allocates nothing then either, and the old
// instance is destroyed elsewhere.
TEST_F(EngineTest, TakingUpAnInstanceCompiledForANewRateAllocatesNothing) {
	if (!canCountAllocations())
		GTEST_SKIP() << "allocations are not counted under a sanitizer, which owns malloc";
	OstrelRackModule* m = build("phasor_rate.csd");
	ASSERT_EQ(m->running.result, 0);
	step(4096);
	APP->engine->setSampleRate(48000.f);
	step(1);
	auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while (!m->hasPendingInstance() && std::chrono::steady_clock::now() < end)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	ASSERT_TRUE(m->hasPendingInstance());
	EXPECT_EQ(allocationsOverSteps(64), 0);
	EXPECT_EQ(m->running.sampleRate, 48000.0);
	EXPECT_FALSE(m->hasPendingInstance());
}

INSTANTIATE_TEST_SUITE_P(Orchestras, AllocationTest,
	::testing::Values("copy_ksmps32.csd", "copy_ksmps1.csd", "params.csd", "lights.csd", "two_copies.csd", "poly_copy.csd"));

} // namespace
