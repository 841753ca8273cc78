// Whether this build runs under AddressSanitizer, which GCC and clang tell
// apart differently: OSTREL_UNDER_ASAN is defined as 1 then, else not at all.
#pragma once
#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREL_UNDER_ASAN 1
#endif
#endif

// The same for ThreadSanitizer: OSTREL_UNDER_TSAN.
#if defined(__SANITIZE_THREAD__)
#define OSTREL_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OSTREL_UNDER_TSAN 1
#endif
#endif

// For a test program whose orchestras ask for more memory than there is: as in
// a host without the sanitizer, such an allocation fails with NULL so that
// Csound reports it, instead of the sanitizer stopping the program. Write it
// once, at namespace scope, in one file of the program.
#ifdef OSTREL_UNDER_ASAN
#define OSTREL_LET_ALLOCATIONS_FAIL_WITH_NULL() \
	extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#elif defined(OSTREL_UNDER_TSAN)
#define OSTREL_LET_ALLOCATIONS_FAIL_WITH_NULL() \
	extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }
#else
#define OSTREL_LET_ALLOCATIONS_FAIL_WITH_NULL()
#endif
