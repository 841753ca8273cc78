#include "StressSupport.hpp"
#include "PluginUnderTest.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace stress {

Figures figures;

void fail(const std::string& what) {
	figures.failedChecks++;
	if (figures.failures.size() < 100)
		figures.failures.push_back(what);
}

bool check(bool condition, const std::string& what) {
	if (!condition)
		fail(what);
	return condition;
}

namespace {
std::string captureScratch;
std::string captureLog;
bool capturing = false;
// The standard error the run started with, for messages that must reach the
// terminal even while a case's output is captured.
int realStderr = 2;
int realStdout = 1;

void flushEverything() {
	std::cout.flush();
	std::cerr.flush();
	std::fflush(stdout);
	std::fflush(stderr);
}
} // namespace

void initCapture(const std::string& scratchPath, const std::string& logPath) {
	captureScratch = scratchPath;
	captureLog = logPath;
	writeFile(captureLog, "");
	realStderr = dup(2);
	realStdout = dup(1);
	// Whatever the modules print outside a captured case goes to the log too.
	flushEverything();
	int fd = open(captureLog.c_str(), O_WRONLY | O_APPEND);
	if (fd >= 0) {
		dup2(fd, 1);
		close(fd);
	}
}

int terminalStdout() {
	return realStdout;
}

int terminalStderr() {
	return realStderr;
}

Capture::Capture() {
	if (capturing)
		std::abort();
	capturing = true;
	flushEverything();
	int fd = open(captureScratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (fd < 0) {
		std::perror(captureScratch.c_str());
		std::abort();
	}
	savedOut = dup(1);
	savedErr = dup(2);
	dup2(fd, 1);
	dup2(fd, 2);
	close(fd);
}

Capture::~Capture() {
	if (!finished)
		finish();
}

std::string Capture::finish() {
	finished = true;
	flushEverything();
	dup2(savedOut, 1);
	dup2(savedErr, 2);
	close(savedOut);
	close(savedErr);
	capturing = false;
	std::string text = readFile(captureScratch);
	std::ofstream log(captureLog, std::ios::binary | std::ios::app);
	log << text;
	return text;
}

Watchdog::Watchdog() : thread(&Watchdog::run, this) {}

Watchdog::~Watchdog() {
	{
		std::lock_guard<std::mutex> lock(mutex);
		stopping = true;
	}
	changed.notify_all();
	thread.join();
}

void Watchdog::enter(const std::string& phase, double seconds) {
	{
		std::lock_guard<std::mutex> lock(mutex);
		currentPhase = phase;
		limit = seconds;
		deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
		                                                  std::chrono::duration<double>(seconds));
	}
	changed.notify_all();
}

void Watchdog::run() {
	std::unique_lock<std::mutex> lock(mutex);
	while (!stopping) {
		if (currentPhase.empty()) {
			changed.wait(lock);
			continue;
		}
		if (changed.wait_until(lock, deadline) == std::cv_status::timeout && !stopping &&
		    std::chrono::steady_clock::now() >= deadline) {
			std::string message = "stress: phase \"" + currentPhase + "\" did not finish within " +
			                      std::to_string((int) limit) + " s: it hangs\n";
			ssize_t written = write(terminalStderr(), message.c_str(), message.size());
			(void) written;
			std::abort();
		}
	}
}

Folder::Folder() {
	rack::plugin::Plugin* plugin = ostreltest::pluginUnderTest();
	dir = ostreltest::makeTempDir("stress") + "/OstrelRack";
	restoreRes();
	csdPath = dir + "/OstrelRack.csd";
	plugin->path = dir;
	plugin->slug = "OstrelRack";
}

void Folder::useCsd(const std::string& text) {
	std::error_code ec;
	if (fs::is_directory(csdPath))
		fs::remove_all(csdPath, ec);
	writeFile(csdPath, text);
}

void Folder::removeCsd() {
	std::error_code ec;
	fs::remove_all(csdPath, ec);
}

void Folder::makeCsdAFolder() {
	removeCsd();
	fs::create_directories(csdPath);
}

void Folder::restoreRes() {
	ostreltest::copyTree(ostreltest::builtPluginDir() + "/res", dir + "/res");
}

double secondsSince(std::chrono::steady_clock::time_point start) {
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace stress
