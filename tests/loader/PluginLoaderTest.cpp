// The plug-in folder as the host loads it: through plugin.so and plugin.json only.
#include <gtest/gtest.h>
#include <headless/HostApp.hpp>
#include <headless/PluginLoader.hpp>

#include "StdoutCapture.hpp"
#include "TestHost.hpp"

#include <dlfcn.h>
#include <filesystem>

using namespace ostreltest;
namespace fs = std::filesystem;

namespace {

// A copy of the built folder under a name of the test's choosing.
std::string copyPluginFolder(const std::string& name) {
	// The last component of the returned path is what init() takes as its model's slug, so the
	// name passed here decides which slug the copied library registers.
	std::string dir = makeTempDir("loader") + "/" + name;
	copyTree(builtPluginDir(), dir);
	return dir;
}

// Rewrites the copy's manifest; the text is a JSON object.
void writeManifest(const std::string& dir, const std::string& json) {
	writeFile(dir + "/plugin.json", json);
}

// The arguments are joined in without escaping, so a quote or backslash in one would break the
// JSON. manifest("OstrelRack", "MyVoice") gives version 1.0.0 and one module whose slug and name
// are both MyVoice.
std::string manifest(const std::string& pluginSlug, const std::string& moduleSlug, const std::string& version = "1.0.0",
                     const std::string& name = "OstrelRack") {
	return "{\"slug\": \"" + pluginSlug + "\", \"name\": \"" + name + "\", \"version\": \"" + version +
	       "\", \"modules\": [{\"slug\": \"" + moduleSlug + "\", \"name\": \"" + moduleSlug + "\"}]}";
}

// The host's list of loaded plug-ins outlives a single test, so TearDown() empties it. A plug-in
// left behind would make the next load of the same slug fail and would upset the tests that check
// the list's size.
class PluginLoaderTest : public ::testing::Test {
protected:
	void SetUp() override { ensureApp(); }
	void TearDown() override {
		// The list is read afresh on each pass because unloading shortens it; the newest plug-in
		// goes first.
		while (!headless::loadedPlugins().empty())
			headless::unloadPlugin(headless::loadedPlugins().back());
	}

	// Returns null when the loader refuses the folder. Both out-pointers are optional; when given,
	// they are written on success and failure alike, so the error text is empty if the loader set
	// none.
	rack::plugin::Plugin* load(const std::string& dir, std::string* printed = nullptr, std::string* error = nullptr) {
		std::string e;
		rack::plugin::Plugin* plugin = nullptr;
		std::string out = ostreltest::printedBy([&] { plugin = headless::loadPlugin(dir, &e); });
		if (printed)
			*printed = out;
		if (error)
			*error = e;
		return plugin;
	}
};

TEST_F(PluginLoaderTest, BuiltFolderPrintsItsNameAndRegistersOneModelOfThatName) {
	std::string printed;
	rack::plugin::Plugin* plugin = load(builtPluginDir(), &printed);
	ASSERT_NE(plugin, nullptr);
	EXPECT_EQ(printed, "OstrelRack\n");
	EXPECT_EQ(plugin->slug, "OstrelRack");
	ASSERT_EQ(plugin->models.size(), 1u);
	EXPECT_EQ(plugin->models[0]->slug, "OstrelRack");
	EXPECT_EQ(plugin->models[0]->plugin, plugin);
	EXPECT_EQ(plugin->path, builtPluginDir());
}

TEST_F(PluginLoaderTest, TrailingSlashOfTheFolderIsDroppedBeforeInit) {
	std::string printed;
	rack::plugin::Plugin* plugin = load(builtPluginDir() + "/", &printed);
	ASSERT_NE(plugin, nullptr);
	EXPECT_EQ(printed, "OstrelRack\n");
}

TEST_F(PluginLoaderTest, RenamedCopyPresentsAModelOfTheNewNameButCompilesTheSlugsCsd) {
	std::string dir = copyPluginFolder("MyVoice");
	writeManifest(dir, manifest("OstrelRack", "MyVoice"));
	std::string printed;
	rack::plugin::Plugin* plugin = load(dir, &printed);
	ASSERT_NE(plugin, nullptr);
	EXPECT_EQ(printed, "MyVoice\n");
	ASSERT_EQ(plugin->models.size(), 1u);
	rack::plugin::Model* model = plugin->models[0];
	EXPECT_EQ(model->slug, "MyVoice");

	// The .csd is found under the plug-in's slug, not the folder's name: a
	// MyVoice.csd with no controls at all is ignored.
	writeFile(dir + "/MyVoice.csd", "<CsoundSynthesizer>\n</CsoundSynthesizer>\n");
	rack::engine::Module* module = nullptr;
	ostreltest::printedBy([&] { module = model->createModule(); });
	ASSERT_NE(module, nullptr);
	EXPECT_EQ(module->model, model);
	EXPECT_EQ(module->params.size(), 1000u);
	EXPECT_EQ(module->inputs.size(), 1u) << "the default instrument has one CV input";
	EXPECT_EQ(module->outputs.size(), 1u);
	delete module;
}

TEST_F(PluginLoaderTest, SecondPluginWithALoadedSlugIsRejected) {
	ASSERT_NE(load(builtPluginDir()), nullptr);
	// The copy lies at a different path, so only the slug can clash.
	std::string dir = copyPluginFolder("OstrelRack");
	std::string error;
	EXPECT_EQ(load(dir, nullptr, &error), nullptr);
	EXPECT_NE(error.find("already loaded"), std::string::npos) << error;
	EXPECT_EQ(headless::loadedPlugins().size(), 1u);
}

// One way to spoil a working folder. The name becomes the test's suffix, so it may hold only
// characters valid in a test name; the message is a part of the expected error, not the whole.
struct BrokenFolder {
	const char* name;
	std::function<void(const std::string& dir)> breakIt;
	const char* message;
};

class BrokenPluginFolderTest : public PluginLoaderTest, public ::testing::WithParamInterface<BrokenFolder> {};

TEST_P(BrokenPluginFolderTest, IsRefusedWithAMessageNamingWhatFailed) {
	std::string dir = copyPluginFolder("OstrelRack");
	// The copy would load as it stands, so the single change made here is the only cause of the
	// refusal.
	GetParam().breakIt(dir);
	std::string error;
	EXPECT_EQ(load(dir, nullptr, &error), nullptr);
	EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
	EXPECT_TRUE(headless::loadedPlugins().empty());
}

// The folder is called OstrelRack, so init() registers that model, and the last case fails because
// its manifest lists SomethingElse instead. An empty name is refused like a missing one.
// NoInitSymbol needs overwrite_existing because the copy already has a plugin.so, on which
// copy_file would otherwise fail.
INSTANTIATE_TEST_SUITE_P(Folders, BrokenPluginFolderTest, ::testing::Values(
	BrokenFolder{"NoManifest", [](const std::string& d) { fs::remove(d + "/plugin.json"); }, "Failed to load manifest"},
	BrokenFolder{"ManifestNotJson", [](const std::string& d) { writeFile(d + "/plugin.json", "{\"slug\": "); }, "Failed to load manifest"},
	BrokenFolder{"NoLibrary", [](const std::string& d) { fs::remove(d + "/plugin.so"); }, "plugin.so: no such file"},
	BrokenFolder{"LibraryNotAnElf", [](const std::string& d) { writeFile(d + "/plugin.so", "not a library"); }, "Failed to load library"},
	BrokenFolder{"NoInitSymbol", [](const std::string& d) { fs::copy_file(OSTREL_NOINIT_LIBRARY, d + "/plugin.so", fs::copy_options::overwrite_existing); }, "init() symbol"},
	BrokenFolder{"NoSlug", [](const std::string& d) { writeManifest(d, "{\"name\": \"X\", \"version\": \"1.0.0\"}"); }, "no plugin slug"},
	BrokenFolder{"InvalidSlug", [](const std::string& d) { writeManifest(d, manifest("Ostrel Rack", "OstrelRack")); }, "is invalid"},
	BrokenFolder{"WrongMajorVersion", [](const std::string& d) { writeManifest(d, manifest("OstrelRack", "OstrelRack", "2.0.0")); }, "major version"},
	BrokenFolder{"NoName", [](const std::string& d) { writeManifest(d, manifest("OstrelRack", "OstrelRack", "1.0.0", "")); }, "no plugin name"},
	BrokenFolder{"ListsAnUnknownModule", [](const std::string& d) { writeManifest(d, manifest("OstrelRack", "SomethingElse")); }, "registers no such model"}),
	[](const ::testing::TestParamInfo<BrokenFolder>& info) { return std::string(info.param.name); });

// The reverse of ListsAnUnknownModule: a registered model that the manifest leaves out or disables
// is no error. The plug-in loads, only without that model.
TEST_F(PluginLoaderTest, ModelTheManifestDoesNotListOrDisablesIsDropped) {
	const char* const modulesLists[] = {"[]", "[{\"slug\": \"OstrelRack\", \"name\": \"OstrelRack\", \"disabled\": true}]"};
	for (const char* modules : modulesLists) {
		std::string dir = copyPluginFolder("OstrelRack");
		writeManifest(dir, std::string("{\"slug\": \"OstrelRack\", \"name\": \"OstrelRack\", \"version\": \"1.0.0\", \"modules\": ") +
		                   modules + "}");
		rack::plugin::Plugin* plugin = load(dir);
		ASSERT_NE(plugin, nullptr) << modules;
		EXPECT_TRUE(plugin->models.empty()) << modules;
		// Both rounds use the same slug, so the second load would be rejected if the first plug-in
		// were still there.
		headless::unloadPlugin(plugin);
	}
}

TEST_F(PluginLoaderTest, ManifestFieldsAsTheHostReadsThem) {
	// No brand: the plug-in's name stands in. Tags become the host's tag ids, aliases and any case
	// included; a tag the host does not know is left out.
	std::string dir = copyPluginFolder("OstrelRack");
	writeManifest(dir, "{\"slug\": \"OstrelRack\", \"name\": \"Ostrel Rack\", \"author\": \"Someone\", \"version\": \"1.0.0\", "
	                   "\"modules\": [{\"slug\": \"OstrelRack\", \"name\": \"OstrelRack\", "
	                   "\"tags\": [\"synth VOICE\", \"VCF\", \"No such tag\"]}]}");
	rack::plugin::Plugin* plugin = load(dir);
	ASSERT_NE(plugin, nullptr);
	EXPECT_EQ(plugin->brand, "Ostrel Rack");
	EXPECT_EQ(plugin->author, "Someone");
	ASSERT_EQ(plugin->models.size(), 1u);
	// "synth VOICE" matches whatever its case, "VCF" gives the same id as "Filter", and the
	// unknown tag leaves no gap in the list.
	EXPECT_EQ(plugin->models[0]->tags, (std::vector<int>{rack::tag::findId("Synth voice"), rack::tag::findId("Filter")}));
	EXPECT_GE(rack::tag::findId("Filter"), 0);
	EXPECT_TRUE(plugin->models[0]->presetPaths.empty());
	EXPECT_GT(plugin->modifiedTimestamp, 0.0);
}

// init() on its own, the way a host calls it: each case opens its own copy of
// plugin.so so that each gets a fresh model.
struct SlugCase {
	const char* path;
	const char* slug;
};

class InitSlugTest : public ::testing::TestWithParam<SlugCase> {};

TEST_P(InitSlugTest, SlugIsTheTextAfterTheLastSlash) {
	ensureApp();
	std::string copy = makeTempDir("init") + "/plugin.so";
	fs::copy_file(builtPluginDir() + "/plugin.so", copy);
	void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(handle, nullptr) << dlerror();
	auto initCallback = (void (*)(rack::plugin::Plugin*)) dlsym(handle, "init");
	ASSERT_NE(initCallback, nullptr);

	rack::plugin::Plugin* plugin = new rack::plugin::Plugin;
	plugin->path = GetParam().path;
	EXPECT_EQ(ostreltest::printedBy([&] { initCallback(plugin); }), std::string(GetParam().slug) + "\n");
	ASSERT_EQ(plugin->models.size(), 1u);
	EXPECT_EQ(plugin->models[0]->slug, GetParam().slug);
	delete plugin;
	dlclose(handle);
}

// A path without a slash is taken whole. One that ends in a slash, or is empty, gives an empty
// slug, and a model is registered all the same.
INSTANTIATE_TEST_SUITE_P(Paths, InitSlugTest, ::testing::Values(
	SlugCase{"/home/user/.Rack/plugins-v1/Voice", "Voice"},
	SlugCase{"Voice", "Voice"},
	SlugCase{"plugins/Voice/", ""},
	SlugCase{"/", ""},
	SlugCase{"", ""}));

} // namespace
