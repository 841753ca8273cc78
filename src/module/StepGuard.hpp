// Csound leaves a performance step by a jump (csound->LongJmp) when the
// orchestra calls exitnow or meets a fatal error. Its own target is set only
// by the first step after the start, in that step's frame, and stays stale
// afterwards: once the engine runs a later step on another thread or at
// another stack depth, the jump aborts the process or returns into whatever
// that old frame holds now. The module therefore routes each instance's jumps
// to a target set by the step that is running, on its own thread.
#pragma once
#include "../platform/StepJump.hpp"

#include <csound/csound.h>

/** Where the exit jumps of one instance's steps land: made once the instance compiled, and owned beside its
Csound, so that a step sets up no more than the resume point. */
struct OstrelStepLanding {
	/** The instance whose steps land here. */
	CSOUND* csound = NULL;
	/** The resume point in the frame of the step running. */
	OstrelJumpTarget target;
	/** The step that the running one interrupted on the same thread, if any. */
	OstrelStepLanding* outer = NULL;
	/** Set when a step left by a jump. */
	bool jumped = false;
};

/** Routes the exit jumps of `cs` to the guarded step running it. Called once per instance, after it compiled,
on its compile thread. */
void ostrelRouteJumpsToSteps(CSOUND* cs);

/** One performance step of landing.csound with its jumps routed to this frame: Csound's result of the step; or,
when the step left by a jump, a result that is never 0, with landing.jumped set. A jump leaves the instance
holding the lock Csound takes during a step, so the caller must then end it (destroy it) on this very thread.
Engine thread, or a compile thread for an instance's first block; allocates nothing. */
int ostrelGuardedStep(OstrelStepLanding& landing);
