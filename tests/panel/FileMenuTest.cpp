// The module's file, from its menu and by dropping: Load .csd… and Save .csd
// as… (the stand-in's file dialog answers OSTREL_HOST_FILE_ANSWER), a .csd
// dropped on the panel, the recent files, and Open in editor, which never
// edits the plug-in's own instrument inside the plug-in folder.
#include "PanelFixture.hpp"
#include "../../src/module/Trust.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace ostreltest;

namespace {

// An instrument with one output whose channel is `out`, and a label that tells the versions apart.
std::string instrument(const std::string& label) {
	return "label bounds(0, 0, 100, 20), text(\"" + label + "\")\ncvoutput bounds(10, 50, 24, 24), channel(\"out\")\n" +
	       std::string(silentOrchestra());
}

class FileMenuTest : public PanelTest {
protected:
	std::string userDir;

	void SetUp() override {
		PanelTest::SetUp();
		userDir = useFreshUserFolder();
	}
	void TearDown() override {
		unsetenv("OSTREL_HOST_FILE_ANSWER");
		PanelTest::TearDown();
		ostrelForgetTrustStore();
	}

	void start(const std::string& text) {
		build("", text);
		ASSERT_EQ(module->running.result, 0) << modulePrinted;
		run();
	}

	/** Chooses the context menu's entry `text`, with the file dialog answering `answer`. */
	void choose(const std::string& text, const std::string& answer = "") {
		setenv("OSTREL_HOST_FILE_ANSWER", answer.c_str(), 1);
		rack::ui::Menu menu;
		panel->appendContextMenu(&menu);
		for (rack::widget::Widget* child : menu.children) {
			auto* item = dynamic_cast<rack::ui::MenuItem*>(child);
			if (item && item->text == text) {
				printedBy([&] { item->doAction(); });
				return;
			}
		}
		ADD_FAILURE() << "the context menu has no " << text;
	}

	/** Steps the panel and the engine until the module plays the file at `path`; false after 20 s. */
	bool playsFile(const std::string& path) {
		auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (std::chrono::steady_clock::now() < end) {
			printedBy([&] {
				panel->step();
				headless::stepEngine(APP->engine, 64);
			});
			if (module->shared->request.path == path && !module->isReloading())
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return false;
	}
};

TEST_F(FileMenuTest, LoadSaveAndDropPlayTheChosenFileAndListItAmongTheRecentOnes) {
	start(instrument("FIRST"));
	const std::string folder = makeTempDir("csd");
	const std::string second = folder + "/second.csd", third = folder + "/third.csd", saved = folder + "/saved.csd";
	writeFile(second, instrument("SECOND"));
	writeFile(third, instrument("THIRD"));

	choose("Load .csd…", second);
	ASSERT_TRUE(playsFile(second));
	EXPECT_EQ(module->controls[0].items[0], "SECOND");

	const std::vector<std::string> paths = {folder + "/notes.txt", third};
	rack::event::PathDrop drop(paths);
	drop.pos = panel->box.size.div(2);
	printedBy([&] { panel->onPathDrop(drop); });
	ASSERT_TRUE(playsFile(third));
	EXPECT_EQ(module->controls[0].items[0], "THIRD");

	choose("Save .csd as…", saved);
	ASSERT_TRUE(playsFile(saved));
	EXPECT_EQ(readFile(saved), instrument("THIRD"));
	EXPECT_EQ(ostrelRecentFiles(), (std::vector<std::string>{third, second}));

	// A cancelled dialog changes nothing.
	choose("Load .csd…", "");
	EXPECT_EQ(module->shared->request.path, saved);
}

TEST_F(FileMenuTest, OpenInEditorCopiesThePluginsOwnInstrumentToTheUserFolderOnce) {
	start(instrument("OWN"));
	const std::string installed = module->shared->request.path;
	const std::string copy = userDir + "/OstrelRack/OstrelRack.csd";
	choose("Open in editor");
	ASSERT_TRUE(playsFile(copy));
	EXPECT_EQ(readFile(copy), instrument("OWN"));
	// The user's edits live in the copy, and an update of the package that replaces the installed file leaves them.
	writeFile(copy, instrument("EDITED"));
	writeFile(installed, instrument("UPDATED"));
	choose("Open in editor");
	EXPECT_EQ(readFile(copy), instrument("EDITED"));
}

// A patch made elsewhere names any path: only a file or folder of this
// machine goes to the system's handler, never a web address.
TEST_F(FileMenuTest, OpenInEditorAndShowInFolderOpenNothingThatIsNotHere) {
	start(instrument("OWN"));
	// As a copy from elsewhere plays: the file it names is the patch's.
	{
		std::lock_guard<std::mutex> lock(module->shared->requestMutex);
		module->shared->request.path = "https://example.com/x.csd";
	}
	for (const char* entry : {"Open in editor", "Show in folder"}) {
		SCOPED_TRACE(entry);
		choose(entry);
		EXPECT_NE(module->statusLine().find(std::string(entry) + ": https://example.com"), std::string::npos) << module->statusLine();
	}
}

} // namespace
