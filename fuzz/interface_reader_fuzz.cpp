// Feeds arbitrary bytes to the interface-section reader, as a file on disk,
// the way a module hands it its .csd.
#include "../src/OstrelParser.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string scratchFile() {
	static std::string path;
	if (path.empty()) {
		const char* dir = std::getenv("TMPDIR");
		path = std::string(dir ? dir : "/tmp") + "/ostrel-fuzz-" + std::to_string(getpid()) + ".csd";
	}
	return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
	// The reader echoes every line; keep the fuzzer's output readable.
	std::freopen("/dev/null", "w", stdout);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	std::string path = scratchFile();
	FILE* f = std::fopen(path.c_str(), "wb");
	if (!f)
		return 0;
	std::fwrite(data, 1, size, f);
	std::fclose(f);

	std::vector<OstrelControl> controls = OstrelParser::getOstrelControlVector(path);
	for (const OstrelControl& c : controls) {
		// The record's invariants hold whatever the text.
		if (c.bounds.size() != 4 || c.range.size() != 5 || c.size.size() != 2)
			std::abort();
		if (c.type == "combobox" && !(c.range[1] >= 0))
			std::abort();
	}
	OstrelParser::getAudioChannels(controls, "cvinput");
	std::remove(path.c_str());
	return 0;
}
