// Shared set-up for the test programs: the stand-in host, fixture paths and
// throw-away plug-in folders.
#pragma once
#include <rack.hpp>
#include <string>

namespace ostreltest {

/** Creates APP once per process (engine at 44100 Hz, a window drawing nowhere). */
void ensureApp();

/** A file under tests/fixtures. */
std::string fixture(const std::string& relativePath);
/** The plug-in folder the build lays out. */
std::string builtPluginDir();
/** The ostrelrack tool the build makes. */
std::string toolPath();

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
/** The text with each line feed replaced by lineEnd. */
std::string withLineEnd(const std::string& text, const std::string& lineEnd);
/** A new empty folder under the system's temporary folder; removed when the process ends. */
std::string makeTempDir(const std::string& stem);
/** Copies a folder tree (files and folders only). */
void copyTree(const std::string& from, const std::string& to);

/** Runs a shell command, returning its exit status and what it printed on stdout (and stderr into *err if given). */
int runCommand(const std::string& command, std::string* out, std::string* err = nullptr);

/** The text as one word of the shell, whatever it holds. */
std::string shellQuoted(const std::string& text);

/** How a run of the ostrelrack tool ended and what it printed. */
struct ToolRun {
	int status;
	std::string out;
	std::string err;
};
/** Runs the ostrelrack tool with the arguments (shell words already quoted), standard input empty. */
ToolRun runTool(const std::string& arguments);

} // namespace ostreltest
