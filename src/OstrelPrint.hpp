// What the plug-in prints goes to standard output, where the tools, the tests
// and a terminal read it, and to the host's log, where a user who started the
// host from a menu finds it. Header only: the interface reader, which the
// tools and the fuzz harnesses build without the module, prints through it;
// they define OSTREL_PRINT_WITHOUT_LOG, since they are no host with a log.
#pragma once
#include <rack.hpp>

#include <iostream>
#include <string>

/** What ostrelWriteOut() hands the text to: NULL writes it at once; the module sets its message queue here
(Messages.cpp), so that a thread of the host's never waits for a slow output. */
inline void (*&ostrelWriteOutSink())(const std::string&) {
	static void (*sink)(const std::string&) = nullptr;
	return sink;
}

/** Writes text to standard output as it is, and flushes it (through ostrelWriteOutSink() where one is set). */
inline void ostrelWriteOut(const std::string& text) {
	if (ostrelWriteOutSink())
		ostrelWriteOutSink()(text);
	else
		std::cout << text << std::flush;
}

/** Adds each line of text that holds anything to the host's log, at the warning level or, below it, the
information level. */
inline void ostrelLogLines(rack::logger::Level level, const std::string& text) {
#ifndef OSTREL_PRINT_WITHOUT_LOG
	for (size_t start = 0; start < text.size();) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		if (end > start) {
			const std::string line = text.substr(start, end - start);
			if (level >= rack::logger::WARN_LEVEL)
				WARN("%s", line.c_str());
			else
				INFO("%s", line.c_str());
		}
		start = end + 1;
	}
#else
	(void) level;
	(void) text;
#endif
}

/** Prints text (its line ends included) on standard output and in the host's log. Not on the engine thread. */
inline void ostrelPrint(const std::string& text, rack::logger::Level level = rack::logger::INFO_LEVEL) {
	ostrelWriteOut(text);
	ostrelLogLines(level, text);
}

/** Whether the panel's notes on its own making reach standard output: yes, but for the command-line tools, which turn
them off (ostrelrackShowPanelNotes) unless asked to be verbose. Read and written on the interface thread. */
inline bool& ostrelPanelNotesShown() {
	static bool shown = true;
	return shown;
}

/** Prints what the panel notes of its own making (a knob's caption between rows of plus signs, a form's width, an
image's file text) as ostrelPrint does; to the log alone while the tools keep such notes off standard output. Not on
the engine thread. */
inline void ostrelPrintPanelNote(const std::string& text) {
	if (ostrelPanelNotesShown())
		ostrelWriteOut(text);
	ostrelLogLines(rack::logger::INFO_LEVEL, text);
}
