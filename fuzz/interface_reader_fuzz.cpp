// Feeds arbitrary bytes to the interface-section reader, as a file on disk,
// the way a module hands it its .csd, and checks every record it returns
// (FuzzChecks.hpp). A broken check aborts with the reason on standard error.
#include "FuzzChecks.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string scratchFile() {
	static std::string path;
	if (path.empty())
		path = (std::filesystem::temp_directory_path() / ("ostrel-fuzz-" + std::to_string(getpid()) + ".csd")).string();
	return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
	// The reader echoes every line; keep the fuzzer's output readable.
	if (!std::freopen("/dev/null", "w", stdout))
		std::abort();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	std::string path = scratchFile();
	FILE* f = std::fopen(path.c_str(), "wb");
	if (!f)
		return 0;
	std::fwrite(data, 1, size, f);
	std::fclose(f);
	std::string problem = fuzzchecks::checkInterfaceFile(path);
	std::remove(path.c_str());
	if (!problem.empty()) {
		std::fprintf(stderr, "interface reader: %s\n", problem.c_str());
		std::abort();
	}
	return 0;
}
