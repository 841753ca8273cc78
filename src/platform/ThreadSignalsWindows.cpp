// ThreadSignals.hpp on Windows, which has no SIGPIPE: a write into a pipe
// whose reader has gone fails with an error (EPIPE, ERROR_NO_DATA) and ends
// nothing, so there is nothing to block.
#include "ThreadSignals.hpp"

void ostrelBlockBrokenPipeSignal() {
	ostrelThreadBlocksBrokenPipes() = true;
}

OstrelBrokenPipesFailWrites::OstrelBrokenPipesFailWrites() {}

OstrelBrokenPipesFailWrites::~OstrelBrokenPipesFailWrites() {}
