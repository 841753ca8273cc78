#include "ToolHost.hpp"
#include <headless/PluginLoader.hpp>

#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <locale>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// The plug-in's writing out of its queued messages, once an instrument is loaded.
static OstrelFlushMessagesFunction flushMessages = nullptr;

namespace {

// One of the C library's standard streams, replaced by one that writes the same text with every `from` made `to`,
// unbuffered, to the same descriptor. Csound's messages reach the streams by the C library's stdout and stderr, which
// the plug-in reads at each message; the GNU C library lets a program set them.
struct RenamedStream {
	FILE** stream;
	FILE* original;
	std::string from, to;
	FILE* renaming = nullptr;

	static ssize_t write(void* cookie, const char* data, size_t size) {
		RenamedStream* r = (RenamedStream*) cookie;
		// What went to the original stream before stays before.
		std::fflush(r->original);
		std::string text(data, size);
		for (size_t at = text.find(r->from); at != std::string::npos; at = text.find(r->from, at + r->to.size()))
			text.replace(at, r->from.size(), r->to);
		for (size_t done = 0; done < text.size();) {
			ssize_t n = ::write(fileno(r->original), text.data() + done, text.size() - done);
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				return -1;
			done += (size_t) n;
		}
		return (ssize_t) size;
	}
};

RenamedStream renamedStreams[] = {{&stdout, nullptr, "", "", nullptr}, {&stderr, nullptr, "", "", nullptr}};

// From now on until namesRestored(), Csound's messages name the .csd `to` where they would name its copy `from`.
void renameInMessages(const std::string& from, const std::string& to) {
	cookie_io_functions_t functions = {nullptr, RenamedStream::write, nullptr, nullptr};
	for (RenamedStream& r : renamedStreams) {
		if (r.renaming)
			continue;
		std::fflush(*r.stream);
		r.original = *r.stream;
		r.from = from;
		r.to = to;
		r.renaming = fopencookie(&r, "w", functions);
		if (!r.renaming)
			continue;
		std::setvbuf(r.renaming, nullptr, _IONBF, 0);
		*r.stream = r.renaming;
	}
}

void namesRestored() {
	for (RenamedStream& r : renamedStreams) {
		if (!r.renaming)
			continue;
		*r.stream = r.original;
		std::fclose(r.renaming);
		r.renaming = nullptr;
	}
}

// Csound's search folders for what an orchestra reads: includes, sound files, analysis files and MIDI files, the
// variables the module sets for a patch's carried copy.
const char* const SEARCH_VARIABLES[] = {"INCDIR", "SSDIR", "SFDIR", "SADIR", "MFDIR"};

// What a search variable held before searchBeside(), whether it was set at all, to put back.
struct SavedVariable {
	bool saved = false;
	bool wasSet = false;
	std::string value;
} savedSearch[std::size(SEARCH_VARIABLES)];

// From now on until searchRestored(), Csound looks for the files an orchestra names in folder too, after the
// folders the user's environment already names. A lone .csd is compiled from its copy in a temporary folder, and
// Csound, which adds the folder of the file it compiles, would look beside the copy only: the .csd's includes and
// sound files stay where the user keeps them, beside the file. Each new Csound reads the variables when it starts.
void searchBeside(const std::string& folder) {
	for (size_t i = 0; i < std::size(SEARCH_VARIABLES); i++) {
		SavedVariable& saved = savedSearch[i];
		if (saved.saved)
			continue;
		const char* value = std::getenv(SEARCH_VARIABLES[i]);
		saved = SavedVariable{true, value != nullptr, value ? value : ""};
		// Csound splits a search path at ';' on every system.
		const std::string search = saved.value.empty() ? folder : saved.value + ";" + folder;
		setenv(SEARCH_VARIABLES[i], search.c_str(), 1);
	}
}

void searchRestored() {
	for (size_t i = 0; i < std::size(SEARCH_VARIABLES); i++) {
		SavedVariable& saved = savedSearch[i];
		if (!saved.saved)
			continue;
		saved.wasSet ? setenv(SEARCH_VARIABLES[i], saved.value.c_str(), 1) : unsetenv(SEARCH_VARIABLES[i]);
		saved = SavedVariable{};
	}
}

} // namespace

namespace tools {

std::string builtPluginDir() {
	// Read afresh on every call, so layOutFromSdkBuild can point a single layout at another folder
	// by setting it. An empty value counts as unset.
	const char* overridden = std::getenv("OSTREL_PLUGIN_DIR");
	if (overridden && *overridden)
		return overridden;
	std::error_code ec;
	fs::path exe = fs::read_symlink("/proc/self/exe", ec);
	return (exe.parent_path() / ".." / "stand-in-plugins" / "OstrelRack").lexically_normal().string();
}


std::string slugFromName(const std::string& name) {
	std::string slug;
	for (char c : name) {
		// Each byte is tested alone as a one-character slug: "my synth" becomes "my_synth", and a
		// two-byte UTF-8 letter becomes two underscores.
		slug += rack::plugin::isSlugValid(std::string(1, c)) ? c : '_';
	}
	return slug.empty() ? "instrument" : slug;
}

bool parseNumber(const std::string& text, double* value) {
	std::istringstream in(text);
	in.imbue(std::locale::classic());
	double v;
	in >> v;
	// The eof test refuses anything left after the number, so "1.5x" and even "1.5 " fail. *value
	// is written only on success.
	if (!in || !in.eof() || !std::isfinite(v))
		return false;
	*value = v;
	return true;
}

bool parseIndex(const std::string& text, int* value) {
	double v;
	// The range is checked before the cast to int, which could not hold every double. "1e3" passes
	// as 1000, "2.5" does not.
	if (!parseNumber(text, &v) || v < 0 || v != std::floor(v) || v > 1e6)
		return false;
	*value = (int) v;
	return true;
}

bool copyFiles(const std::vector<std::pair<std::string, std::string>>& copies, const std::function<bool()>& carryOn,
               std::string* error) {
	for (const auto& copy : copies) {
		if (carryOn && !carryOn()) {
			*error = "stopped before copying " + copy.first;
			return false;
		}
		std::error_code ec;
		fs::create_directories(fs::path(copy.second).parent_path(), ec);
		if (!ec)
			fs::copy_file(copy.first, copy.second, fs::copy_options::overwrite_existing, ec);
		if (ec) {
			*error = "cannot copy " + copy.first + " to " + copy.second + ": " + ec.message();
			return false;
		}
	}
	return true;
}

bool layOutPluginFolder(const std::string& csdPath, const std::string& name, const std::string& dest, std::string* error,
                        const std::function<bool()>& carryOn) {
	std::string source = builtPluginDir();
	std::error_code ec;
	if (!fs::is_regular_file(source + "/plugin.so")) {
		*error = "no built plug-in at " + source + " (build the project, or set OSTREL_PLUGIN_DIR)";
		return false;
	}
	if (!fs::is_regular_file(csdPath)) {
		*error = "cannot read " + csdPath + ": no such file";
		return false;
	}
	fs::create_directories(dest + "/res", ec);
	if (ec) {
		*error = "cannot create " + dest + ": " + ec.message();
		return false;
	}
	// File by file, so that a copy asked to stop stops between two of them.
	std::vector<std::pair<std::string, std::string>> copies;
	const fs::directory_options follow = fs::directory_options::follow_directory_symlink;
	for (auto it = fs::recursive_directory_iterator(source + "/res", follow, ec); !ec && it != fs::recursive_directory_iterator();
	     it.increment(ec)) {
		const std::string to = dest + "/res/" + fs::relative(it->path(), source + "/res").string();
		std::error_code statusError;
		if (it->is_directory(statusError))
			fs::create_directories(to, ec);
		else
			copies.emplace_back(it->path().string(), to);
	}
	copies.emplace_back(source + "/plugin.so", dest + "/plugin.so");
	copies.emplace_back(csdPath, dest + "/" + name + ".csd");
	std::string copyError;
	if (ec || !copyFiles(copies, carryOn, &copyError)) {
		*error = "cannot fill " + dest + ": " + (ec ? ec.message() : copyError);
		return false;
	}

	json_error_t jsonError;
	json_t* manifest = json_load_file((source + "/plugin.json").c_str(), 0, &jsonError);
	if (!manifest) {
		*error = "cannot read " + source + "/plugin.json: " + jsonError.text;
		return false;
	}
	json_object_set_new(manifest, "slug", json_string(name.c_str()));
	json_object_set_new(manifest, "name", json_string(name.c_str()));
	json_t* moduleJ = json_object();
	json_object_set_new(moduleJ, "slug", json_string(name.c_str()));
	json_object_set_new(moduleJ, "name", json_string(name.c_str()));
	json_t* original = json_array_get(json_object_get(manifest, "modules"), 0);
	if (json_t* description = json_object_get(original, "description"))
		json_object_set(moduleJ, "description", description);
	if (json_t* tags = json_object_get(original, "tags"))
		json_object_set(moduleJ, "tags", tags);
	json_t* modules = json_array();
	json_array_append_new(modules, moduleJ);
	json_object_set_new(manifest, "modules", modules);
	int written = json_dump_file(manifest, (dest + "/plugin.json").c_str(), JSON_INDENT(2));
	json_decref(manifest);
	if (written != 0) {
		*error = "cannot write " + dest + "/plugin.json";
		return false;
	}
	return true;
}

namespace {

// text with every path into the temporary folder made for csd named after what it copies: the .csd the user's file,
// anything else the built plug-in's file of the same name.
std::string nameOriginals(std::string text, const std::string& folder, const std::string& slug, const std::string& csd) {
	const std::string copies[] = {folder + "/" + slug + ".csd", folder};
	const std::string originals[] = {csd, builtPluginDir()};
	for (int i = 0; i < 2; i++) {
		for (size_t at = text.find(copies[i]); at != std::string::npos; at = text.find(copies[i], at + originals[i].size()))
			text.replace(at, copies[i].size(), originals[i]);
	}
	return text;
}

} // namespace

bool openInstrument(const std::string& pluginDirOrCsd, Instrument* instrument, std::string* error) {
	std::string folder = pluginDirOrCsd;
	std::error_code ec;
	instrument->source = pluginDirOrCsd;
	if (fs::is_regular_file(pluginDirOrCsd, ec)) {
		std::string slug = slugFromName(fs::path(pluginDirOrCsd).stem().string());
		std::string pattern = (fs::temp_directory_path() / "ostrelrack-XXXXXX").string();
		std::vector<char> buf(pattern.begin(), pattern.end());
		buf.push_back('\0');
		if (!mkdtemp(buf.data())) {
			*error = "cannot make a temporary folder for " + pluginDirOrCsd;
			return false;
		}
		instrument->tempRoot = buf.data();
		folder = instrument->tempRoot + "/" + slug;
		if (!layOutPluginFolder(pluginDirOrCsd, slug, folder, error)) {
			closeInstrument(instrument);
			return false;
		}
		renameInMessages(folder + "/" + slug + ".csd", pluginDirOrCsd);
		searchBeside(fs::absolute(pluginDirOrCsd, ec).parent_path().string());
	}
	else if (!fs::is_directory(pluginDirOrCsd, ec)) {
		*error = "cannot read " + pluginDirOrCsd +
		         (fs::exists(pluginDirOrCsd, ec) ? ": it is neither a regular file nor a plug-in folder" : ": no such file or folder");
		return false;
	}

	instrument->plugin = headless::loadPlugin(folder, error);
	if (!instrument->plugin) {
		if (!instrument->tempRoot.empty())
			*error = nameOriginals(*error, folder, fs::path(folder).filename().string(), pluginDirOrCsd);
		closeInstrument(instrument);
		return false;
	}
	if (instrument->plugin->models.empty()) {
		*error = "plug-in " + folder + " offers no module";
		closeInstrument(instrument);
		return false;
	}
	instrument->folder = folder;
	instrument->model = instrument->plugin->models[0];
	instrument->moduleState = (OstrelModuleStateFunction) dlsym(instrument->plugin->handle, OSTREL_MODULE_STATE_SYMBOL);
	flushMessages = (OstrelFlushMessagesFunction) dlsym(instrument->plugin->handle, OSTREL_FLUSH_MESSAGES_SYMBOL);
	// A tool steps the engine with no deadline, so Csound's messages may wait for the streams rather than be dropped.
	if (OstrelMessagesOfflineFunction offline = (OstrelMessagesOfflineFunction) dlsym(instrument->plugin->handle, OSTREL_MESSAGES_OFFLINE_SYMBOL))
		offline();
	showPanelNotes(*instrument, false);
	return true;
}

void showPanelNotes(const Instrument& instrument, bool shown) {
	if (!instrument.plugin)
		return;
	if (OstrelShowPanelNotesFunction show = (OstrelShowPanelNotesFunction) dlsym(instrument.plugin->handle, OSTREL_SHOW_PANEL_NOTES_SYMBOL))
		show(shown ? 1 : 0);
}

std::string instrumentCsd(const std::string& target, const Instrument& instrument) {
	std::error_code ec;
	// For a lone .csd this is the user's file and not the temporary copy, since that is the one an
	// output could overwrite.
	if (fs::is_regular_file(target, ec) || !instrument.plugin)
		return target;
	return instrument.folder + "/" + instrument.plugin->slug + ".csd";
}

bool samePath(const std::string& a, const std::string& b) {
	struct stat sa, sb;
	if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
		return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
	// Reached when at least one path does not exist yet, as with two new outputs "out.wav" and
	// "./out.wav". A path that cannot be resolved counts as different.
	std::error_code ea, eb;
	fs::path ca = fs::weakly_canonical(fs::absolute(a), ea), cb = fs::weakly_canonical(fs::absolute(b), eb);
	return !ea && !eb && ca == cb;
}

std::string refuseOutputPaths(const std::string& csd, const std::vector<OutputPath>& outputs) {
	for (size_t i = 0; i < outputs.size(); i++) {
		const OutputPath& out = outputs[i];
		if (out.path.empty())
			continue;
		if (samePath(out.path, csd))
			return out.option + " " + out.path + " is the instrument's own file " + csd +
			       ", which writing would destroy; give another path";
		// Comparing only with earlier outputs meets each pair once: the third is checked against
		// the first and the second.
		for (size_t j = 0; j < i; j++) {
			if (!outputs[j].path.empty() && samePath(out.path, outputs[j].path))
				return outputs[j].option + " and " + out.option + " name the same file (" + outputs[j].path + ", " +
				       out.path + "); give each its own path";
		}
	}
	return "";
}

int openInstrumentWriting(const std::string& command, const std::string& target, const std::vector<OutputPath>& outputs,
                          Instrument* instrument) {
	std::string error;
	int status = 0;
	// Loading comes first because a plug-in folder's .csd is named by the slug, known only once
	// loaded. On failure openInstrument has already cleaned up, so only the refusal below closes
	// the instrument.
	if (!openInstrument(target, instrument, &error)) {
		status = 1;
	}
	else {
		// Writing an output over the instrument, or two outputs into one file, would destroy one of them.
		error = refuseOutputPaths(instrumentCsd(target, *instrument), outputs);
		if (!error.empty()) {
			closeInstrument(instrument);
			status = 2;
		}
	}
	if (status)
		std::cerr << "ostrelrack " << command << ": " << error << "\n";
	return status;
}

void closeInstrument(Instrument* instrument) {
	// Unloading the plug-in writes out its last messages, and its library,
	// with the function that flushes them, may go.
	flushMessages = nullptr;
	if (instrument->plugin)
		headless::unloadPlugin(instrument->plugin);
	instrument->plugin = nullptr;
	instrument->model = nullptr;
	if (!instrument->tempRoot.empty()) {
		namesRestored();
		searchRestored();
		std::error_code ec;
		fs::remove_all(instrument->tempRoot, ec);
		instrument->tempRoot.clear();
	}
}

void flushQueuedMessages() {
	if (flushMessages)
		flushMessages();
}

double compileWithoutDeadline(const Instrument& instrument) {
	// Infinity compiles on the constructing thread, which the tool times itself.
	if (!instrument.plugin)
		return INFINITY;
	if (OstrelSetCompileDeadlineFunction setDeadline =
	        (OstrelSetCompileDeadlineFunction) dlsym(instrument.plugin->handle, OSTREL_SET_COMPILE_DEADLINE_SYMBOL))
		return setDeadline(INFINITY);
	return INFINITY;
}

ToolStreams::ToolStreams(bool quiet, bool dataOnStdout) {
	if (!quiet && !dataOnStdout)
		return;
	// Text buffered so far must leave through the original descriptors before they are redirected.
	std::cout.flush();
	std::cerr.flush();
	std::fflush(stdout);
	std::fflush(stderr);
	savedOut = dup(1);
	savedErr = dup(2);
	if (dataOnStdout)
		data = savedOut;
	if (quiet) {
		int nowhere = open("/dev/null", O_WRONLY);
		if (nowhere >= 0) {
			dup2(nowhere, 1);
			dup2(nowhere, 2);
			close(nowhere);
		}
		messages = savedErr;
		// The buffer closes its descriptor when destroyed, hence a duplicate: savedErr is still
		// needed to restore stream 2.
		messageBuffer.reset(new __gnu_cxx::stdio_filebuf<char>(dup(savedErr), std::ios::out));
		cerrBuffer = std::cerr.rdbuf(messageBuffer.get());
	}
	else {
		dup2(2, 1);
	}
}

ToolStreams::~ToolStreams() {
	// Still -1 when the constructor returned early with nothing redirected.
	if (savedOut < 0)
		return;
	// What the orchestra printed last still goes where the run sent it.
	if (flushMessages)
		flushMessages();
	// Flushed while the redirection still stands; after the dup2 calls this text would land on the
	// restored streams. std::cerr then gets its old buffer back before the one it was using is
	// destroyed.
	std::cout.flush();
	std::cerr.flush();
	std::fflush(stdout);
	std::fflush(stderr);
	if (cerrBuffer)
		std::cerr.rdbuf(cerrBuffer);
	messageBuffer.reset();
	dup2(savedOut, 1);
	dup2(savedErr, 2);
	close(savedOut);
	close(savedErr);
}

StallGuard::StallGuard(std::string command, int messageFd, std::string tempRoot, double compileLimit, double stepLimit,
                       StallWording wording)
    : command(std::move(command)), tempRoot(std::move(tempRoot)), wording(std::move(wording)), messageFd(messageFd),
      compileLimit(compileLimit), stepLimit(stepLimit) {
	watcher = std::thread([this] { watch(); });
}

StallGuard::~StallGuard() {
	// Set before the join, which then waits about one 20 ms polling period at most.
	stopping.store(true);
	watcher.join();
}

// The clock is odd inside a compile or step and even outside: compileBegins makes it 1,
// compileEnds 2, stepBegins 3, stepEnds 4. Time counts only while one odd value persists. A jump
// from 3 to 5 between polls is a new step and restarts the count.
void StallGuard::watch() {
	const auto period = std::chrono::milliseconds(20);
	uint64_t seen = clock.load(std::memory_order_acquire);
	auto since = std::chrono::steady_clock::now();
	while (!stopping.load()) {
		std::this_thread::sleep_for(period);
		const uint64_t now = clock.load(std::memory_order_acquire);
		const auto time = std::chrono::steady_clock::now();
		if (now != seen || !(now & 1)) {
			seen = now;
			since = time;
			continue;
		}
		// compileBegins stores the phase before making the clock odd, and compileEnds changes it
		// only after making the clock even, so a compile is measured against its own limit.
		const Phase stuck = (Phase) phase.load();
		const double seconds = std::chrono::duration<double>(time - since).count();
		if (seconds >= (stuck == COMPILE ? compileLimit : stepLimit))
			giveUp(stuck, seconds);
	}
}

void StallGuard::giveUp(Phase stuck, double seconds) {
	std::ostringstream text;
	text.imbue(std::locale::classic());
	text << command << ": ";
	if (stuck == COMPILE)
		text << "Csound has not finished compiling after " << compileLimit << " s (--compile-limit). The file may be "
		     << "sound and only slow (large tables, analysis opcodes in its header): give a longer --compile-limit; or its "
		     << "header or an init pass loops for ever";
	else {
		text << "Csound's performance step at sample " << at.load() << " has not returned after " << (int64_t) seconds << " s";
		if (!wording.stepOption.empty())
			text << " (" << wording.stepOption << " " << stepLimit << ")";
		text << ": an instrument loops for ever at init or k-time. " << wording.abandoned;
	}
	text << "\n";
	const std::string message = text.str();
	ssize_t written = write(messageFd, message.data(), message.size());
	(void) written;
	// The stuck thread runs the plug-in's code, which stays mapped when its folder goes.
	if (!tempRoot.empty()) {
		std::error_code ec;
		fs::remove_all(tempRoot, ec);
	}
	std::_Exit(STATUS);
}

bool parseLimit(const std::string& option, const std::string& text, double* limit, std::string* error) {
	double v;
	// Zero is refused because watch would then give up at the first poll that finds a step still
	// running.
	if (!parseNumber(text, &v) || v <= 0 || v > 86400) {
		*error = "bad " + option + " \"" + text + "\" (seconds, above 0 and at most 86400)";
		return false;
	}
	*limit = v;
	return true;
}

} // namespace tools
