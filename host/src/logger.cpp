#include <logger.hpp>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace rack {
namespace logger {

namespace {

std::mutex logMutex;
bool started = false;
Level lowestWritten = DEBUG_LEVEL;
std::chrono::steady_clock::time_point startTime;

// Indexed by the level's number, so the order must follow the Level enum.
const char* const LEVEL_NAMES[] = {"debug", "info", "warn", "fatal"};

// Called with logMutex held.
void startClockOnce() {
	if (!started) {
		startTime = std::chrono::steady_clock::now();
		started = true;
	}
}

} // namespace

void init() {
	std::lock_guard<std::mutex> lock(logMutex);
	// Makes a repeated init restart the clock at zero.
	started = false;
	startClockOnce();
}

void destroy() {
	std::lock_guard<std::mutex> lock(logMutex);
	std::fflush(stderr);
}

void log(Level level, const char* filename, int line, const char* format, ...) {
	std::lock_guard<std::mutex> lock(logMutex);
	if (level < lowestWritten)
		return;
	startClockOnce();
	double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
	int levelIndex = (level >= DEBUG_LEVEL && level <= FATAL_LEVEL) ? (int) level : (int) INFO_LEVEL;
	std::fprintf(stderr, "[%.03f %s %s:%d] ", seconds, LEVEL_NAMES[levelIndex], filename ? filename : "", line);
	va_list arguments;
	va_start(arguments, format);
	if (format)
		std::vfprintf(stderr, format, arguments);
	va_end(arguments);
	std::fputc('\n', stderr);
	std::fflush(stderr);
}

} // namespace logger
} // namespace rack

namespace headless {

void setLowestLoggedLevel(rack::logger::Level level) {
	std::lock_guard<std::mutex> lock(rack::logger::logMutex);
	rack::logger::lowestWritten = level;
}

} // namespace headless
