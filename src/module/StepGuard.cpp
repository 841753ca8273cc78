#include "StepGuard.hpp"

#include <atomic>
#include <cstdlib>

#include "../platform/ThreadLocal.hpp"

// The table of functions Csound hands its opcodes, where csound->LongJmp
// lives. Its header defines macros that clash with the C++ library, so it
// is included here alone, in the one file that routes the jumps.
#include <csound/csdl.h>

#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_STEP_GUARD_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREL_STEP_GUARD_ASAN 1
#endif
#endif
#ifdef OSTREL_STEP_GUARD_ASAN
#include <sanitizer/asan_interface.h>
#endif

// The steps running on this thread, innermost first, and the code a jump
// was asked to leave with. Kept per thread, they need no lock: a jump always
// happens on the thread of the step it leaves, and a jump from any other
// thread (one of Csound's own) finds no step of its instance here and takes
// Csound's way.
static OSTREL_THREAD_LOCAL OstrelStepLanding* runningStep = NULL;
static OSTREL_THREAD_LOCAL int stepExitCode = 0;
// Csound's own jump, the same function for every instance.
static std::atomic<void (*)(CSOUND*, int)> csoundLongJmp{NULL};

// Csound's own opcodes and its error path all jump through csound->LongJmp.
CS_NORETURN static void leaveStep(CSOUND* cs, int code) {
	for (OstrelStepLanding* step = runningStep; step; step = step->outer) {
		if (step->csound == cs) {
			stepExitCode = code;
#ifdef OSTREL_STEP_GUARD_ASAN
			// The frames jumped over leave the stack; tell the sanitizer.
			__asan_handle_no_return();
#endif
			OSTREL_JUMP(step->target);
		}
	}
	csoundLongJmp.load()(cs, code);
	std::abort();
}

void ostrelRouteJumpsToSteps(CSOUND* cs) {
	void (*expected)(CSOUND*, int) = NULL;
	csoundLongJmp.compare_exchange_strong(expected, cs->LongJmp);
	cs->LongJmp = leaveStep;
}

// The result Csound's own step returns after a jump with that code: never 0.
static int resultOfExit(int code) {
	int n = (code < 0 ? CSOUND_EXITJMP_SUCCESS + code : CSOUND_EXITJMP_SUCCESS - code) & (CSOUND_EXITJMP_SUCCESS - 1);
	if (n == 0)
		n = CSOUND_EXITJMP_SUCCESS;
	return (n - CSOUND_EXITJMP_SUCCESS) | CSOUND_EXITJMP_SUCCESS;
}

// The landing point (StepJump.hpp) is kept out of line, so that it costs its
// caller nothing.
__attribute__((noinline)) int ostrelGuardedStep(OstrelStepLanding& landing) {
	OstrelStepLanding* const step = &landing;
	step->outer = runningStep;
	if (OSTREL_SET_JUMP(step->target) != 0) {
		runningStep = step->outer;
		step->jumped = true;
		return resultOfExit(stepExitCode);
	}
	runningStep = step;
	const int result = csoundPerformKsmps(step->csound);
	runningStep = step->outer;
	return result;
}
