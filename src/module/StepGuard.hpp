// Csound leaves a performance step by a jump (csound->LongJmp) when the
// orchestra calls exitnow or meets a fatal error. Its own target is set only
// by the first step after the start, in that step's frame, and stays stale
// afterwards: once the engine runs a later step on another thread or at
// another stack depth, the jump aborts the process or returns into whatever
// that old frame holds now. The module therefore routes each instance's jumps
// to a target set by the step that is running, on its own thread.
#pragma once
#include <csound/csound.h>

/** Routes the exit jumps of `cs` to the guarded step running it. Called once per instance, after it compiled,
on its compile thread. */
void ostrelRouteJumpsToSteps(CSOUND* cs);

/** One performance step of `cs` with its jumps routed to this frame: Csound's result of the step; or, when the
step left by a jump, afterJump(context) runs on this thread and a result that is never 0 is returned. A jump
leaves the instance holding the lock Csound takes during a step, so afterJump must end it (destroy it) on
this very thread. Engine thread, or a compile thread for an instance's first block; allocates nothing. */
int ostrelGuardedStep(CSOUND* cs, void (*afterJump)(void* context), void* context);
