// Replays every input that once broke a fuzz harness
// (tests/fixtures/fuzz-regressions/<harness>/) through that harness's checks.
#include <gtest/gtest.h>

#include "PluginUnderTest.hpp"
#include "../../fuzz/FuzzChecks.hpp"
#include "../../fuzz/PanelChecks.hpp"

#include <filesystem>

namespace fs = std::filesystem;
using namespace ostreltest;

namespace {

struct Regression {
	std::string harness;
	std::string path;
};

// Called to generate the test parameters, before any test runs. A harness without a folder is
// skipped, so the list may be empty.
std::vector<Regression> regressions() {
	std::vector<Regression> list;
	std::error_code ec;
	for (const char* harness : {"interface_reader", "svg_parser", "panel"}) {
		fs::path dir = fs::path(OSTREL_TEST_FIXTURES) / "fuzz-regressions" / harness;
		if (!fs::is_directory(dir, ec))
			continue;
		std::vector<std::string> files;
		for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
			if (e.is_regular_file())
				files.push_back(e.path().string());
		}
		// Directory iteration has no specified order; sorting keeps the order of the tests stable.
		std::sort(files.begin(), files.end());
		for (const std::string& f : files)
			list.push_back(Regression{harness, f});
	}
	return list;
}

class FuzzRegressionTest : public ::testing::TestWithParam<Regression> {};

TEST_P(FuzzRegressionTest, PassesItsHarnessChecks) {
	const Regression& r = GetParam();
	std::string input = readFile(r.path);
	std::string problem;
	// Set up before the capture: it captures the plug-in's first output itself.
	pluginUnderTest();
	StdoutCapture capture;
	if (r.harness == "interface_reader") {
		problem = fuzzchecks::checkInterfaceFile(r.path);
	}
	else if (r.harness == "svg_parser") {
		problem = fuzzchecks::checkSvg((const uint8_t*) input.data(), input.size());
	}
	else {
		// The bytes become a CSD that the plug-in is switched to first, because checkPanel() takes
		// no input of its own. The built plug-in is then restored for the tests that follow.
		usePluginWithCsd(fuzzchecks::panelCsd((const uint8_t*) input.data(), input.size()));
		problem = fuzzchecks::checkPanel();
		useBuiltPlugin();
	}
	// Takes what the checks printed before the expectation, and drops it.
	capture.take();
	EXPECT_EQ(problem, "") << r.path;
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzRegressionTest, ::testing::ValuesIn(regressions()),
	[](const ::testing::TestParamInfo<Regression>& info) {
		// GoogleTest accepts only letters, digits and underscores here, so an input "a-b.svg" of
		// svg_parser is named "svg_parser_a_b".
		std::string name = info.param.harness + "_" + fs::path(info.param.path).stem().string();
		for (char& c : name) {
			if (!std::isalnum((unsigned char) c))
				c = '_';
		}
		return name;
	});
// Without this, GoogleTest would report a failure when no input file exists and the suite has no
// instances.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FuzzRegressionTest);

} // namespace
