// ostrelrack: command-line companion of the plug-in, one program with
// subcommands. Each subcommand lives in its own file and is listed once in the
// table below.
#include "commands.hpp"

#include <logger.hpp>

#include <cstdio>
#include <cstring>

namespace {

// One row per command: run receives the arguments after the command's name and returns the
// process's exit status.
struct Subcommand {
	const char* name;
	int (*run)(const std::vector<std::string>& args);
	const char* usage;
	const char* summary;
};

const Subcommand subcommands[] = {
	{"inspect", inspectCommand, "inspect [--strict] [--json] [--compile] FILE.csd",
	 "list the controls of a file's interface section, with warnings; compile it too"},
	{"load", loadCommand, "load PLUGIN_DIR|FILE.csd [--verbose]",
	 "add the module and its panel through the stand-in host, then remove them"},
	{"run", runCommand, "run PLUGIN_DIR|FILE.csd [OPTIONS]",
	 "play the module headlessly and write its outputs"},
	{"render", renderCommand, "render PLUGIN_DIR|FILE.csd [OPTIONS]",
	 "draw the panel, after the module has run, into a PNG"},
	{"bundle", bundleCommand, "bundle FILE.csd --name NAME --dest DIR",
	 "lay out a plug-in folder for Rack, from the SDK build, for one instrument"},
};

void printUsage(FILE* out) {
	std::fprintf(out, "usage: ostrelrack COMMAND [ARGUMENTS]\n\ncommands:\n");
	// The width of 40 pads but never cuts: the 48-character usage of inspect just pushes its
	// summary further right.
	for (const Subcommand& command : subcommands)
		std::fprintf(out, "  %-40s %s\n", command.usage, command.summary);
	std::fprintf(out, "\n'ostrelrack COMMAND --help' describes one command.\n");
}

} // namespace

int main(int argc, char** argv) {
	if (argc < 2) {
		printUsage(stderr);
		return 2;
	}
	if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
		printUsage(stdout);
		return 0;
	}
	// What the module prints goes to standard output, and its information
	// lines to the host's log as well: a tool's standard error keeps the
	// warnings and errors, and does not repeat the rest.
	headless::setLowestLoggedLevel(rack::logger::WARN_LEVEL);
	for (const Subcommand& command : subcommands) {
		if (!std::strcmp(argv[1], command.name))
			return command.run(std::vector<std::string>(argv + 2, argv + argc));
	}
	std::fprintf(stderr, "ostrelrack: unknown command \"%s\"\n\n", argv[1]);
	printUsage(stderr);
	return 2;
}
