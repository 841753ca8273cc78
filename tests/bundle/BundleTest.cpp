// ostrelrack bundle: a folder for the user's Rack, made from a build against
// the Rack SDK and never from the stand-in's, nor from one whose plugin.so is
// for the other Rack than its manifest's, or is no library this machine loads,
// nor whose manifest Rack cannot read; the files the .csd reads carried along;
// what it refuses, that it leaves everything in the destination that it did
// not make as it was, even when stopped by a signal, and that --replace
// updates an earlier folder whole or not at all.
#include <gtest/gtest.h>

#include "TestHost.hpp"
#include "../tools/ToolsTestHelpers.hpp"

#include <csignal>
#include <cstdlib>
#include <elf.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <jansson.h>
#include <map>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

using namespace ostreltest;
namespace fs = std::filesystem;

namespace {

// What `make dist` leaves for each Rack: plugin.so as its SDK links one (a Rack 2 library needs libRack.so).
const char* const RACK1_LIBRARY = OSTREL_RACK1_LIBRARY;
const char* const RACK2_LIBRARY = OSTREL_RACK2_LIBRARY;

// A folder laid out as `make dist` leaves one: the stand-in's folder less its note, with the given plugin.so and the
// manifest's version set to the given one.
std::string sdkBuild(const std::string& version = "1.0.0", const std::string& library = RACK1_LIBRARY) {
	std::string dir = makeTempDir("sdk-build") + "/OstrelRack";
	fs::copy(builtPluginDir(), dir, fs::copy_options::recursive);
	fs::remove(dir + "/STAND-IN.txt");
	fs::copy_file(library, dir + "/plugin.so", fs::copy_options::overwrite_existing);
	writeFile(dir + "/LICENSE", "the licence\n");
	std::string manifest = readFile(dir + "/plugin.json");
	size_t at = manifest.find("\"version\"");
	at = manifest.find('"', manifest.find(':', at)) + 1;
	writeFile(dir + "/plugin.json", manifest.replace(at, manifest.find('"', at) - at, version));
	return dir;
}

// Every file and folder under dir, each file with its bytes: what must stay as it was.
std::map<std::string, std::string> treeOf(const std::string& dir) {
	std::map<std::string, std::string> tree;
	for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir))
		tree[fs::relative(e.path(), dir).string()] = e.is_regular_file() ? readFile(e.path().string()) : "(folder)";
	return tree;
}

std::set<std::string> entriesOf(const std::string& dir) {
	std::set<std::string> names;
	for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir))
		names.insert(fs::relative(e.path(), dir).string());
	return names;
}

const std::string FILTER_CSD = std::string(OSTREL_SOURCE_DIR) + "/examples/02-filter.csd";
const std::string VOICE_CSD = std::string(OSTREL_SOURCE_DIR) + "/examples/01-voice.csd";

ToolRun bundle(const std::string& name, const std::string& dest, const std::string& from,
               const std::string& options = "", const std::string& csd = FILTER_CSD) {
	return runTool("bundle " + shellQuoted(csd) + " --name " + name + " --dest " + shellQuoted(dest) +
	               (from.empty() ? "" : " --from " + shellQuoted(from)) + options);
}

TEST(BundleTest, LaysOutTheSdkBuildUnderTheNewName) {
	std::string dest = makeTempDir("bundle"), from = sdkBuild();
	ToolRun r = bundle("MyFilter", dest, from);
	ASSERT_EQ(r.status, 0) << r.err;
	std::string folder = dest + "/MyFilter";
	EXPECT_EQ(readFile(folder + "/plugin.so"), readFile(RACK1_LIBRARY)) << "the SDK build's plugin.so, not the stand-in's";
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
	EXPECT_NE(again.err.find(folder + " already exists; remove it, choose another --name or --dest, or update it with "
	                         "--replace"), std::string::npos) << again.err;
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

	// A manifest bundle cannot read is refused before anything is made; a link in res/ that leads nowhere fails the
	// layout half-way.
	std::string unreadable = sdkBuild(), halfway = sdkBuild();
	writeFile(unreadable + "/plugin.json", "{ not a manifest");
	fs::create_symlink(halfway + "/nowhere.svg", halfway + "/res/gone.svg");
	for (const auto& broken : {std::make_pair(unreadable, "plugin.json"), std::make_pair(halfway, "cannot fill")}) {
		ToolRun failed = bundle("Other", dest, broken.first);
		EXPECT_EQ(failed.status, 1) << broken.second;
		EXPECT_NE(failed.err.find(broken.second), std::string::npos) << failed.err;
		EXPECT_EQ(entriesOf(dest), (std::set<std::string>{"keep.txt", "MyFilter"})) << "nothing made is left, nothing else gone";
		EXPECT_EQ(readFile(dest + "/keep.txt"), "the user's\n");
	}
}

// Each Rack refuses the other's library at load, so a build whose plugin.so is not for its manifest's Rack (a v1
// build packaged with Rack 2's manifest, as `make dist` against the Rack 2 SDK once left one after a v1 build) is
// refused, with the command that builds it again; so is a plugin.so that is no library.
TEST(BundleTest, TakesOnlyALibraryForTheManifestsRack) {
	std::string notElf = sdkBuild(), truncated = sdkBuild("2.0.0", RACK2_LIBRARY);
	writeFile(notElf + "/plugin.so", "the plugin.so of a build against the Rack SDK\n");
	writeFile(truncated + "/plugin.so", readFile(RACK2_LIBRARY).substr(0, 200));
	const struct {
		const char* name;
		std::string from;
		std::string message; // "" where the folder is laid out
	} cases[] = {
		{"RackV1", sdkBuild("1.0.0", RACK1_LIBRARY), ""},
		{"Rack2", sdkBuild("2.0.0", RACK2_LIBRARY), ""},
		{"RackV1LibraryWithRack2Manifest", sdkBuild("2.0.0", RACK1_LIBRARY),
		 "/plugin.so is built for Rack v1 (it does not link libRack.so), but its plugin.json's version 2.0.0 is for "
		 "Rack 2, which would refuse it.\nBuild it again against the Rack 2 SDK in the checkout: `make "
		 "RACK_DIR=<path to the Rack 2 SDK> clean && make RACK_DIR=<path to the Rack 2 SDK> dist`"},
		{"Rack2LibraryWithRackV1Manifest", sdkBuild("1.0.0", RACK2_LIBRARY),
		 "/plugin.so is built for Rack 2 (it links libRack.so), but its plugin.json's version 1.0.0 is for Rack v1, "
		 "which would refuse it.\nBuild it again against the Rack v1 SDK in the checkout: `make "
		 "RACK_DIR=<path to the Rack v1 SDK> clean && make RACK_DIR=<path to the Rack v1 SDK> dist`"},
		{"NoRacksVersion", sdkBuild("3.0.0", RACK2_LIBRARY), "/plugin.json's version \"3.0.0\" is for no Rack the "
		                                                    "plug-in builds for (1.x.y is for Rack v1, 2.x.y for Rack 2)"},
		{"NoLibrary", notElf, "/plugin.so is no ELF file, so it is no plug-in library built against the Rack SDK"},
		{"TruncatedLibrary", truncated, "/plugin.so is damaged: its section table runs past the end of the file"},
	};
	for (const auto& c : cases) {
		std::string dest = makeTempDir("bundle");
		ToolRun r = bundle("MyFilter", dest, c.from);
		if (c.message.empty()) {
			EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
			EXPECT_EQ(readFile(dest + "/MyFilter/plugin.so"), readFile(c.from + "/plugin.so")) << c.name;
			continue;
		}
		EXPECT_EQ(r.status, 1) << c.name;
		EXPECT_NE(r.err.find(c.from + c.message), std::string::npos) << c.name << ": " << r.err;
		EXPECT_TRUE(fs::is_empty(dest)) << c.name;
	}
}

// --replace updates an earlier folder whole: what only the old one held goes, and nothing of the work is left beside
// it; with no folder there yet, it makes one.
TEST(BundleTest, ReplaceTakesTheEarlierFoldersPlaceWhole) {
	std::string dest = makeTempDir("bundle"), folder = dest + "/MyFilter";
	ToolRun first = bundle("MyFilter", dest, sdkBuild(), " --replace");
	ASSERT_EQ(first.status, 0) << first.err;
	writeFile(folder + "/left-over.txt", "only the old folder had this\n");
	writeFile(folder + "/MyFilter.csd", "an edit of the old one\n");
	writeFile(dest + "/keep.txt", "the user's\n");

	std::string rack2 = sdkBuild("2.0.0", RACK2_LIBRARY);
	ToolRun r = bundle("MyFilter", dest, rack2, " --replace", VOICE_CSD);
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_NE(r.err.find("as " + folder + ", in place of the earlier folder"), std::string::npos) << r.err;
	EXPECT_EQ(readFile(folder + "/MyFilter.csd"), readFile(VOICE_CSD));
	EXPECT_EQ(readFile(folder + "/plugin.so"), readFile(RACK2_LIBRARY));
	EXPECT_NE(readFile(folder + "/plugin.json").find("\"version\": \"2.0.0\""), std::string::npos);
	EXPECT_FALSE(fs::exists(folder + "/left-over.txt")) << "nothing of the old folder is kept";
	EXPECT_EQ(entriesOf(dest).count("keep.txt"), 1u);
	for (const fs::directory_entry& e : fs::directory_iterator(dest))
		EXPECT_TRUE(e.path().filename() == "MyFilter" || e.path().filename() == "keep.txt") << e.path();
}

// When the new folder cannot be made, or what stands at DIR/NAME is not a folder bundle laid out, the old one stays
// exactly as it was, and nothing is left beside it.
TEST(BundleTest, ReplaceKeepsTheEarlierFolderWhenItCannotBeDone) {
	std::string dest = makeTempDir("bundle"), folder = dest + "/MyFilter";
	ASSERT_EQ(bundle("MyFilter", dest, sdkBuild()).status, 0);
	writeFile(folder + "/MyFilter.csd", "an edit of the old one\n");
	const std::map<std::string, std::string> before = treeOf(dest);

	std::string halfway = sdkBuild();
	fs::create_symlink(halfway + "/nowhere.svg", halfway + "/res/gone.svg");
	const struct {
		const char* name;
		std::string from, csd, message;
	} failures[] = {
		{"LayoutFailsHalfway", halfway, VOICE_CSD, "cannot fill"},
		{"OtherRacksLibrary", sdkBuild("2.0.0", RACK1_LIBRARY), VOICE_CSD, "is built for Rack v1"},
		{"NoSuchInstrument", sdkBuild(), dest + "/nothing.csd", "cannot read " + dest + "/nothing.csd"},
	};
	for (const auto& c : failures) {
		ToolRun r = bundle("MyFilter", dest, c.from, " --replace", c.csd);
		EXPECT_EQ(r.status, 1) << c.name;
		EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
		EXPECT_EQ(treeOf(dest), before) << c.name << ": the old folder as it was, nothing beside it";
	}

	// Only a folder holding NAME.csd and plugin.json is one bundle laid out: another plug-in, a file or a link stays.
	std::string other = makeTempDir("bundle"), another = other + "/Another";
	fs::create_directories(another + "/res");
	writeFile(another + "/plugin.json", "{}\n");
	writeFile(other + "/File", "a file\n");
	fs::create_symlink(folder, other + "/Link");
	const std::map<std::string, std::string> others = treeOf(other);
	const struct {
		const char* name;
		const char* what;
	} refused[] = {
		{"Another", "holds no Another.csd"},
		{"File", "is no folder"},
		{"Link", "is a link"},
	};
	for (const auto& c : refused) {
		ToolRun r = bundle(c.name, other, sdkBuild(), " --replace");
		EXPECT_EQ(r.status, 1) << c.name;
		EXPECT_NE(r.err.find("--replace updates only a folder that bundle laid out, and " + other + "/" + c.name + " " +
		                     c.what), std::string::npos) << c.name << ": " << r.err;
		EXPECT_EQ(treeOf(other), others) << c.name;
	}
	EXPECT_EQ(treeOf(dest), before);
}

// The plug-in folder an SDK build's manifest and library must make for Rack to load it: a manifest whose slug, name
// and version are texts, and a plugin.so that this machine's loader opens. Each broken folder is refused with the
// file and what is wrong with it, and nothing is made.
TEST(BundleTest, RefusesAManifestOrLibraryRackCannotLoad) {
	// The SDK build with its manifest edited.
	auto withManifest = [](const std::function<void(json_t*)>& edit) {
		std::string dir = sdkBuild();
		json_t* manifest = json_load_file((dir + "/plugin.json").c_str(), 0, nullptr);
		edit(manifest);
		json_dump_file(manifest, (dir + "/plugin.json").c_str(), JSON_INDENT(2));
		json_decref(manifest);
		return dir;
	};
	// The SDK build with the bytes of its plugin.so's ELF header at offset changed to value.
	auto withHeader = [](size_t offset, const std::string& value) {
		std::string dir = sdkBuild();
		std::string library = readFile(dir + "/plugin.so");
		writeFile(dir + "/plugin.so", library.replace(offset, value.size(), value));
		return dir;
	};
	std::string array = sdkBuild(), empty = sdkBuild();
	writeFile(array + "/plugin.json", "[]\n");
	writeFile(empty + "/plugin.so", "");
#if defined(__aarch64__)
	const std::string otherMachine = "\x3e\x00", otherName = "x86-64";
#else
	const std::string otherMachine = "\xb7\x00", otherName = "AArch64 (64-bit ARM)";
#endif
	const struct {
		const char* name;
		std::string from;
		std::string message;
	} cases[] = {
		{"ManifestIsAnArray", array, "/plugin.json holds an array, where a plug-in's manifest is an object of its slug, "
		                             "name, version and modules"},
		{"NoSlug", withManifest([](json_t* m) { json_object_del(m, "slug"); }),
		 "/plugin.json has no slug, which every Rack needs to load a plug-in"},
		{"NoName", withManifest([](json_t* m) { json_object_del(m, "name"); }),
		 "/plugin.json has no name, which every Rack needs to load a plug-in"},
		{"NoVersion", withManifest([](json_t* m) { json_object_del(m, "version"); }),
		 "/plugin.json has no version, which every Rack needs to load a plug-in"},
		{"VersionIsANumber", withManifest([](json_t* m) { json_object_set_new(m, "version", json_integer(2)); }),
		 "/plugin.json's version is a number, where every Rack needs a text to load a plug-in"},
		{"EmptyName", withManifest([](json_t* m) { json_object_set_new(m, "name", json_string("")); }),
		 "/plugin.json's name is an empty text, where every Rack needs a text to load a plug-in"},
		{"EmptyLibrary", empty, "/plugin.so is empty (0 bytes), so it is no plug-in library built against the Rack SDK"},
		{"ThirtyTwoBitLibrary", withHeader(EI_CLASS, std::string(1, ELFCLASS32)),
		 "/plugin.so is no 64-bit little-endian ELF file, so it is no plug-in library"},
		{"ObjectFile", withHeader(offsetof(Elf64_Ehdr, e_type), std::string("\x01\x00", 2)),
		 "/plugin.so is an object file (a .o), not yet linked, so it is no plug-in library"},
		{"Program", withHeader(offsetof(Elf64_Ehdr, e_type), std::string("\x02\x00", 2)),
		 "/plugin.so is a program, not a shared library, so it is no plug-in library"},
		{"OtherMachinesLibrary", withHeader(offsetof(Elf64_Ehdr, e_machine), std::string(otherMachine.data(), 2)),
		 "/plugin.so is built for " + otherName + ", and this machine is "},
	};
	for (const auto& c : cases) {
		std::string dest = makeTempDir("bundle");
		ToolRun r = bundle("MyFilter", dest, c.from);
		EXPECT_EQ(r.status, 1) << c.name;
		EXPECT_NE(r.err.find("ostrelrack bundle: " + c.from + c.message), std::string::npos) << c.name << ": " << r.err;
		EXPECT_EQ(r.err.find("checked "), std::string::npos) << c.name << ": refused before the instrument is added";
		EXPECT_TRUE(fs::is_empty(dest)) << c.name;
	}
}

// neighbours/Synth.csd includes inc/level.inc, which names sounds/half.wav, and the score reads the same file into
// a GEN01 table: bundled from another folder, the laid-out folder holds both at the same paths, and the module
// compiles its NAME.csd there (the stand-in's plugin.so put in, so that the stand-in host loads the folder):
// 0.25 V, 0.5 V and 0.5 V from the second block.
TEST(BundleTest, CarriesTheFilesTheCsdReads) {
	const std::string synth = makeTempDir("synth") + "/synth", elsewhere = makeTempDir("elsewhere");
	copyTree(fixture("tools/neighbours"), synth);
	const std::string dest = makeTempDir("bundle"), folder = dest + "/Neighbours", csd = synth + "/Synth.csd";
	std::string out, err;
	ASSERT_EQ(runCommand("cd " + shellQuoted(elsewhere) + " && " + shellQuoted(toolPath()) + " bundle " +
	                     shellQuoted(csd) + " --name Neighbours --dest " + shellQuoted(dest) + " --from " +
	                     shellQuoted(sdkBuild()), &out, &err), 0) << err;
	EXPECT_NE(err.find(", and 2 files that " + csd + " reads\n  inc/level.inc\n  sounds/half.wav\n"), std::string::npos) << err;
	for (const char* file : {"inc/level.inc", "sounds/half.wav"})
		EXPECT_EQ(readFile(folder + "/" + file), readFile(synth + "/" + file)) << file;
	EXPECT_FALSE(fs::exists(folder + "/Synth.csd")) << "the .csd itself goes in once, as Neighbours.csd";

	fs::copy_file(builtPluginDir() + "/plugin.so", folder + "/plugin.so", fs::copy_options::overwrite_existing);
	fs::remove_all(synth);
	ASSERT_EQ(runCommand("cd " + shellQuoted(elsewhere) + " && " + shellQuoted(toolPath()) + " run " +
	                     shellQuoted(folder) + " --samples 8 --dump-outputs -", &out, &err), 0) << err;
	std::vector<std::vector<double>> rows = dumpRows(out);
	ASSERT_EQ(rows.size(), 8u) << out << err;
	EXPECT_EQ(rows[4], (std::vector<double>{4, 0.25, 0.5, 0.5})) << out << err;
}

// What a .csd reads from outside its folder, or by an absolute path, would not be in the bundle, or be read from
// this machine's disk alone; a file that would land on one of the plug-in's own cannot go in either. Each is refused
// by name, and nothing is made.
TEST(BundleTest, RefusesFilesItCannotCarry) {
	const std::string base = makeTempDir("synth"), synth = base + "/synth";
	copyTree(fixture("tools/neighbours"), synth);
	writeFile(base + "/outside.wav", readFile(synth + "/sounds/half.wav"));
	writeFile(synth + "/plugin.json", "{}\n");
	const std::string original = readFile(synth + "/Synth.csd");
	const std::string score = "\"sounds/half.wav\"", include = "#include \"inc/level.inc\"";
	writeFile(synth + "/inc/away.inc", "gSHalf init \"../outside.wav\"\ngiLevel init 0.25\n");
	// Synth.csd with one name replaced, as Variant.csd beside it.
	auto variant = [&](const std::string& from, const std::string& to) {
		std::string text = original;
		text.replace(text.find(from), from.size(), to);
		writeFile(synth + "/Variant.csd", text);
		return synth + "/Variant.csd";
	};
	const std::string variantCsd = synth + "/Variant.csd";
	const struct {
		const char* name;
		std::string from, to, message;
	} cases[] = {
		{"AbsolutePath", score, "\"" + synth + "/sounds/half.wav\"",
		 variantCsd + " reads files that a bundle cannot carry beside it: \"" + synth + "/sounds/half.wav\" in " +
		     variantCsd + " is an absolute path. Put each in the .csd's folder or a folder below it"},
		{"OutsideTheFolder", score, "\"../outside.wav\"", "\"../outside.wav\" in " + variantCsd + " lies outside the .csd's folder"},
		{"OutsideFromAnInclude", include, "#include \"inc/away.inc\"", "\"../outside.wav\" in inc/away.inc lies outside"},
		{"OnThePluginsOwnFile", include, include + "\ngSManifest init \"plugin.json\"",
		 variantCsd + " reads plugin.json, which would stand where the plug-in folder keeps its own plugin.json"},
	};
	for (const auto& c : cases) {
		const std::string dest = makeTempDir("bundle");
		ToolRun r = bundle("MyFilter", dest, sdkBuild(), "", variant(c.from, c.to));
		EXPECT_EQ(r.status, 1) << c.name;
		EXPECT_NE(r.err.find("ostrelrack bundle: "), std::string::npos) << c.name;
		EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
		EXPECT_TRUE(fs::is_empty(dest)) << c.name;
	}
}

// A bundle stopped by a signal while it copies (the tests' pause between files holds it there) removes its staging
// folder and ends by that signal; a folder it was to replace stays as it was.
TEST(BundleTest, SignalDuringTheCopyLeavesNothingBehind) {
	const std::string from = sdkBuild();
	const struct {
		int signal;
		const char* name;
		bool replace;
	} cases[] = {{SIGINT, "SIGINT", false}, {SIGTERM, "SIGTERM", false}, {SIGHUP, "SIGHUP", false}, {SIGINT, "SIGINT", true}};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.name) + (c.replace ? ", --replace" : ""));
		const std::string dest = makeTempDir("bundle"), errors = makeTempDir("errors") + "/stderr";
		if (c.replace) {
			ASSERT_EQ(bundle("MyFilter", dest, from).status, 0);
		}
		const std::map<std::string, std::string> before = treeOf(dest);
		std::vector<std::string> words = {toolPath(), "bundle", FILTER_CSD, "--name", "MyFilter", "--dest", dest, "--from", from};
		if (c.replace)
			words.push_back("--replace");
		std::vector<char*> argv;
		for (std::string& w : words)
			argv.push_back(&w[0]);
		argv.push_back(nullptr);
		posix_spawn_file_actions_t files;
		posix_spawn_file_actions_init(&files);
		posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
		posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
		posix_spawn_file_actions_addopen(&files, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		setenv("OSTREL_TEST_BUNDLE_PAUSE_MS", "100", 1);
		pid_t pid;
		ASSERT_EQ(posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ), 0);
		unsetenv("OSTREL_TEST_BUNDLE_PAUSE_MS");
		posix_spawn_file_actions_destroy(&files);

		// The copy is under way once the staging folder holds the new folder's res/.
		bool copying = false;
		for (int i = 0; i < 3000 && !copying; i++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
			for (const fs::directory_entry& e : fs::directory_iterator(dest))
				copying = copying || (e.path().filename().string().rfind(".ostrelrack-bundle-", 0) == 0 &&
				                      fs::exists(e.path() / "MyFilter" / "res"));
		}
		EXPECT_TRUE(copying) << "the copy never started: " << readFile(errors);
		kill(pid, c.signal);
		int status = 0;
		ASSERT_EQ(waitpid(pid, &status, 0), pid);
		EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status << ": " << readFile(errors);
		EXPECT_NE(readFile(errors).find("ostrelrack bundle: stopped by " + std::string(c.name) +
		                                " while laying out " + dest + "/MyFilter; nothing of it is left in " + dest),
		          std::string::npos) << readFile(errors);
		EXPECT_EQ(treeOf(dest), before) << "no staging folder, and the earlier folder as it was";
	}
}

} // namespace
