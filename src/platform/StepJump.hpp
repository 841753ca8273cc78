// The jump out of a Csound step and its landing point, for the compilers and
// processors the plug-in is built with. GCC's and clang's own setjmp pair on
// x86 keeps only the frame, the stack pointer and the resume address: the C
// library's costs several times as much, a few percent of a one-sample
// block. Clang refuses that pair for arm64 (Apple silicon), which takes the
// C library's; so does a build with OSTREL_PORTABLE_STEP_GUARD defined (one
// of the project's test builds), so that this form is tested too. The
// portable form uses the variants that leave the signal mask alone, which
// costs a system call on macOS.
#pragma once

#if defined(OSTREL_PORTABLE_STEP_GUARD) || !(defined(__x86_64__) || defined(__i386__))
#include <csetjmp>
typedef std::jmp_buf OstrelJumpTarget;
#if defined(__APPLE__)
#define OSTREL_SET_JUMP(target) _setjmp(target)
#define OSTREL_JUMP(target) _longjmp(target, 1)
#else
#define OSTREL_SET_JUMP(target) setjmp(target)
#define OSTREL_JUMP(target) std::longjmp(target, 1)
#endif
#else
typedef void* OstrelJumpTarget[5];
#define OSTREL_SET_JUMP(target) __builtin_setjmp(target)
#define OSTREL_JUMP(target) __builtin_longjmp(target, 1)
#endif
