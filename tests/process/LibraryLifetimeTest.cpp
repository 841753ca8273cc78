// Csound is linked into the plug-in with its opcodes built in. An instance
// loads no library from disk, whatever the environment or a .csd's options
// name, so destroying one unloads nothing, and the process outlives its last
// module however often one comes and goes.
#include "../engine/EngineFixture.hpp"
#include "CaseName.hpp"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

using namespace ostreltest;

namespace {

TEST(LibraryLifetimeTest, TheProcessOutlivesItsLastModuleFourHundredTimesOver) {
	// A program of its own, so that each module is the last one of the process
	// when it goes, and the leak check of the sanitizer build runs at its exit.
	const std::string command = "timeout 300 " + shellQuoted(OSTREL_LIBRARY_LIFETIME) + " 400 >/dev/null </dev/null";
	std::string err;
	const int status = runCommand(command, nullptr, &err);
	const std::string tail = err.size() > 2000 ? err.substr(err.size() - 2000) : err;
	EXPECT_EQ(status, 0) << "-1 is a crash, 124 a hang; the program said:\n" << tail;
	EXPECT_NE(err.find("400 modules created and removed"), std::string::npos) << tail;
	EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << tail;
}

/** Whether a file whose path holds part is mapped into this process. */
bool mapped(const std::string& part) {
	return readFile("/proc/self/maps").find(part) != std::string::npos;
}

// A folder holding an opcode library, named by OPCODE6DIR64 while a case
// runs. Anything that loads the library writes the marker file.
class OpcodeFolderTest : public EngineTest {
protected:
	const std::string libraryName = std::filesystem::path(OSTREL_MARKING_OPCODE_LIBRARY).filename().string();
	std::string folder;
	std::string library;
	std::string marker;

	void SetUp() override {
		EngineTest::SetUp();
		folder = makeTempDir("opcodes");
		library = folder + "/" + libraryName;
		std::filesystem::copy_file(OSTREL_MARKING_OPCODE_LIBRARY, library);
		marker = makeTempDir("marker") + "/loaded";
		setenv("OSTREL_OPCODE_LIBRARY_MARKER", marker.c_str(), 1);
		setenv("OPCODE6DIR64", folder.c_str(), 1);
	}
	void TearDown() override {
		EngineTest::TearDown();
		unsetenv("OPCODE6DIR64");
		unsetenv("OSTREL_OPCODE_LIBRARY_MARKER");
	}

	bool markerWritten() const {
		struct stat status;
		return stat(marker.c_str(), &status) == 0;
	}
};

// What the cases below find means something only if loading the library
// shows: it does, and it has the entry points Csound's loader calls.
TEST_F(OpcodeFolderTest, LoadingTheLibraryWritesTheMarker) {
	ASSERT_FALSE(markerWritten());
	void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(handle, nullptr) << dlerror();
	EXPECT_TRUE(markerWritten());
	EXPECT_TRUE(mapped(library));
	EXPECT_NE(dlsym(handle, "csoundModuleCreate"), nullptr);
	EXPECT_NE(dlsym(handle, "csoundModuleInit"), nullptr);
	dlclose(handle);
}

struct OptionsCase {
	const char* name;
	/** The .csd's options; @LIBRARY@ and @FOLDER@ stand for the library's path and its folder. */
	const char* options;
};

class NoLibraryLoadedTest : public OpcodeFolderTest, public ::testing::WithParamInterface<OptionsCase> {
protected:
	std::string csdWithOptions() const {
		std::string options = GetParam().options;
		for (const std::pair<const char*, std::string>& name : {std::make_pair("@LIBRARY@", library), std::make_pair("@FOLDER@", folder)}) {
			const size_t at = options.find(name.first);
			if (at != std::string::npos)
				options.replace(at, std::strlen(name.first), name.second);
		}
		std::string text = readFile(fixture("process/names_an_opcode_library.csd"));
		return text.replace(text.find("@OPTIONS@"), std::strlen("@OPTIONS@"), options);
	}
};

TEST_P(NoLibraryLoadedTest, TheModulePlaysAndNothingLoadsTheLibrary) {
	OstrelRackModule* m = buildFromCsd(csdWithOptions());
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	step(16 * 10);
	const double counted = channel("count");
	EXPECT_GT(counted, 0.0);
	step(16 * 10);
	EXPECT_EQ(channel("count"), counted + 10);
	EXPECT_EQ(m->lights[0].getBrightness(), (float) (counted + 10));

	// Nor does destroying the instance and making the next one.
	buildFromCsd(csdWithOptions());
	ASSERT_EQ(module->running.result, 0) << constructionOutput;
	step(16 * 10);
	EXPECT_EQ(channel("count"), counted);

	EXPECT_FALSE(markerWritten()) << "something loaded " << library;
	EXPECT_FALSE(mapped(libraryName)) << readFile("/proc/self/maps");
}

INSTANTIATE_TEST_SUITE_P(Options, NoLibraryLoadedTest, ::testing::Values(
	OptionsCase{"TheEnvironmentNamesTheFolder", ""},
	OptionsCase{"TheCsdNamesTheLibrary", "--opcode-lib=@LIBRARY@"},
	OptionsCase{"TheCsdNamesTheFolder", "--opcode-dir=@FOLDER@"}),
	caseName<OptionsCase>);

} // namespace
