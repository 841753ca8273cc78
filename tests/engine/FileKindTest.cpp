// Only a regular .csd file is read: a FIFO would block the adding thread in
// open() until something writes to it, and a device can be read for ever.
#include "EngineFixture.hpp"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostreltest;

namespace {

// Adds only a suite name: EngineTest's TearDown takes the last module out of the engine and
// restores the built plug-in, so neither test cleans up after itself.
class FileKindTest : public EngineTest {};

TEST_F(FileKindTest, ACsdThatIsNotARegularFileIsRefusedWithAMessage) {
	struct Case {
		const char* name;
		const char* what;
		bool (*make)(const std::string& path);
	};
	const Case cases[] = {
	    {"FIFO", "a FIFO", [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }},
	    {"link to a device", "a device", [](const std::string& path) { return symlink("/dev/zero", path.c_str()) == 0; }},
	    {"folder", "a folder", [](const std::string& path) { return mkdir(path.c_str(), 0700) == 0; }},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// The engine is given a raw pointer, so the previous case's module has to leave it before
		// reset() destroys the object. On the first pass there is none.
		if (module)
			APP->engine->removeModule(module.get());
		module.reset();
		const std::string path = usePluginWithCsd("") + "/OstrelRack.csd";
		// The name must be free first: mkfifo, symlink and mkdir all fail with EEXIST on an
		// existing path.
		ASSERT_EQ(std::remove(path.c_str()), 0);
		ASSERT_TRUE(c.make(path));
		testing::internal::CaptureStdout();
		// Built by hand because buildFromCsd() would write a regular file over the case's path.
		module.reset(new OstrelRackModule);
		const std::string output = testing::internal::GetCapturedStdout();
		EXPECT_NE(output.find(path + " is " + c.what + ", not a regular file; the module reads its orchestra only from a regular .csd file\n"),
		          std::string::npos) << output;
		EXPECT_NE(output.find("Csound could not compile\n"), std::string::npos) << output;
		EXPECT_NE(module->running.result, 0);
		EXPECT_TRUE(module->controls.empty());
		EXPECT_TRUE(module->outputs.empty());
		APP->engine->addModule(module.get());
		// A module left without controls, outputs or a compiled orchestra must still survive being
		// stepped.
		step(100);
	}
}

// A refusal belongs to the reading that found it: once the FIFO is replaced
// by a regular file, a reload plays it.
TEST_F(FileKindTest, AFileRefusedWhenTheModuleWasAddedCanBeMended) {
	const std::string path = usePluginWithCsd("") + "/OstrelRack.csd";
	ASSERT_EQ(std::remove(path.c_str()), 0);
	ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
	printedBy([&] { module.reset(new OstrelRackModule); });
	APP->engine->addModule(module.get());
	ASSERT_NE(module->running.result, 0);
	ASSERT_EQ(std::remove(path.c_str()), 0);
	writeFile(path, readFile(fixture("engine/empty_interface.csd")));
	module->reload();
	ASSERT_TRUE(stepUntil([&] { return module->finishReload(); }, 10.0)) << module->statusLine();
	step(64);
	EXPECT_EQ(module->running.result, 0);
	EXPECT_EQ(module->statusLine(), "");
}

// A link to a regular file is read as the file.
TEST_F(FileKindTest, ALinkToARegularFileIsRead) {
	const std::string path = usePluginWithCsd("") + "/OstrelRack.csd";
	const std::string target = path + ".real";
	writeFile(target, readFile(fixture("engine/copy_ksmps32.csd")));
	ASSERT_EQ(std::remove(path.c_str()), 0);
	ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
	testing::internal::CaptureStdout();
	module.reset(new OstrelRackModule);
	const std::string output = testing::internal::GetCapturedStdout();
	APP->engine->addModule(module.get());
	EXPECT_EQ(module->running.result, 0) << output;
	// Ties the running instance to the link's target, not merely to some successful compile.
	EXPECT_EQ(module->running.ksmps, 32);
}

} // namespace
