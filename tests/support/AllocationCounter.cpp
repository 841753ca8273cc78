#include "AllocationCounter.hpp"

#include <atomic>
#include <cerrno>
#include <cstddef>

#include "AddressSanitizer.hpp"

// A sanitizer owns malloc: its allocations cannot be counted from here.
#if defined(OSTREL_UNDER_ASAN) || defined(OSTREL_UNDER_TSAN)
#define OSTREL_COUNTS_ALLOCATIONS 0
#else
#define OSTREL_COUNTS_ALLOCATIONS 1
#endif

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
} // namespace

// This file is linked into a test program only when the program uses the
// counter, and then its allocation functions stand in front of the C
// library's for the whole process.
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

namespace ostreltest {

bool canCountAllocations() {
	return OSTREL_COUNTS_ALLOCATIONS;
}

AllocationCounter::AllocationCounter() {
	allocations = 0;
	counting = true;
}

AllocationCounter::~AllocationCounter() {
	counting = false;
}

long AllocationCounter::count() const {
	return allocations.load();
}

} // namespace ostreltest
