// What the module says: its own lines (to standard output and the host's log),
// and Csound's messages, whose errors each instance keeps for the status line.
#pragma once
#include "../plugin.hpp"

#include <atomic>
#include <cstdarg>
#include <string>
#include <csound/csound.h>

/** The error text one Csound instance reported, kept in a fixed buffer so that the message callback, which
may run on the engine thread, never allocates. Filled by Csound's threads; read once the text is wanted. */
struct OstrelMessages {
	char text[1024];
	std::atomic<size_t> length{0};
	/** Adds the part of an error message that still fits. */
	void append(const char* part, size_t partLength);
	/** The first error in a short form, such as "line 12: syntax error, unexpected …"; "" when there was none. */
	std::string firstError() const;
};

/** One diagnostic line of the module, on standard output and in the host's log. Never on the engine thread. */
void reportLine(rack::logger::Level level, const std::string& line);
/** reportLine() at the warning level. */
void warnLine(const std::string& line);
/** A number as the module's messages write it ("%g"). */
std::string formatNumber(double v);

/** Csound's message sink while compiling: messages go where Csound's own sink puts them (standard error,
unless a message asks for standard output), and errors are kept in the OstrelMessages that is the instance's
host data. Any thread Csound runs on. */
void CompileMessageCallback(CSOUND* instance, int attributes, const char* format, va_list arguments);
/** Csound's message sink once the module is set up: the message, formatted, on standard output, its errors kept
as while compiling. Any thread Csound runs on, the engine's included; allocates nothing. */
void MessageCallback(CSOUND* instance, int attributes, const char* format, va_list arguments);
