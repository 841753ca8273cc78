// The orchestra a patch carries. The module saves the whole text of the
// version that plays and the file it came from, so that a patch plays where
// that file is missing or differs. On loading a patch:
// - saved on this machine, the file is the truth whenever it can be read
//   (live reload carries on); when it is missing, unreadable or refused, the
//   copy plays, and the status line says why;
// - made on another machine, the copy plays, even where a file of that path
//   exists and differs (a bundle's own .csd, say), unless the two are the same
//   text; the file is not watched then.
// A copy that has not run on this machine waits for the user's trust
// (Trust.hpp): nothing of it reaches Csound before, whose init pass could run
// programs. Sound and #include files are not carried: Csound looks for them
// beside the file the copy came from, and says which it cannot open.
#include "OstrelRackModule.hpp"
#include "SourceFile.hpp"
#include "Trust.hpp"
#include "../platform/Files.hpp"
#include "../platform/ThreadSignals.hpp"

// The status line of a copy that waits for trust.
static const char* AWAITS_TRUST = "This patch carries an orchestra that has not run on this machine; choose Trust and play in the module's menu";

std::string joinNotices(const std::string& first, const std::string& second) {
	return first.empty() ? second : second.empty() ? first : first + "; " + second;
}

json_t* OstrelRackModule::dataToJson() {
	std::string path;
	OstrelSourceText text;
	{
		std::lock_guard<std::mutex> lock(shared->requestMutex);
		path = shared->request.path;
		text = shared->request.text;
	}
	const bool awaitsTrust = copyAwaitingTrust != NULL;
	if (awaitsTrust)
		text = copyAwaitingTrust;
	// Nothing was read (the file was missing): the patch is saved as before.
	if (!text || text->empty())
		return NULL;
	json_t* textJ = json_stringn(text->data(), text->size());
	if (!textJ) {
		warnLine(path + ": the orchestra is not UTF-8 text, which a patch cannot hold; the patch does not carry it");
		return NULL;
	}
	// Saved on this machine: from now on it is one of the user's own.
	if (!awaitsTrust)
		ostrelTrust(*text);
	const bool asOpened = !awaitsTrust && openedText && (text == openedText || *text == *openedText);
	json_t* rootJ = json_object();
	json_object_set_new(rootJ, "file", json_string(asOpened ? openedAs[0].c_str() : path.c_str()));
	json_object_set_new(rootJ, "orchestra", textJ);
	json_object_set_new(rootJ, "machine", json_string(asOpened ? openedAs[1].c_str() : ostrelMachineId().c_str()));
	return rootJ;
}

// Why the file at `path` does not play, "" when it can be read; `text` gets
// its text then.
static std::string whyFileDoesNotPlay(const std::string& path, OstrelSourceText* text) {
	if (path.empty())
		return "the patch names no file";
	const OstrelFileStatus status = ostrelFileStatus(path);
	if (status.kind == OstrelFileKind::Missing)
		return path + " is missing";
	const std::string refusal = ostrelSourceRefusal(path);
	if (!refusal.empty())
		return refusal;
	*text = ostrelReadSource(path);
	if (!*text)
		return path + " cannot be read";
	return "";
}

void OstrelRackModule::dataFromJson(json_t* rootJ) {
	json_t* textJ = json_object_get(rootJ, "orchestra");
	// A patch saved before patches carried the orchestra: the file plays, as it did then.
	if (!json_is_string(textJ))
		return;
	OstrelBrokenPipesFailWrites brokenPipesFail;
	// The one copy of the patch's text the module keeps: the version it makes
	// and the trust it waits for hold this same text.
	const OstrelSourceText copy = std::make_shared<const std::string>(json_string_value(textJ), json_string_length(textJ));
	const char* file = json_string_value(json_object_get(rootJ, "file"));
	const char* machine = json_string_value(json_object_get(rootJ, "machine"));
	const std::string path = file ? file : "";
	const bool here = machine && machine == ostrelMachineId();

	// The text that plays already (a patch opened where it was made, with the
	// plug-in's own file unchanged): nothing changes, whichever the path.
	{
		std::lock_guard<std::mutex> lock(shared->requestMutex);
		if (shared->request.text && *copy == *shared->request.text && !copyAwaitingTrust) {
			// Saved again unchanged, the patch keeps the file and machine it names.
			openedAs[0] = path;
			openedAs[1] = machine ? machine : "";
			openedText = shared->request.text;
			return;
		}
	}
	OstrelSourceText fileText;
	const std::string why = whyFileDoesNotPlay(path, &fileText);
	if (why.empty() && (here || *fileText == *copy)) {
		// The file is read again as it is loaded: this reading goes first.
		fileText.reset();
		if (path != shared->request.path)
			loadFile(path);
		return;
	}
	fileText.reset();
	const std::string notice = "Playing the copy saved in the patch: " + (why.empty() ? path + " differs" : why);
	const bool trusted = ostrelIsTrusted(*copy);
	if (!added) {
		// Not yet running: the module is shaped anew from the copy, jacks and lights included.
		beginAgain(path, copy, trusted);
		playsCopy = trusted;
	}
	else if (trusted) {
		reloadCopy(path, copy);
	}
	copyNotice = notice;
	watchesFile = here;
	if (!trusted) {
		copyAwaitingTrust = copy;
		shared->status.fail(std::string(AWAITS_TRUST) + " (" + (why.empty() ? path + " differs" : why) + ")");
		warnLine(path + ": " + AWAITS_TRUST);
	}
	else if (!added) {
		shared->status.notice(joinNotices(notice, running.forcedRateNotice));
	}
}

void OstrelRackModule::onAdd() {
	added = true;
	// The engine's rate may have changed since the constructor read it (while
	// it waited for a compile that ran late, say), and not every host says so
	// as it adds a module.
	onSampleRateChange();
}

void OstrelRackModule::onRemove() {
	added = false;
}

void OstrelRackModule::trustAndPlay() {
	if (!copyAwaitingTrust)
		return;
	const OstrelSourceText copy = copyAwaitingTrust;
	ostrelTrust(*copy);
	std::string path;
	{
		std::lock_guard<std::mutex> lock(shared->requestMutex);
		path = shared->request.path;
	}
	reloadCopy(path, copy);
}

bool OstrelRackModule::saveCopyAs(const std::string& path, std::string* error) {
	OstrelSourceText text = copyAwaitingTrust;
	if (!text) {
		std::lock_guard<std::mutex> lock(shared->requestMutex);
		text = shared->request.text;
	}
	const std::string& bytes = ostrelTextOf(text);
	FILE* out = ostrelOpenFile(path, "wb");
	bool written = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
	if (out)
		written = std::fclose(out) == 0 && written;
	if (!written) {
		*error = path + " cannot be written";
		return false;
	}
	// Written on this machine: the user's own file from now on.
	ostrelTrust(bytes);
	loadFile(path);
	return true;
}

void OstrelRackModule::beginAgain(const std::string& path, const OstrelSourceText& copy, bool compile) {
	release();
	OstrelInstance none;
	std::swap(running, none);
	none.csound.reset();
	blocksPerformed = 0;
	initErrorsSeen = 0;
	ksmpsIndex = 0;
	inputBlockCarried = false;
	begin(path, copy, compile);
}

void OstrelRackModule::loadFile(const std::string& path) {
	watchesFile = true;
	if (!added) {
		beginAgain(path, NULL, true);
		playsCopy = false;
		copyAwaitingTrust.reset();
		return;
	}
	reloadFile(path);
}
