// What the module says: its own lines (to standard output and the host's log),
// and Csound's messages, whose errors each instance keeps for the status line.
#pragma once
#include "../plugin.hpp"

#include <atomic>
#include <cstdarg>
#include <string>
#include <csound/csound.h>

/** The error text one Csound instance reported, kept in fixed buffers so that the message callback, which
may run on the engine thread, never allocates. Written by the thread Csound reports on (one at a time for an
instance: its compile, then its steps); read once the text is wanted. */
struct OstrelMessages {
	/** Csound's error messages, and the few plain messages that follow one (where Csound gives an error's line
	and detail); a token longer than a few words is cut short, so that the line number still fits. */
	char text[2048];
	std::atomic<size_t> length{0};
	/** The first error in a note, an init error or a performance error: Csound's "INIT ERROR in instr ..." or
	"PERF ERROR in instr ..." message and the one that says what failed. */
	char noteError[256];
	std::atomic<size_t> noteErrorLength{0};
	/** How many init errors Csound reported (a note whose init pass failed does not play), and how many
	performance errors (each aborts its note). */
	std::atomic<int> initErrors{0};
	std::atomic<int> perfErrors{0};
	/** The writer's own state: plain messages still kept after the latest error, and parts of the first
	error in a note still to come. */
	int detailBudget = 0;
	int noteErrorParts = 0;

	/** Init and performance errors together; the engine thread looks at them after every block. Any thread. */
	int noteErrors() const { return initErrors.load(std::memory_order_relaxed) + perfErrors.load(std::memory_order_relaxed); }
	/** Keeps one formatted message of the given attributes. Called by the message sinks; allocates nothing. */
	void keep(int attributes, char* part, size_t partLength);
	/** The first error in a short form, such as "line 12: syntax error, unexpected …" or "line 28: Unable to find
	opcode entry for 'vco2' with matching argument types: Found: a vco2 ckk"; "" when there was none. */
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
/** Csound's message sink once the module is set up: the message, formatted into the plug-in's message queue for
standard output, its errors kept as while compiling. Any thread Csound runs on, the engine's included; allocates
nothing, takes no lock and writes to no stream. */
void MessageCallback(CSOUND* instance, int attributes, const char* format, va_list arguments);
/** Writes out the messages queued so far, as far as the streams take them at once (offline all of them, waiting
for the streams); the message writer writes the rest. Not on the engine thread. */
void ostrelFlushMessages();
