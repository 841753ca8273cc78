// Broken pipes, thread by thread. Orchestras write into pipes (fprintks or
// fout into a FIFO), and the module's messages go to the host's standard
// output, itself often a pipe. Once the reader of such a pipe has gone, each
// write raises SIGPIPE, whose default action ends the whole host. A plug-in
// must leave the process's signal handling to the host, so the threads that
// run Csound or write the module's messages block SIGPIPE for themselves
// alone: their writes then fail with EPIPE, which the writer copes with, and
// the process's disposition of SIGPIPE stays whatever the host made it.
#pragma once

#include "ThreadLocal.hpp"

/** Blocks SIGPIPE on the calling thread, for the rest of its life. The first thing each of the plug-in's own
threads does. A program the thread starts inherits the blocked signal. */
void ostrelBlockBrokenPipeSignal();

/** The calling thread's own flag, set once ostrelBlockBrokenPipeSignal() ran on it. */
inline bool& ostrelThreadBlocksBrokenPipes() {
	static OSTREL_THREAD_LOCAL bool blocked = false;
	return blocked;
}

/** ostrelBlockBrokenPipeSignal() the first time a thread calls it; after that, one test of the thread's flag.
Allocates nothing and takes no lock: the engine thread calls it at every block boundary. */
inline void ostrelBlockBrokenPipeSignalOnce() {
	if (__builtin_expect(!ostrelThreadBlocksBrokenPipes(), 0))
		ostrelBlockBrokenPipeSignal();
}

/** While it lives, SIGPIPE is blocked on the calling thread, and the signal its writes raised is taken back
when it ends, with the thread's mask as it was: for a thread of the host that writes the module's messages now
and then, whose signals stay the host's. Costs nothing on a thread that blocked SIGPIPE for good. */
class OstrelBrokenPipesFailWrites {
public:
	OstrelBrokenPipesFailWrites();
	~OstrelBrokenPipesFailWrites();
	OstrelBrokenPipesFailWrites(const OstrelBrokenPipesFailWrites&) = delete;
	OstrelBrokenPipesFailWrites& operator=(const OstrelBrokenPipesFailWrites&) = delete;

private:
	/** Set when this scope blocked the signal and must unblock it again. */
	bool unblocks = false;
	/** Set when a SIGPIPE was pending already: one sent from outside, never taken here. */
	bool wasPending = false;
};
