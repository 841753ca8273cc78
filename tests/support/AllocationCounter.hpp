// Counts the process's heap allocations, Csound's and the C library's
// included, so that a test can show a path allocates nothing.
#pragma once

namespace ostreltest {

/** False under AddressSanitizer, which owns malloc: tests then skip their count. */
bool canCountAllocations();

/** Counts every malloc, calloc, realloc and posix_memalign of the process, on any thread, from construction until destruction. One at a time. */
class AllocationCounter {
public:
	AllocationCounter();
	~AllocationCounter();
	long count() const;
};

} // namespace ostreltest
