// ostrelrack bundle: turns one .csd into an installable plug-in folder.
#include "ToolHost.hpp"
#include "commands.hpp"
#include <headless/HostApp.hpp>

#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace {

const char* BUNDLE_USAGE = "usage: ostrelrack bundle FILE.csd --name NAME --dest DIR\n"
                           "  lays out DIR/NAME: plugin.so, plugin.json (slug NAME), res/ and NAME.csd\n";

} // namespace

int bundleCommand(const std::vector<std::string>& args) {
	std::string csd, name, dest;
	for (size_t i = 0; i < args.size(); i++) {
		const std::string& arg = args[i];
		if (arg == "--help" || arg == "-h") {
			std::cout << BUNDLE_USAGE;
			return 0;
		}
		if ((arg == "--name" || arg == "--dest") && i + 1 < args.size()) {
			(arg == "--name" ? name : dest) = args[++i];
		}
		else if (!arg.empty() && arg[0] == '-') {
			std::cerr << "ostrelrack bundle: unknown option or missing value: " << arg << "\n" << BUNDLE_USAGE;
			return 2;
		}
		else if (csd.empty()) {
			csd = arg;
		}
		else {
			std::cerr << "ostrelrack bundle: more than one file given\n" << BUNDLE_USAGE;
			return 2;
		}
	}
	if (csd.empty() || name.empty() || dest.empty()) {
		std::cerr << "ostrelrack bundle: FILE.csd, --name and --dest are all needed\n" << BUNDLE_USAGE;
		return 2;
	}
	if (!rack::plugin::isSlugValid(name)) {
		std::cerr << "ostrelrack bundle: \"" << name << "\" cannot be a slug: use only A-Z, a-z, 0-9, '-' and '_'\n";
		return 2;
	}
	std::string folder = dest + "/" + name;
	std::error_code ec;
	if (fs::exists(folder, ec)) {
		std::cerr << "ostrelrack bundle: " << folder << " already exists; remove it or choose another --dest\n";
		return 1;
	}
	std::string error;
	if (!tools::layOutPluginFolder(csd, name, folder, &error)) {
		std::cerr << "ostrelrack bundle: " << error << "\n";
		fs::remove_all(folder, ec);
		return 1;
	}

	// Load what was laid out, as the host will, so a broken folder is caught here.
	headless::initApp();
	tools::Instrument instrument;
	int status = 0;
	if (!tools::openInstrument(folder, &instrument, &error)) {
		std::cerr << "\nostrelrack bundle: the folder does not load: " << error << "\n";
		status = 1;
	}
	else {
		std::cout << std::endl;
		rack::engine::Module* module = instrument.model->createModule();
		std::cout.flush();
		OstrelModuleState state{};
		if (instrument.moduleState && instrument.moduleState(module, &state) && state.csoundResult != 0) {
			std::cerr << "ostrelrack bundle: warning: " << csd << " does not compile; the module will stay silent\n";
		}
		std::cerr << "bundled " << csd << " as " << folder << " (model \"" << instrument.model->slug << "\": "
		          << module->inputs.size() << " CV inputs, " << module->outputs.size() << " CV outputs, "
		          << module->lights.size() << " lights)\n";
		delete module;
	}
	tools::closeInstrument(&instrument);
	headless::destroyApp();
	return status;
}
