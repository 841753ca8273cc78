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
