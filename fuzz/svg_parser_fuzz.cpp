// Feeds arbitrary bytes to the SVG parser and checks every shape it returns
// (FuzzChecks.hpp). A broken check aborts with the reason on standard error.
#include "FuzzChecks.hpp"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	std::string problem = fuzzchecks::checkSvg(data, size);
	if (!problem.empty()) {
		std::fprintf(stderr, "svg parser: %s\n", problem.c_str());
		std::abort();
	}
	return 0;
}
