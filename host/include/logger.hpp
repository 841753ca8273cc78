// Log lines with a level, the source position and the time since start, as the
// real SDK's logger writes them to log.txt. The stand-in writes them to
// standard error.
#pragma once

/** DEBUG, INFO, WARN and FATAL take a printf format and its arguments and add one line to the log:
`[seconds level file:line] text`. Callable from any thread; lines never interleave. */
#define DEBUG(format, ...) rack::logger::log(rack::logger::DEBUG_LEVEL, __FILE__, __LINE__, format, ##__VA_ARGS__)
#define INFO(format, ...) rack::logger::log(rack::logger::INFO_LEVEL, __FILE__, __LINE__, format, ##__VA_ARGS__)
#define WARN(format, ...) rack::logger::log(rack::logger::WARN_LEVEL, __FILE__, __LINE__, format, ##__VA_ARGS__)
#define FATAL(format, ...) rack::logger::log(rack::logger::FATAL_LEVEL, __FILE__, __LINE__, format, ##__VA_ARGS__)

namespace rack {
namespace logger {

enum Level {
	DEBUG_LEVEL,
	INFO_LEVEL,
	WARN_LEVEL,
	FATAL_LEVEL
};

/** Starts the clock the lines' times count from; lines logged before init() count from the first line. */
void init();
/** Flushes the log; lines logged afterwards are still written. */
void destroy();
/** Use the macros above, which fill in the file and line. Thread-safe; allocates nothing of its own. */
void log(Level level, const char* filename, int line, const char* format, ...) __attribute__((format(printf, 4, 5)));

} // namespace logger
} // namespace rack

namespace headless {
/** The stand-in's own: lines below `level` are left out of the log (all are written by default). */
void setLowestLoggedLevel(rack::logger::Level level);
} // namespace headless
