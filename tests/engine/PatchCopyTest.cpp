// The orchestra a patch carries: what the module saves, which of file and copy
// plays when the patch is opened again, and the trust a copy from elsewhere
// waits for before anything of it reaches Csound.
#include "EngineFixture.hpp"
#include "../../src/module/Sha256.hpp"
#include "../../src/module/Trust.hpp"
#include "../../src/platform/Files.hpp"

#include <cstdlib>

using namespace ostreltest;

namespace {

// An orchestra with `inputs` jacks in, one jack out holding `level`, and a
// header line `header` (an instr 0 statement, which runs as Csound compiles).
std::string orchestra(double level, int inputs = 0, const std::string& header = "") {
	std::string text;
	for (int k = 0; k < inputs; k++)
		text += "cvinput bounds(10, " + std::to_string(10 + 30 * k) + ", 24, 24), channel(\"in" + std::to_string(k) + "\")\n";
	text += "cvoutput bounds(60, 10, 24, 24), channel(\"out\")\n"
	        "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = 8\n0dbfs = 1\n" +
	        header + "\ninstr 1\n\tchnset a(" + std::to_string(level) + "), \"out\"\nendin\n</CsInstruments>\n"
	        "<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
	return text;
}

class PatchCopyTest : public EngineTest {
protected:
	std::string userDir;

	void SetUp() override {
		EngineTest::SetUp();
		userDir = useFreshUserFolder();
	}
	void TearDown() override {
		EngineTest::TearDown();
		ostrelForgetTrustStore();
	}

	/** The patch of a module built from `text`: its JSON and the file it was read from. */
	json_t* patchOf(const std::string& text, std::string* file = NULL) {
		OstrelRackModule* m = buildFromCsd(text);
		EXPECT_EQ(m->running.result, 0) << constructionOutput;
		if (file)
			*file = m->shared->request.path;
		json_t* patch = headless::saveModule(m);
		APP->engine->removeModule(module.get());
		module.reset();
		return patch;
	}

	/** Opens `patch` as the host does: a module made from the plug-in's own file (`installed`), the patch loaded
	into it, then the module added to the engine. */
	OstrelRackModule* open(json_t* patch, const std::string& installed) {
		usePluginWithCsd(installed);
		constructionOutput = printedBy([&] {
			module.reset(new OstrelRackModule);
			headless::loadModule(module.get(), patch);
		});
		APP->engine->addModule(module.get());
		return module.get();
	}

	/** The voltage of output 0 once a few blocks played. */
	float played() {
		step(64);
		return module->outputs[0].getVoltage();
	}

	/** Steps the engine and takes up a reload's outcome, as the panel does, until one arrives. */
	bool takeUpReload() {
		return stepUntil([&] { return module->finishReload(); }, 10.0);
	}

	static void setMachine(json_t* patch, const char* machine) {
		json_object_set_new(json_object_get(patch, "data"), "machine", json_string(machine));
	}
};

TEST_F(PatchCopyTest, APatchCarriesTheFileTheWholeTextAndThisMachine) {
	const std::string text = orchestra(0.25);
	std::string file;
	json_t* patch = patchOf(text, &file);
	json_t* data = json_object_get(patch, "data");
	ASSERT_TRUE(json_is_object(data));
	EXPECT_EQ(json_string_value(json_object_get(data, "file")), file);
	EXPECT_EQ(json_string_value(json_object_get(data, "orchestra")), text);
	EXPECT_EQ(json_string_value(json_object_get(data, "machine")), ostrelMachineId());
	EXPECT_EQ(ostrelMachineId().size(), 32u);
	// Saved here, the text is the user's own from now on.
	EXPECT_TRUE(ostrelIsTrusted(text));
	json_decref(patch);
}

TEST_F(PatchCopyTest, WhichVersionPlaysWhenAPatchOpens) {
	const float a = 0.25f, b = 0.5f, c = 0.75f;
	struct Case {
		const char* name;
		bool sameMachine;
		/** What becomes of the saved file before the patch opens: kept, rewritten with level c, deleted. */
		enum { KEEP, EDIT, DELETE } file;
		float plays;
		const char* status;
	};
	const Case cases[] = {
	    {"saved here, the file unchanged", true, Case::KEEP, a, ""},
	    {"saved here, the file edited since: the file is the truth", true, Case::EDIT, c, ""},
	    {"saved here, the file gone: the copy", true, Case::DELETE, a, "Playing the copy saved in the patch: "},
	    {"from elsewhere, the same text at the path: the file", false, Case::KEEP, a, ""},
	    {"from elsewhere, trusted, another text at the path: the copy", false, Case::EDIT, a, "Playing the copy saved in the patch: "},
	};
	for (const Case& k : cases) {
		SCOPED_TRACE(k.name);
		std::string file;
		json_t* patch = patchOf(orchestra(a), &file);
		if (!k.sameMachine)
			setMachine(patch, "0123456789abcdef0123456789abcdef");
		if (k.file == Case::EDIT)
			writeFile(file, orchestra(c));
		else if (k.file == Case::DELETE)
			std::remove(file.c_str());
		OstrelRackModule* m = open(patch, orchestra(b, 2));
		json_decref(patch);
		ASSERT_TRUE(m->running.csound) << constructionOutput;
		EXPECT_EQ(m->running.result, 0) << constructionOutput;
		EXPECT_FLOAT_EQ(played(), k.plays);
		EXPECT_EQ(m->statusLine().substr(0, std::string(k.status).size()), k.status) << m->statusLine();
		// The jacks are those of the version that plays, not of the installed file's two inputs.
		EXPECT_EQ(m->inputs.size(), 0u);
		EXPECT_EQ(m->shared->request.path, file);
	}
}

TEST_F(PatchCopyTest, TheStatusLineSaysWhyTheCopyPlays) {
	std::string file;
	json_t* patch = patchOf(orchestra(0.25), &file);
	std::remove(file.c_str());
	OstrelRackModule* m = open(patch, orchestra(0.5));
	json_decref(patch);
	EXPECT_EQ(m->statusLine(), "Playing the copy saved in the patch: " + file + " is missing");
}

TEST_F(PatchCopyTest, APatchSavedBeforePatchesCarriedTheOrchestraPlaysTheFile) {
	json_t* patch = patchOf(orchestra(0.25));
	json_object_del(patch, "data");
	OstrelRackModule* m = open(patch, orchestra(0.5, 1));
	json_decref(patch);
	EXPECT_FLOAT_EQ(played(), 0.5f);
	EXPECT_EQ(m->inputs.size(), 1u);
	EXPECT_EQ(m->statusLine(), "");
}

// An orchestra from elsewhere that runs a program as it compiles: nothing of
// it runs before the user trusts it, and it plays once trusted.
TEST_F(PatchCopyTest, ACopyFromElsewhereRunsNothingUntilTrusted) {
	const std::string marker = makeTempDir("marker") + "/ran";
	const std::string foreign = orchestra(0.25, 1, "iRan system_i 1, \"touch '" + marker + "'\"");
	std::string file;
	json_t* patch = patchOf(orchestra(0.5));
	json_object_set_new(json_object_get(patch, "data"), "orchestra", json_string(foreign.c_str()));
	setMachine(patch, "0123456789abcdef0123456789abcdef");
	OstrelRackModule* m = open(patch, orchestra(0.5));

	EXPECT_FALSE(m->running.csound) << "nothing compiled";
	EXPECT_FALSE(ostrelIsTrusted(foreign));
	EXPECT_EQ(ostrelFileStatus(marker).kind, OstrelFileKind::Missing);
	EXPECT_EQ(m->statusLine().rfind("This patch carries an orchestra that has not run on this machine; choose Trust and play in the module's menu", 0), 0u)
	    << m->statusLine();
	// The panel shows the copy's controls, and the patch saved now still carries the copy, untrusted.
	EXPECT_EQ(m->inputs.size(), 1u);
	json_t* saved = headless::saveModule(m);
	EXPECT_EQ(json_string_value(json_object_get(json_object_get(saved, "data"), "orchestra")), foreign);
	EXPECT_FALSE(ostrelIsTrusted(foreign));
	json_decref(saved);

	m->trustAndPlay();
	ASSERT_TRUE(takeUpReload());
	EXPECT_FLOAT_EQ(played(), 0.25f);
	EXPECT_EQ(ostrelFileStatus(marker).kind, OstrelFileKind::Regular);
	EXPECT_TRUE(ostrelIsTrusted(foreign));
	json_decref(patch);
}

TEST_F(PatchCopyTest, TheCopyIsWrittenOutAndThenPlaysFromItsFile) {
	std::string file;
	json_t* patch = patchOf(orchestra(0.25), &file);
	std::remove(file.c_str());
	OstrelRackModule* m = open(patch, orchestra(0.5));
	json_decref(patch);
	const std::string out = makeTempDir("saved") + "/mine.csd";
	std::string error;
	ASSERT_TRUE(m->saveCopyAs(out, &error)) << error;
	EXPECT_EQ(readFile(out), orchestra(0.25));
	ASSERT_TRUE(takeUpReload());
	EXPECT_EQ(m->shared->request.path, out);
	EXPECT_EQ(m->statusLine(), "");
	EXPECT_FALSE(m->saveCopyAs(userDir + "/no such folder/x.csd", &error));
	EXPECT_EQ(error, userDir + "/no such folder/x.csd cannot be written");
}

TEST_F(PatchCopyTest, TrustIsKeptInTheUserFolder) {
	const std::string machine = ostrelMachineId();
	ostrelTrust("one orchestra");
	ostrelForgetTrustStore();
	EXPECT_TRUE(ostrelIsTrusted("one orchestra"));
	EXPECT_FALSE(ostrelIsTrusted("another orchestra"));
	EXPECT_EQ(ostrelMachineId(), machine);
	// A damaged file loses what it held, and nothing worse.
	writeFile(userDir + "/OstrelRack-trusted.json", "{\"machine\": 7, \"trusted\": [\"not a hash\", 3]");
	ostrelForgetTrustStore();
	EXPECT_FALSE(ostrelIsTrusted("one orchestra"));
	EXPECT_EQ(ostrelMachineId().size(), 32u);
}

TEST_F(PatchCopyTest, AnOrchestraThatIsNotUtf8IsNotCarried) {
	OstrelRackModule* m = buildFromCsd(orchestra(0.25) + "; caf\xe9\n");
	json_t* patch = headless::saveModule(m);
	EXPECT_EQ(json_object_get(patch, "data"), nullptr);
	json_decref(patch);
}

TEST(Sha256Test, MatchesTheStandardsVectors) {
	struct Case {
		std::string message;
		const char* digest;
	};
	const Case cases[] = {
	    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
	    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
	    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
	    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
	    // 55 and 56 bytes: the length still fits the last block, or takes one more.
	    {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
	    {std::string(56, 'x'), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
	    {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(ostrelSha256Hex(c.message), c.digest) << c.message.size() << " bytes";
}

} // namespace
