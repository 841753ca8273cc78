// What a .csd costs to hold: one past the size limit is refused on its size,
// before anything reads it, so that adding the module costs memory in
// proportion to the orchestra rather than to the file; and the text of one
// version is held once, shared by everything that holds the version.
#include "EngineFixture.hpp"
#include "../../src/module/SourceFile.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace ostreltest;

namespace {

const int64_t LIMIT = 64 << 20;

std::string orchestra() { return readFile(fixture("engine/copy_ksmps32.csd")); }

/** Points the plug-in at a .csd holding the orchestra, then a hole up to `size` bytes (NUL bytes when read, no
disk taken); returns its path. */
std::string usePluginWithSparseCsd(int64_t size) {
	const std::string path = usePluginWithCsd(orchestra()) + "/OstrelRack.csd";
	EXPECT_EQ(truncate(path.c_str(), (off_t) size), 0);
	return path;
}

/** The refusal of a .csd of `size` words as `sizeText`. */
std::string tooLarge(const std::string& path, const std::string& sizeText) {
	return path + " is " + sizeText +
	       "; the module reads .csd files of up to 64 MB: keep large tables and sounds in files of their own, which the orchestra loads";
}

/** The process's peak resident memory so far, in MB. */
double peakMb() {
	struct rusage usage;
	getrusage(RUSAGE_SELF, &usage);
	return usage.ru_maxrss / 1024.0;
}

class SourceTextTest : public EngineTest {
protected:
	void SetUp() override {
		EngineTest::SetUp();
		useFreshUserFolder();
	}
	void TearDown() override {
		EngineTest::TearDown();
		ostrelForgetTrustStore();
	}

	/** Adds a module from the plug-in's file, with `patch` loaded into it first when given, as the host opens a
	patch; its lines are kept in constructionOutput. */
	OstrelRackModule* add(json_t* patch = NULL) {
		if (module)
			APP->engine->removeModule(module.get());
		module.reset();
		constructionOutput = printedBy([&] {
			module.reset(new OstrelRackModule);
			if (patch)
				headless::loadModule(module.get(), patch);
		});
		APP->engine->addModule(module.get());
		return module.get();
	}
};

TEST_F(SourceTextTest, ACsdPastTheSizeLimitIsRefusedOnItsSizeWithoutBeingRead) {
	struct Case {
		const char* name;
		int64_t size;
		const char* sizeText;
	};
	// One decimal would say "64.0 MB" one byte past the limit: the bytes say it then.
	const Case cases[] = {
	    {"one byte past the limit", LIMIT + 1, "67108865 bytes"},
	    {"the orchestra, then 100 MiB of NUL bytes", (int64_t) 100 << 20, "100.0 MB"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const std::string path = usePluginWithSparseCsd(c.size);
		OstrelRackModule* m = add();
		const std::string refusal = tooLarge(path, c.sizeText);
		EXPECT_NE(constructionOutput.find(refusal + "\n"), std::string::npos) << constructionOutput;
		EXPECT_EQ(m->statusLine(), "Csound could not compile: " + refusal);
		EXPECT_NE(m->running.result, 0);
		EXPECT_FALSE(m->shared->request.text) << "the text of a refused file was read";
		// The panel is the interface section's, as for a file Csound cannot read.
		EXPECT_EQ(m->inputs.size(), 1u);
		EXPECT_EQ(m->outputs.size(), 1u);
		// Saved, the patch carries no orchestra it never read.
		EXPECT_EQ(m->dataToJson(), nullptr);
		step(100);
	}
}

// The limit is the size stated: a file of exactly 64 MiB, the orchestra then
// NUL bytes after its closing tag, plays as it did before there was a limit.
TEST_F(SourceTextTest, ACsdOfTheLimitsSizePlays) {
	usePluginWithSparseCsd(LIMIT);
	OstrelRackModule* m = add();
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	EXPECT_EQ(m->statusLine(), "");
	ASSERT_TRUE(m->shared->request.text);
	EXPECT_EQ((int64_t) m->shared->request.text->size(), LIMIT);
}

// The 2 GiB file of the finding, added in a process of its own whose peak
// memory says whether anything read it: a watch ends the process as soon as
// it has grown by 512 MB, long before the 2 GiB were read once.
TEST_F(SourceTextTest, AddingTheModuleFromA2GiBCsdCostsNoMemory) {
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
	    {
		    const std::string path = usePluginWithSparseCsd((int64_t) 2 << 30);
		    const double before = peakMb();
		    std::atomic<bool> done{false};
		    std::thread watch([&] {
			    while (!done.load()) {
				    if (peakMb() > before + 512) {
					    std::fprintf(stderr, "grew past %.0f MB\n", before + 512);
					    std::_Exit(2);
				    }
				    std::this_thread::sleep_for(std::chrono::milliseconds(1));
			    }
		    });
		    add();
		    done.store(true);
		    watch.join();
		    const double grown = peakMb() - before;
		    const bool refused = module->statusLine() == "Csound could not compile: " + tooLarge(path, "2.0 GB");
		    std::fprintf(stderr, "grown %.1f MB; status line: %s\n", grown, module->statusLine().c_str());
		    std::exit(refused && grown < 64 ? 0 : 1);
	    },
	    ::testing::ExitedWithCode(0), "grown");
}

// A file that grew past the limit since it was added is not reloaded: the
// version that plays plays on.
TEST_F(SourceTextTest, AFileGrownPastTheLimitIsNotReloaded) {
	const std::string path = usePluginWithSparseCsd((int64_t) orchestra().size());
	OstrelRackModule* m = add();
	ASSERT_EQ(m->running.result, 0) << constructionOutput;
	const OstrelSourceText before = m->shared->request.text;
	ASSERT_EQ(truncate(path.c_str(), (off_t) 100 << 20), 0);
	printedBy([&] { m->reload(); });
	EXPECT_EQ(m->statusLine(), "Reload failed: " + tooLarge(path, "100.0 MB") + "; the previous version plays on");
	EXPECT_FALSE(m->isReloading());
	EXPECT_EQ(m->shared->request.text, before);
	step(64);
	EXPECT_EQ(m->running.result, 0);
}

// A patch's copy is taken up once: the version it makes and the copy that
// waits for trust (or that the patch names again when saved) are one text.
TEST_F(SourceTextTest, APatchsCopyIsHeldOnceByTheVersionAndThePatch) {
	usePluginWithCsd(orchestra());
	add();
	json_t* patch = headless::saveModule(module.get());
	json_t* data = json_object_get(patch, "data");
	ASSERT_TRUE(json_is_object(data));

	// Opened where it was made, the file unchanged: the text that plays is the one the patch names.
	OstrelRackModule* m = add(patch);
	ASSERT_TRUE(m->openedText) << constructionOutput;
	EXPECT_EQ(m->openedText, m->shared->request.text);

	// From elsewhere, another text at the path: the copy waits for trust, and is the version's text.
	json_object_set_new(data, "machine", json_string("0123456789abcdef0123456789abcdef"));
	json_object_set_new(data, "orchestra", json_string((orchestra() + "; from elsewhere\n").c_str()));
	m = add(patch);
	ASSERT_TRUE(m->copyAwaitingTrust) << m->statusLine();
	EXPECT_EQ(*m->copyAwaitingTrust, orchestra() + "; from elsewhere\n");
	EXPECT_EQ(m->copyAwaitingTrust, m->shared->request.text);
	json_decref(patch);
}

} // namespace
