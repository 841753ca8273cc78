// ostrelrack bundle: turns one .csd into a plug-in folder the user's Rack loads.
// The folder's plugin.so comes from a build against the Rack SDK (the folder
// `make dist` leaves); the tools' own build is made for the stand-in host and
// never goes into a folder a user installs.
#include "CarriedFiles.hpp"
#include "LinkedLibraries.hpp"
#include "ToolHost.hpp"
#include "commands.hpp"
#include <headless/HostApp.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <jansson.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

const char* BUNDLE_USAGE =
	"usage: ostrelrack bundle FILE.csd --name NAME --dest DIR [--from SDK_BUILD] [--replace]\n"
	"  lays out DIR/NAME for Rack: plugin.so and res/ from a plug-in folder built against the\n"
	"  Rack SDK, plugin.json with slug NAME, FILE.csd as NAME.csd, and the files FILE.csd names\n"
	"  beside it (#include'd files, sound files) at the same paths. The instrument is first\n"
	"  added once through the stand-in host, as `load` does, to check it.\n"
	"  --from    the SDK build's folder: what `make RACK_DIR=<path to Rack-SDK> dist` leaves in\n"
	"            dist/OstrelRack (default: the checkout's dist/OstrelRack)\n"
	"  --dest    a folder that exists, such as your Rack's plug-in folder (plugins-v1 in Rack's\n"
	"            user folder); DIR/NAME must not exist yet, unless --replace is given\n"
	"  --replace updates DIR/NAME, a folder that bundle laid out before, in place: the new folder is\n"
	"            made beside it and takes its place whole; the old one stays when the new one cannot be made\n";

// The marker the build puts into the tools' own plug-in folder.
const char* STAND_IN_MARKER = "STAND-IN.txt";

struct BundleArguments {
	std::string csd, name, dest, from;
	bool replace = false;
};

// 0 with the arguments read; else the exit status, with the message printed.
int readArguments(const std::vector<std::string>& args, BundleArguments* a) {
	for (size_t i = 0; i < args.size(); i++) {
		const std::string& arg = args[i];
		if (arg == "--help" || arg == "-h") {
			std::cout << BUNDLE_USAGE;
			return -1;
		}
		if (arg == "--replace")
			a->replace = true;
		else if ((arg == "--name" || arg == "--dest" || arg == "--from") && i + 1 < args.size())
			(arg == "--name" ? a->name : arg == "--dest" ? a->dest : a->from) = args[++i];
		else if (!arg.empty() && arg[0] == '-') {
			std::cerr << "ostrelrack bundle: unknown option or missing value: " << arg << "\n" << BUNDLE_USAGE;
			return 2;
		}
		else if (a->csd.empty())
			a->csd = arg;
		else {
			std::cerr << "ostrelrack bundle: more than one file given\n" << BUNDLE_USAGE;
			return 2;
		}
	}
	if (a->csd.empty() || a->name.empty() || a->dest.empty()) {
		std::cerr << "ostrelrack bundle: FILE.csd, --name and --dest are all needed\n" << BUNDLE_USAGE;
		return 2;
	}
	if (!rack::plugin::isSlugValid(a->name)) {
		std::cerr << "ostrelrack bundle: \"" << a->name << "\" cannot be a slug: use only A-Z, a-z, 0-9, '-' and '_'\n";
		return 2;
	}
	if (a->from.empty()) {
		const char* overridden = std::getenv("OSTREL_SDK_PLUGIN_DIR");
		a->from = overridden && *overridden ? overridden : OSTREL_SOURCE_DIR "/dist/OstrelRack";
	}
	return 0;
}

const char* const REBUILD_ANY = "Build the plug-in against the Rack SDK with `make RACK_DIR=<path to Rack-SDK> dist` in "
                                "the checkout (it leaves dist/OstrelRack), or name such a folder with --from";

// Rack's name for its major version number.
std::string rackName(const std::string& major) {
	return major == "1" ? "Rack v1" : "Rack " + major;
}

// What a JSON value is, for a message about one that is not what it should be.
std::string kindOf(const json_t* value) {
	switch (json_typeof(value)) {
		case JSON_OBJECT: return "an object";
		case JSON_ARRAY: return "an array";
		case JSON_STRING: return "an empty text";
		case JSON_INTEGER:
		case JSON_REAL: return "a number";
		case JSON_TRUE:
		case JSON_FALSE: return "true or false";
		default: return "null";
	}
}

// "" when the manifest at path is a JSON object whose slug, name and version are texts, as every Rack reads a
// plug-in's (the laid-out folder's manifest is this one with its slug and name replaced); else what is wrong with it.
// *version is its version.
std::string manifestProblem(const std::string& path, std::string* version) {
	json_error_t jsonError;
	json_t* manifest = json_load_file(path.c_str(), 0, &jsonError);
	if (!manifest)
		return "cannot read " + path + ": " + jsonError.text;
	std::string problem;
	if (!json_is_object(manifest))
		problem = path + " holds " + kindOf(manifest) + ", where a plug-in's manifest is an object of its slug, name, "
		          "version and modules";
	for (const char* field : {"slug", "name", "version"}) {
		if (!problem.empty())
			break;
		const json_t* value = json_object_get(manifest, field);
		const char* text = json_string_value(value);
		if (!value)
			problem = path + " has no " + field + ", which every Rack needs to load a plug-in";
		else if (!text || !*text)
			problem = path + "'s " + field + " is " + kindOf(value) + ", where every Rack needs a text to load a plug-in";
	}
	*version = problem.empty() ? json_string_value(json_object_get(manifest, "version")) : "";
	json_decref(manifest);
	return problem;
}

// "" when dir's plugin.so is built for the Rack that its plugin.json's version names, else what is wrong, with
// *remedy saying how to build it again when it is the other Rack's. A Rack 2 library links libRack.so and a Rack v1
// one does not, and each Rack refuses the other's at load: a build against one SDK packaged with the manifest of the
// other loads in neither.
std::string libraryProblem(const std::string& dir, std::string* remedy) {
	std::vector<std::string> needed;
	std::string error;
	if (!tools::readNeededLibraries(dir + "/plugin.so", &needed, &error))
		return error + ", so it is no plug-in library built against the Rack SDK";
	std::string version;
	std::string problem = manifestProblem(dir + "/plugin.json", &version);
	if (!problem.empty())
		return problem;
	const std::string major = version.substr(0, version.find('.'));
	if (major != "1" && major != "2")
		return dir + "/plugin.json's version \"" + version + "\" is for no Rack the plug-in builds for (1.x.y is for " +
		       "Rack v1, 2.x.y for Rack 2)";
	const bool linksRack = std::any_of(needed.begin(), needed.end(),
	                                   [](const std::string& n) { return fs::path(n).filename() == "libRack.so"; });
	const std::string built = linksRack ? "2" : "1";
	if (built == major)
		return "";
	const std::string sdk = "<path to the " + rackName(major) + " SDK>";
	*remedy = "Build it again against the " + rackName(major) + " SDK in the checkout: `make RACK_DIR=" + sdk +
	          " clean && make RACK_DIR=" + sdk + " dist` (it leaves dist/OstrelRack), or name such a folder with --from";
	return dir + "/plugin.so is built for " + rackName(built) + (linksRack ? " (it links" : " (it does not link") +
	       " libRack.so), but its plugin.json's version " + version + " is for " + rackName(major) +
	       ", which would refuse it";
}

// "" when dir holds a plug-in folder built against the SDK for the Rack its manifest names, else what is wrong with
// it, with *remedy saying what to do.
std::string sdkBuildProblem(const std::string& dir, std::string* remedy) {
	*remedy = REBUILD_ANY;
	std::error_code ec;
	if (!fs::is_directory(dir, ec))
		return "no plug-in built against the Rack SDK at " + dir;
	if (fs::exists(dir + "/" + STAND_IN_MARKER, ec))
		return dir + " is the tools' stand-in build, whose plugin.so loads only in the stand-in host, never in Rack";
	for (const char* part : {"plugin.so", "plugin.json"})
		if (!fs::is_regular_file(dir + "/" + part, ec))
			return dir + " holds no " + part + ", so it is no plug-in folder built against the Rack SDK";
	if (!fs::is_directory(dir + "/res", ec))
		return dir + " holds no res/ folder, so it is no plug-in folder built against the Rack SDK";
	return libraryProblem(dir, remedy);
}

// Whether anything stands at path, even a link that leads nowhere; *what says what when it is such a link.
bool standsAt(const std::string& path, std::string* what) {
	std::error_code ec;
	fs::file_status status = fs::symlink_status(path, ec);
	if (ec || !fs::exists(status))
		return false;
	*what = fs::is_symlink(status) && !fs::exists(path, ec) ? " (a link that leads nowhere)" : "";
	return true;
}

// "" when --replace may take the place of what stands at folder: a folder, not a link to one, holding NAME.csd and
// plugin.json as bundle lays one out, so that a typing mistake in --name cannot replace another plug-in.
std::string replaceProblem(const std::string& folder, const std::string& name) {
	std::error_code ec;
	fs::file_status status = fs::symlink_status(folder, ec);
	std::string what;
	if (fs::is_symlink(status))
		what = "is a link";
	else if (!fs::is_directory(status))
		what = "is no folder";
	else {
		for (const std::string& part : {name + ".csd", std::string("plugin.json")})
			if (what.empty() && !fs::is_regular_file(folder + "/" + part, ec))
				what = "holds no " + part;
	}
	if (what.empty())
		return "";
	return "--replace updates only a folder that bundle laid out, and " + folder + " " + what +
	       "; remove it or choose another --name or --dest";
}

// Adds the module once through the stand-in host, from a temporary folder, and says what it has.
bool checkInstrument(const std::string& csd) {
	headless::initApp();
	tools::Instrument instrument;
	std::string error;
	bool loaded = tools::openInstrument(csd, &instrument, &error);
	if (!loaded)
		std::cerr << "\nostrelrack bundle: the instrument does not load: " << error << "\n";
	else {
		std::cout << std::endl;
		rack::engine::Module* module = instrument.model->createModule();
		std::cout.flush();
		OstrelModuleState state{};
		if (instrument.moduleState && instrument.moduleState(module, &state) && state.csoundResult != 0)
			std::cerr << "ostrelrack bundle: warning: " << csd << " does not compile; the module will stay silent "
			          << "(ostrelrack inspect --compile " << csd << " says why)\n";
		std::cerr << "checked " << csd << ": " << module->inputs.size() << " CV inputs, " << module->outputs.size()
		          << " CV outputs, " << module->lights.size() << " lights\n";
		delete module;
	}
	tools::closeInstrument(&instrument);
	headless::destroyApp();
	return loaded;
}

// Puts the laid-out folder in the place of the one at folder with two renames, moving the old one aside into the
// staging folder first, where it is removed with it; when the second rename fails, the old one goes back.
bool swapIntoPlace(const std::string& laidOut, const std::string& folder, const std::string& aside, std::string* error) {
	if (std::rename(folder.c_str(), aside.c_str()) != 0) {
		*error = "cannot move " + folder + " aside to put the new folder in its place: " + std::strerror(errno);
		return false;
	}
	if (std::rename(laidOut.c_str(), folder.c_str()) != 0) {
		*error = "cannot move the new folder into place as " + folder + ": " + std::strerror(errno);
		if (std::rename(aside.c_str(), folder.c_str()) != 0)
			*error += "; the earlier folder is left at " + aside + ": " + std::strerror(errno);
		return false;
	}
	return true;
}

// The signal that asked bundle to stop, 0 while none has. Its handler only records it: the layout asks between
// files, stops, removes its staging folder, and then the process ends by the signal as it would have at once.
volatile std::sig_atomic_t stopSignal = 0;

void recordStopSignal(int signal) {
	stopSignal = signal;
}

// The signals that ask a program to stop: Ctrl-C's, kill's and a closed terminal's, and their names.
const int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
const char* const STOP_SIGNAL_NAMES[] = {"SIGINT", "SIGTERM", "SIGHUP"};

std::string stopSignalName(int signal) {
	for (size_t i = 0; i < std::size(STOP_SIGNALS); i++)
		if (STOP_SIGNALS[i] == signal)
			return STOP_SIGNAL_NAMES[i];
	return "signal " + std::to_string(signal);
}

// Records the stop signals while it lives, but one the process was started ignoring, which stays ignored; puts back
// what was there when it goes.
class StopSignals {
public:
	StopSignals() {
		struct sigaction action = {};
		action.sa_handler = recordStopSignal;
		sigemptyset(&action.sa_mask);
		// A read or write that a signal interrupts goes on: the copy stops between files, never inside one.
		action.sa_flags = SA_RESTART;
		for (size_t i = 0; i < std::size(STOP_SIGNALS); i++) {
			sigaction(STOP_SIGNALS[i], nullptr, &previous[i]);
			if (previous[i].sa_handler != SIG_IGN)
				sigaction(STOP_SIGNALS[i], &action, nullptr);
		}
		// The bundle tests' hook: a pause before each file, so that a signal surely comes while the copy is under
		// way. The real folders have no time between their files to hit.
		const char* pause = std::getenv("OSTREL_TEST_BUNDLE_PAUSE_MS");
		pauseMs = pause ? std::atoi(pause) : 0;
	}
	~StopSignals() {
		for (size_t i = 0; i < std::size(STOP_SIGNALS); i++)
			sigaction(STOP_SIGNALS[i], &previous[i], nullptr);
	}
	StopSignals(const StopSignals&) = delete;
	StopSignals& operator=(const StopSignals&) = delete;

	/** Whether the layout may go on: false once a stop signal came. */
	bool carryOn() const {
		if (pauseMs > 0)
			std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
		return stopSignal == 0;
	}

	/** Once nothing of the layout is left: ends the process by the stop signal that came, if one did. */
	void endIfStopped() {
		if (!stopSignal)
			return;
		const int signal = stopSignal;
		for (size_t i = 0; i < std::size(STOP_SIGNALS); i++)
			sigaction(STOP_SIGNALS[i], &previous[i], nullptr);
		std::signal(signal, SIG_DFL);
		std::raise(signal);
	}

private:
	struct sigaction previous[std::size(STOP_SIGNALS)];
	int pauseMs = 0;
};

// The copies that complete the laid-out folder: the SDK build's licence files, and the files the .csd reads, each at
// its path from the .csd's folder. "" with them added to *copies, else why one cannot go where it belongs.
std::string completingCopies(const BundleArguments& a, const std::vector<tools::CarriedFile>& carried,
                             const std::string& laidOut, std::vector<std::pair<std::string, std::string>>* copies) {
	std::error_code ec;
	for (const fs::directory_entry& entry : fs::directory_iterator(a.from, ec)) {
		const std::string file = entry.path().filename().string();
		if (file.compare(0, 7, "LICENSE") == 0 && entry.is_regular_file(ec))
			copies->emplace_back(entry.path().string(), laidOut + "/" + file);
	}
	for (const tools::CarriedFile& file : carried) {
		const std::string to = laidOut + "/" + file.relative;
		std::string what;
		const bool taken = std::any_of(copies->begin(), copies->end(), [&](const auto& c) { return c.second == to; });
		if (taken || standsAt(to, &what))
			return a.csd + " reads " + file.relative + ", which would stand where the plug-in folder keeps its own " +
			       file.relative + "; rename it (and what names it)";
		copies->emplace_back(file.source, to);
	}
	return "";
}

// Lays out the folder inside a staging folder of its own in dest, then moves it to dest/name in one step that never
// replaces anything, or, with --replace and a folder already there, swaps it in. A failure removes the staging folder
// only: nothing else in dest is ever touched, and a folder that was to be replaced stays as it was. A stop signal
// during the layout removes the staging folder too, and then ends the process by it.
bool layOutFromSdkBuild(const BundleArguments& a, const std::vector<tools::CarriedFile>& carried, std::string* error) {
	// Before the staging folder stands, so that no signal finds it without the handler.
	StopSignals stop;
	std::string pattern = a.dest + "/.ostrelrack-bundle-XXXXXX";
	std::vector<char> buffer(pattern.begin(), pattern.end());
	buffer.push_back('\0');
	if (!mkdtemp(buffer.data())) {
		*error = "cannot make a folder in " + a.dest + ": " + std::strerror(errno);
		return false;
	}
	const std::string staging = buffer.data();
	const std::string laidOut = staging + "/" + a.name;
	const auto carryOn = [&stop] { return stop.carryOn(); };
	// The layout takes plugin.so, res/ and plugin.json from the plug-in folder the tools are pointed at.
	const char* previous = std::getenv("OSTREL_PLUGIN_DIR");
	const std::string kept = previous ? previous : "";
	setenv("OSTREL_PLUGIN_DIR", a.from.c_str(), 1);
	bool ok = tools::layOutPluginFolder(a.csd, a.name, laidOut, error, carryOn);
	previous ? setenv("OSTREL_PLUGIN_DIR", kept.c_str(), 1) : unsetenv("OSTREL_PLUGIN_DIR");
	std::vector<std::pair<std::string, std::string>> copies;
	if (ok) {
		*error = completingCopies(a, carried, laidOut, &copies);
		ok = error->empty() && tools::copyFiles(copies, carryOn, error);
	}
	if (ok && !carryOn()) {
		*error = "stopped before moving the folder into place";
		ok = false;
	}
	const std::string folder = a.dest + "/" + a.name;
	std::string standing;
	if (ok && a.replace && standsAt(folder, &standing))
		ok = swapIntoPlace(laidOut, folder, staging + "/.replaced", error);
	else if (ok && renameat2(AT_FDCWD, laidOut.c_str(), AT_FDCWD, folder.c_str(), RENAME_NOREPLACE) != 0) {
		*error = "cannot move the folder into place as " + folder + ": " + std::strerror(errno);
		ok = false;
	}
	// The earlier folder too, when it was moved aside, unless it could not go back (the error then names it).
	std::error_code ec;
	if (ok || !fs::exists(staging + "/.replaced", ec))
		fs::remove_all(staging, ec);
	if (stopSignal && !ok)
		std::cerr << "ostrelrack bundle: stopped by " << stopSignalName(stopSignal) << " while laying out " << folder
		          << "; nothing of it is left in " << a.dest << "\n";
	stop.endIfStopped();
	return ok;
}

} // namespace

int bundleCommand(const std::vector<std::string>& args) {
	BundleArguments a;
	if (int status = readArguments(args, &a))
		return status < 0 ? 0 : status;
	std::error_code ec;
	if (!fs::is_directory(a.dest, ec)) {
		std::cerr << "ostrelrack bundle: no folder " << a.dest << "; give an existing folder as --dest (Rack makes its "
		          << "plug-in folder the first time it runs)\n";
		return 1;
	}
	const std::string folder = a.dest + "/" + a.name;
	std::string standing;
	const bool replacing = standsAt(folder, &standing);
	if (replacing && !a.replace) {
		std::cerr << "ostrelrack bundle: " << folder << " already exists" << standing
		          << "; remove it, choose another --name or --dest, or update it with --replace\n";
		return 1;
	}
	std::string problem = replacing ? replaceProblem(folder, a.name) : "";
	if (!problem.empty()) {
		std::cerr << "ostrelrack bundle: " << problem << "\n";
		return 1;
	}
	std::string remedy;
	problem = sdkBuildProblem(a.from, &remedy);
	if (!problem.empty()) {
		std::cerr << "ostrelrack bundle: " << problem << ".\n" << remedy << "\n";
		return 1;
	}
	if (!fs::is_regular_file(a.csd, ec)) {
		std::cerr << "ostrelrack bundle: cannot read " << a.csd << ": no such file\n";
		return 1;
	}
	// The bundled module compiles NAME.csd inside the folder, so what the file reads must be there beside it.
	std::vector<tools::CarriedFile> carried;
	problem = tools::findCarriedFiles(a.csd, &carried);
	if (!problem.empty()) {
		std::cerr << "ostrelrack bundle: " << problem << "\n";
		return 1;
	}
	if (!checkInstrument(a.csd))
		return 1;
	std::string error;
	if (!layOutFromSdkBuild(a, carried, &error)) {
		std::cerr << "ostrelrack bundle: " << error << "\n";
		return 1;
	}
	std::cerr << "bundled " << a.csd << " as " << folder << (replacing ? ", in place of the earlier folder" : "")
	          << " (slug and model \"" << a.name << "\"), with the plugin.so of the SDK build in " << a.from;
	if (!carried.empty())
		std::cerr << ", and " << carried.size() << (carried.size() == 1 ? " file" : " files") << " that " << a.csd << " reads";
	std::cerr << "\n";
	for (const tools::CarriedFile& file : carried)
		std::cerr << "  " << file.relative << "\n";
	return 0;
}
