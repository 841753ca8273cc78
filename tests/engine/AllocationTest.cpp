// The audio path allocates nothing: every allocation of the process, by the
// module, the host or Csound itself, is counted while the engine steps.
#include "EngineFixture.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_COUNTS_ALLOCATIONS 0
#else
#define OSTREL_COUNTS_ALLOCATIONS 1
#endif

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
} // namespace

#if OSTREL_COUNTS_ALLOCATIONS
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) {
	if (counting.load(std::memory_order_relaxed))
		allocations++;
	return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
	if (counting.load(std::memory_order_relaxed))
		allocations++;
	return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) {
	if (counting.load(std::memory_order_relaxed))
		allocations++;
	return __libc_realloc(pointer, size);
}

int posix_memalign(void** result, size_t alignment, size_t size) {
	if (counting.load(std::memory_order_relaxed))
		allocations++;
	*result = __libc_memalign(alignment, size);
	return *result ? 0 : ENOMEM;
}
}
#endif

using namespace ostreltest;

namespace {

class AllocationTest : public EngineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(AllocationTest, SteppingARunningModuleAllocatesNothing) {
#if !OSTREL_COUNTS_ALLOCATIONS
	GTEST_SKIP() << "allocations are not counted under AddressSanitizer, which owns malloc";
#endif
	OstrelRackModule* m = build(GetParam());
	ASSERT_EQ(m->csoundResult, 0);
	// Let Csound settle into its steady state first.
	step(4096);
	for (size_t k = 0; k < m->inputs.size(); k++)
		m->inputs[k].setVoltage(0.5f);

	allocations = 0;
	counting = true;
	for (int i = 0; i < 200; i++) {
		for (size_t j = 0; j < 4 && j < m->params.size(); j++)
			m->params[j].setValue((i % 7) / 7.f);
		step(37);
	}
	counting = false;
	EXPECT_EQ(allocations.load(), 0);
	EXPECT_EQ(m->csoundResult, 0);
}

INSTANTIATE_TEST_SUITE_P(Orchestras, AllocationTest,
	::testing::Values("copy_ksmps32.csd", "copy_ksmps1.csd", "params.csd", "lights.csd", "two_copies.csd"));

} // namespace
