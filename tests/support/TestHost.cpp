#include "TestHost.hpp"
#include <headless/HostApp.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ostreltest {

void ensureApp() {
	if (APP)
		return;
	headless::initApp(44100.f);
	// What the module keeps in the user folder (the orchestras trusted here)
	// goes to a folder of the test program's own, not to where it runs.
	if (!std::getenv("OSTREL_HOST_USER_DIR"))
		setenv("OSTREL_HOST_USER_DIR", makeTempDir("user").c_str(), 1);
}

std::string fixture(const std::string& relativePath) {
	return std::string(OSTREL_TEST_FIXTURES) + "/" + relativePath;
}

std::string builtPluginDir() {
	return OSTREL_PLUGIN_DIR;
}

std::string toolPath() {
	return OSTREL_TOOL;
}

std::string readFile(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
	std::ofstream out(path, std::ios::binary);
	out << text;
}

std::string withLineEnd(const std::string& text, const std::string& lineEnd) {
	std::string out;
	for (char c : text)
		out += c == '\n' ? lineEnd : std::string(1, c);
	return out;
}

namespace {
struct TempDirs {
	std::vector<std::string> dirs;
	~TempDirs() {
		// The error_code form keeps remove_all from throwing on a file system error, which inside
		// a destructor would end the process.
		std::error_code ec;
		for (const std::string& d : dirs)
			fs::remove_all(d, ec);
	}
};
TempDirs tempDirs;
} // namespace

std::string makeTempDir(const std::string& stem) {
	std::string pattern = (fs::temp_directory_path() / ("ostrel-" + stem + "-XXXXXX")).string();
	std::vector<char> buf(pattern.begin(), pattern.end());
	// mkdtemp overwrites the six X characters in place, so it needs a writable buffer ending in a
	// null.
	buf.push_back('\0');
	if (!mkdtemp(buf.data()))
		throw std::runtime_error("cannot make a temporary folder from " + pattern);
	tempDirs.dirs.push_back(buf.data());
	return buf.data();
}

void copyTree(const std::string& from, const std::string& to) {
	fs::create_directories(to);
	fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

int runCommand(const std::string& command, std::string* out, std::string* err) {
	std::string errFile;
	std::string full = command;
	if (err) {
		errFile = makeTempDir("stderr") + "/err.txt";
		full += " 2>" + errFile;
	}
	FILE* pipe = popen(full.c_str(), "r");
	if (!pipe)
		return -1;
	std::string text;
	char buf[4096];
	size_t n;
	// The pipe is drained before pclose, since a command that prints more than the pipe holds
	// would otherwise be cut short.
	while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0)
		text.append(buf, n);
	int status = pclose(pipe);
	if (out)
		*out = text;
	if (err)
		*err = readFile(errFile);
	// A command ended by a signal has no exit status and gives -1, the same value as a pipe that
	// could not be opened.
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string shellQuoted(const std::string& text) {
	std::string q = "'";
	for (char c : text)
		q += c == '\'' ? std::string("'\\''") : std::string(1, c);
	return q + "'";
}

ToolRun runTool(const std::string& arguments) {
	ToolRun run;
	run.status = runCommand(shellQuoted(toolPath()) + " " + arguments + " </dev/null", &run.out, &run.err);
	return run;
}

} // namespace ostreltest
