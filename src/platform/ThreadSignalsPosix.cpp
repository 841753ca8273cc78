// The POSIX side of ThreadSignals.hpp: signal masks are per thread, and only
// SIGPIPE's place in them changes; sigaction is never called.
#include "ThreadSignals.hpp"

#include <pthread.h>
#include <signal.h>

static sigset_t brokenPipeSignal() {
	sigset_t set;
	sigemptyset(&set);
	sigaddset(&set, SIGPIPE);
	return set;
}

static bool brokenPipePending() {
	sigset_t pending;
	return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

void ostrelBlockBrokenPipeSignal() {
	const sigset_t set = brokenPipeSignal();
	if (pthread_sigmask(SIG_BLOCK, &set, NULL) == 0)
		ostrelThreadBlocksBrokenPipes() = true;
}

OstrelBrokenPipesFailWrites::OstrelBrokenPipesFailWrites() {
	if (ostrelThreadBlocksBrokenPipes())
		return;
	const sigset_t set = brokenPipeSignal();
	sigset_t before;
	if (pthread_sigmask(SIG_BLOCK, &set, &before) != 0)
		return;
	unblocks = sigismember(&before, SIGPIPE) == 0;
	wasPending = unblocks && brokenPipePending();
}

OstrelBrokenPipesFailWrites::~OstrelBrokenPipesFailWrites() {
	if (!unblocks)
		return;
	const sigset_t set = brokenPipeSignal();
	// A failed write left its SIGPIPE pending on this thread: taken here, it
	// never reaches the host once the signal is unblocked. One sent from
	// outside before the scope began is left for the host.
	// sigwait returns at once for a signal already pending (macOS has no
	// sigtimedwait).
	if (!wasPending && brokenPipePending()) {
		int taken;
		sigwait(&set, &taken);
	}
	pthread_sigmask(SIG_UNBLOCK, &set, NULL);
}
