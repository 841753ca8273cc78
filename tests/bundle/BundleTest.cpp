// ostrelrack bundle: a folder for the user's Rack, made from a build against
// the Rack SDK and never from the stand-in's; what it refuses, and that it
// leaves everything in the destination that it did not make as it was.
#include <gtest/gtest.h>

#include "TestHost.hpp"

#include <cstdlib>
#include <filesystem>
#include <set>

using namespace ostreltest;
namespace fs = std::filesystem;

namespace {

const char* const SDK_PLUGIN_BYTES = "the plugin.so of a build against the Rack SDK\n";

// A folder laid out as `make dist` leaves one: the stand-in's folder less its note, with a plugin.so of known bytes.
std::string sdkBuild() {
	std::string dir = makeTempDir("sdk-build") + "/OstrelRack";
	fs::copy(builtPluginDir(), dir, fs::copy_options::recursive);
	fs::remove(dir + "/STAND-IN.txt");
	writeFile(dir + "/plugin.so", SDK_PLUGIN_BYTES);
	writeFile(dir + "/LICENSE", "the licence\n");
	return dir;
}

std::set<std::string> entriesOf(const std::string& dir) {
	std::set<std::string> names;
	for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir))
		names.insert(fs::relative(e.path(), dir).string());
	return names;
}

ToolRun bundle(const std::string& name, const std::string& dest, const std::string& from) {
	std::string csd = std::string(OSTREL_SOURCE_DIR) + "/examples/02-filter.csd";
	return runTool("bundle " + shellQuoted(csd) + " --name " + name + " --dest " + shellQuoted(dest) +
	               (from.empty() ? "" : " --from " + shellQuoted(from)));
}

TEST(BundleTest, LaysOutTheSdkBuildUnderTheNewName) {
	std::string dest = makeTempDir("bundle"), from = sdkBuild();
	ToolRun r = bundle("MyFilter", dest, from);
	ASSERT_EQ(r.status, 0) << r.err;
	std::string folder = dest + "/MyFilter";
	EXPECT_EQ(readFile(folder + "/plugin.so"), SDK_PLUGIN_BYTES) << "the SDK build's plugin.so, not the stand-in's";
	EXPECT_EQ(readFile(folder + "/MyFilter.csd"), readFile(std::string(OSTREL_SOURCE_DIR) + "/examples/02-filter.csd"));
	EXPECT_EQ(readFile(folder + "/LICENSE"), "the licence\n");
	std::string manifest = readFile(folder + "/plugin.json");
	EXPECT_NE(manifest.find("\"slug\": \"MyFilter\""), std::string::npos) << manifest;
	EXPECT_EQ(manifest.find("\"OstrelRack\""), std::string::npos) << "the module too is named MyFilter:\n" << manifest;
	for (const char* file : {"res/OstrelRack.svg", "res/Vera-Bold.ttf", "res/Port.svg", "res/Screw.svg", "res/choice.svg"})
		EXPECT_TRUE(fs::is_regular_file(folder + "/" + file)) << file;
	for (const char* absent : {"OstrelRack.csd", "STAND-IN.txt"})
		EXPECT_FALSE(fs::exists(folder + "/" + absent)) << absent;
	for (const fs::directory_entry& e : fs::directory_iterator(dest))
		EXPECT_EQ(e.path().filename(), "MyFilter") << "nothing but the folder is left in the destination";
	EXPECT_NE(r.err.find("checked "), std::string::npos) << "the instrument was added once through the stand-in";

	ToolRun again = bundle("MyFilter", dest, from);
	EXPECT_EQ(again.status, 1);
	EXPECT_NE(again.err.find(folder + " already exists; remove it"), std::string::npos) << again.err;
	EXPECT_EQ(bundle("'My Filter'", dest, from).status, 2);
}

// Without a build against the SDK at hand, bundle makes nothing and says how to get one.
TEST(BundleTest, RefusesWithoutAnSdkBuild) {
	std::string broken = sdkBuild();
	fs::remove(broken + "/plugin.so");
	const struct {
		const char* name;
		std::string from;
		const char* problem;
	} cases[] = {
		{"NoSuchFolder", "/nonexistent/dist/OstrelRack", "no plug-in built against the Rack SDK at /nonexistent/dist/OstrelRack"},
		{"TheStandInsBuild", builtPluginDir(), "is the tools' stand-in build, whose plugin.so loads only in the stand-in host"},
		{"NoPluginLibrary", broken, "holds no plugin.so"},
		{"DefaultPlace", "", "no plug-in built against the Rack SDK at /nonexistent/default"},
	};
	setenv("OSTREL_SDK_PLUGIN_DIR", "/nonexistent/default", 1);
	for (const auto& c : cases) {
		std::string dest = makeTempDir("bundle");
		ToolRun r = bundle("MyFilter", dest, c.from);
		EXPECT_EQ(r.status, 1) << c.name;
		EXPECT_NE(r.err.find(c.problem), std::string::npos) << c.name << ": " << r.err;
		EXPECT_NE(r.err.find("make RACK_DIR=<path to Rack-SDK> dist"), std::string::npos) << c.name << ": " << r.err;
		EXPECT_TRUE(fs::is_empty(dest)) << c.name;
	}
	unsetenv("OSTREL_SDK_PLUGIN_DIR");
}

// A link at the destination, even one that leads nowhere, is the user's: bundle
// refuses it and leaves it; a layout that fails removes only what it made.
TEST(BundleTest, NeverRemovesWhatItDidNotMake) {
	std::string dest = makeTempDir("bundle"), from = sdkBuild();
	writeFile(dest + "/keep.txt", "the user's\n");
	fs::create_symlink(dest + "/nowhere", dest + "/MyFilter");
	ToolRun r = bundle("MyFilter", dest, from);
	EXPECT_EQ(r.status, 1);
	EXPECT_NE(r.err.find(dest + "/MyFilter already exists (a link that leads nowhere)"), std::string::npos) << r.err;
	EXPECT_TRUE(fs::is_symlink(dest + "/MyFilter")) << "the user's link stays";

	writeFile(from + "/plugin.json", "{ not a manifest");
	ToolRun failed = bundle("Other", dest, from);
	EXPECT_EQ(failed.status, 1);
	EXPECT_NE(failed.err.find("plugin.json"), std::string::npos) << failed.err;
	EXPECT_EQ(entriesOf(dest), (std::set<std::string>{"keep.txt", "MyFilter"})) << "nothing made is left, nothing else gone";
	EXPECT_EQ(readFile(dest + "/keep.txt"), "the user's\n");
}

} // namespace
