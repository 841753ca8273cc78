// ostrelrack bundle: turns one .csd into a plug-in folder the user's Rack loads.
// The folder's plugin.so comes from a build against the Rack SDK (the folder
// `make dist` leaves); the tools' own build is made for the stand-in host and
// never goes into a folder a user installs.
#include "ToolHost.hpp"
#include "commands.hpp"
#include <headless/HostApp.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace {

const char* BUNDLE_USAGE =
	"usage: ostrelrack bundle FILE.csd --name NAME --dest DIR [--from SDK_BUILD]\n"
	"  lays out DIR/NAME for Rack: plugin.so and res/ from a plug-in folder built against the\n"
	"  Rack SDK, plugin.json with slug NAME, and FILE.csd as NAME.csd. The instrument is first\n"
	"  added once through the stand-in host, as `load` does, to check it.\n"
	"  --from    the SDK build's folder: what `make RACK_DIR=<path to Rack-SDK> dist` leaves in\n"
	"            dist/OstrelRack (default: the checkout's dist/OstrelRack)\n"
	"  --dest    a folder that exists, such as your Rack's plug-in folder (plugins-v1 in Rack's\n"
	"            user folder); DIR/NAME must not exist yet\n";

// The marker the build puts into the tools' own plug-in folder.
const char* STAND_IN_MARKER = "STAND-IN.txt";

struct BundleArguments {
	std::string csd, name, dest, from;
};

// 0 with the arguments read; else the exit status, with the message printed.
int readArguments(const std::vector<std::string>& args, BundleArguments* a) {
	for (size_t i = 0; i < args.size(); i++) {
		const std::string& arg = args[i];
		if (arg == "--help" || arg == "-h") {
			std::cout << BUNDLE_USAGE;
			return -1;
		}
		if ((arg == "--name" || arg == "--dest" || arg == "--from") && i + 1 < args.size())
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

// "" when dir holds a plug-in folder built against the SDK, else what is wrong with it.
std::string sdkBuildProblem(const std::string& dir) {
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
	return "";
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

// Lays out the folder inside a staging folder of its own in dest, then moves it to dest/name in one step that never
// replaces anything. A failure removes the staging folder only: nothing else in dest is ever touched.
bool layOutFromSdkBuild(const BundleArguments& a, std::string* error) {
	std::string pattern = a.dest + "/.ostrelrack-bundle-XXXXXX";
	std::vector<char> buffer(pattern.begin(), pattern.end());
	buffer.push_back('\0');
	if (!mkdtemp(buffer.data())) {
		*error = "cannot make a folder in " + a.dest + ": " + std::strerror(errno);
		return false;
	}
	const std::string staging = buffer.data();
	const std::string laidOut = staging + "/" + a.name;
	// The layout takes plugin.so, res/ and plugin.json from the plug-in folder the tools are pointed at.
	const char* previous = std::getenv("OSTREL_PLUGIN_DIR");
	const std::string kept = previous ? previous : "";
	setenv("OSTREL_PLUGIN_DIR", a.from.c_str(), 1);
	bool ok = tools::layOutPluginFolder(a.csd, a.name, laidOut, error);
	previous ? setenv("OSTREL_PLUGIN_DIR", kept.c_str(), 1) : unsetenv("OSTREL_PLUGIN_DIR");
	std::error_code ec;
	for (const fs::directory_entry& entry : fs::directory_iterator(a.from, ec)) {
		const std::string file = entry.path().filename().string();
		if (ok && file.compare(0, 7, "LICENSE") == 0 && entry.is_regular_file(ec))
			fs::copy_file(entry.path(), laidOut + "/" + file, ec);
	}
	if (ok && renameat2(AT_FDCWD, laidOut.c_str(), AT_FDCWD, (a.dest + "/" + a.name).c_str(), RENAME_NOREPLACE) != 0) {
		*error = "cannot move the folder into place as " + a.dest + "/" + a.name + ": " + std::strerror(errno);
		ok = false;
	}
	fs::remove_all(staging, ec);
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
	if (standsAt(folder, &standing)) {
		std::cerr << "ostrelrack bundle: " << folder << " already exists" << standing
		          << "; remove it or choose another --name or --dest\n";
		return 1;
	}
	std::string problem = sdkBuildProblem(a.from);
	if (!problem.empty()) {
		std::cerr << "ostrelrack bundle: " << problem << ".\nBuild the plug-in against the Rack SDK with `make "
		          << "RACK_DIR=<path to Rack-SDK> dist` in the checkout (it leaves dist/OstrelRack), or name such a "
		          << "folder with --from\n";
		return 1;
	}
	if (!fs::is_regular_file(a.csd, ec)) {
		std::cerr << "ostrelrack bundle: cannot read " << a.csd << ": no such file\n";
		return 1;
	}
	if (!checkInstrument(a.csd))
		return 1;
	std::string error;
	if (!layOutFromSdkBuild(a, &error)) {
		std::cerr << "ostrelrack bundle: " << error << "\n";
		return 1;
	}
	std::cerr << "bundled " << a.csd << " as " << folder << " (slug and model \"" << a.name << "\"), with the plugin.so "
	          << "of the SDK build in " << a.from << "\n";
	return 0;
}
