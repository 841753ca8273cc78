#include "Messages.hpp"
#include "MessageQueue.hpp"
#include "OstrelModuleState.hpp"
#include "../OstrelPrint.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

// What the plug-in prints on standard output takes its turn in the message
// queue, after Csound's messages queued before it, and goes out at once as far
// as the output takes it then: an interface thread never waits for a slow
// terminal or pipe, which the message writer waits for instead.
static void writeOutThroughQueue(const std::string& text) {
	OstrelMessageQueue& queue = OstrelMessageQueue::get();
	queue.pushOwn(text.data(), text.size());
	queue.drain();
}

static const bool writesOutThroughQueue = (ostrelWriteOutSink() = writeOutThroughQueue, true);

// Every diagnostic line of the module goes where the rest of what the plug-in
// prints goes (OstrelPrint.hpp).
void reportLine(rack::logger::Level level, const std::string& line) {
	ostrelPrint(line + "\n", level);
}

void warnLine(const std::string& line) { reportLine(rack::logger::WARN_LEVEL, line); }

std::string formatNumber(double v) {
	char text[64];
	std::snprintf(text, sizeof(text), "%g", v);
	return text;
}

// Csound says at the error level what is no error: its version and that of
// libsndfile, the rates it runs at, and how long each stage took. All of them
// come before the errors of an orchestra's header (a GEN01 that cannot open its
// file), whose first error they would otherwise stand for. Known by their
// formats, the same in every run (Csound is built without translations).
static bool isCsoundReport(const char* format, const char* formatted) {
	static const char* const reports[] = {
	    "Elapsed time at %s: real: %.3fs, CPU: %.3fs\n",
	    "sr = %.1f,",
	    " kr = %.3f,",
	    " ksmps = %d\n",
	    "0dBFS level = %.1f,",
	    " A4 tuning = %.1f\n",
	};
	for (const char* report : reports) {
		if (std::strcmp(format, report) == 0)
			return true;
	}
	return std::strncmp(format, "--Csound version ", 17) == 0 ||
	       (std::strcmp(format, "%s\n") == 0 && std::strncmp(formatted, "libsndfile-", 11) == 0);
}

// A message worth keeping is formatted into a buffer on the stack and copied
// into the instance's fixed buffers, for the panel's status line.
static void keepError(CSOUND* instance, int attributes, const char* format, va_list arguments) {
	const int type = attributes & CSOUNDMSG_TYPE_MASK;
	if (!instance || (type != CSOUNDMSG_ERROR && type != CSOUNDMSG_DEFAULT))
		return;
	OstrelMessages* messages = (OstrelMessages*) csoundGetHostData(instance);
	if (!messages || (type == CSOUNDMSG_DEFAULT && messages->detailBudget <= 0))
		return;
	if (messages->length.load(std::memory_order_relaxed) >= sizeof(messages->text) - 1 && messages->noteErrorParts == 0 &&
	    messages->noteErrors() > 0)
		return;
	// Room past the formatted text for cutting a long token, which may add a few characters.
	const size_t formatted = 512;
	char part[formatted + 8];
	int n = std::vsnprintf(part, formatted, format, arguments);
	if (n > 0 && !(type == CSOUNDMSG_ERROR && isCsoundReport(format, part)))
		messages->keep(attributes, part, std::min((size_t) n, formatted - 1));
}

// Csound calls the sinks below on whichever thread runs it, the engine's
// included. Each keeps an error for the status line, and the message goes
// into the plug-in's queue, which allocates nothing and never waits. During a
// performance the message writer writes it out; a compile's messages go out
// at once as far as the stream takes them, after what was queued before them,
// so that neither a compile nor the module waiting for one waits for a slow
// output. A NULL format prints nothing.
static void keepErrorOf(CSOUND* instance, int attributes, const char* format, va_list arguments) {
	va_list copy;
	va_copy(copy, arguments);
	keepError(instance, attributes, format, copy);
	va_end(copy);
}

void MessageCallback(CSOUND* instance, int attributes, const char* format, va_list arguments) {
	if (!format)
		return;
	keepErrorOf(instance, attributes, format, arguments);
	OstrelMessageQueue::get().push(stdout, format, arguments);
}

// While compiling, messages go where Csound's own sink puts them (standard
// error, unless a message asks for standard output), and errors are kept.
void CompileMessageCallback(CSOUND* instance, int attributes, const char* format, va_list arguments) {
	if (!format)
		return;
	keepErrorOf(instance, attributes, format, arguments);
	FILE* stream = (attributes & CSOUNDMSG_TYPE_MASK) == CSOUNDMSG_STDOUT ? stdout : stderr;
	OstrelMessageQueue& queue = OstrelMessageQueue::get();
	queue.push(stream, format, arguments);
	queue.drain();
}

void ostrelFlushMessages() {
	OstrelMessageQueue::get().drain();
}

void ostrelrackMessagesOffline() {
	OstrelMessageQueue::get().setOffline(true);
}

// Adds what still fits of text to a fixed buffer whose length is published.
template <size_t N>
static void appendFixed(char (&buffer)[N], std::atomic<size_t>& length, const char* text, size_t textLength) {
	const size_t at = length.load(std::memory_order_relaxed);
	const size_t n = std::min(textLength, N - 1 - at);
	std::memcpy(buffer + at, text, n);
	buffer[at + n] = 0;
	length.store(at + n, std::memory_order_release);
}

// The longest token an error keeps: a token of a whole line (or megabytes of
// one) would fill the buffer before Csound says which line it is on.
static const size_t KEPT_TOKEN_LENGTH = 40;

// Cuts the text of a "(token "...")" in part (of a buffer of at least 512
// bytes) to KEPT_TOKEN_LENGTH characters and "..."; returns the new length.
static size_t cutLongToken(char* part, size_t length) {
	static const char opening[] = "(token \"";
	char* token = std::strstr(part, opening);
	if (!token)
		return length;
	char* first = token + sizeof(opening) - 1;
	char* closing = std::strstr(first, "\")");
	const size_t tokenLength = closing ? (size_t) (closing - first) : length - (size_t) (first - part);
	if (tokenLength <= KEPT_TOKEN_LENGTH)
		return length;
	char* cut = first + KEPT_TOKEN_LENGTH;
	std::memcpy(cut, "...", 3);
	size_t rest = 2;
	if (closing) {
		rest = length - (size_t) (closing - part);
		std::memmove(cut + 3, closing, rest);
	}
	else {
		std::memcpy(cut + 3, "\")", 2);
	}
	const size_t newLength = (size_t) (cut + 3 - part) + rest;
	part[newLength] = 0;
	return newLength;
}

void OstrelMessages::keep(int attributes, char* part, size_t partLength) {
	const bool isError = (attributes & CSOUNDMSG_TYPE_MASK) == CSOUNDMSG_ERROR;
	const bool initError = isError && std::strncmp(part, "INIT ERROR", 10) == 0;
	const bool perfError = isError && std::strncmp(part, "PERF ERROR", 10) == 0;
	if (initError || perfError) {
		if (noteErrors() == 0) {
			appendFixed(noteError, noteErrorLength, part, partLength);
			noteErrorParts = 1;
		}
		(initError ? initErrors : perfErrors).fetch_add(1, std::memory_order_release);
	}
	else if (noteErrorParts > 0) {
		// The message after the header says what failed.
		appendFixed(noteError, noteErrorLength, part, partLength);
		noteErrorParts = 0;
	}
	if (length.load(std::memory_order_relaxed) >= sizeof(text) - 1)
		return;
	detailBudget = isError ? 4 : detailBudget - 1;
	partLength = cutLongToken(part, partLength);
	appendFixed(text, length, part, partLength);
}

static std::string trimmed(const std::string& s) {
	size_t begin = s.find_first_not_of(" \t\r\n");
	if (begin == std::string::npos)
		return "";
	size_t end = s.find_last_not_of(" \t\r\n");
	return s.substr(begin, end - begin + 1);
}

// The kept text as lines, with runs of blanks (which Csound pads its
// messages with) made one space and empty lines left out. Other control
// characters count as blanks: the parser's ">>> line <<<" has a NUL byte.
static std::vector<std::string> keptLines(const char* text, size_t length) {
	std::string all(text, length);
	std::replace_if(all.begin(), all.end(), [](char c) { return (unsigned char) c < ' ' && c != '\n'; }, ' ');
	std::vector<std::string> lines;
	size_t start = 0;
	while (start <= all.size()) {
		size_t end = all.find('\n', start);
		if (end == std::string::npos)
			end = all.size();
		std::string line;
		for (char c : trimmed(all.substr(start, end - start))) {
			if (!(c == ' ' || c == '\t') || line.empty() || line.back() != ' ')
				line += (c == '\t' ? ' ' : c);
		}
		if (!line.empty())
			lines.push_back(line);
		start = end + 1;
	}
	return lines;
}

// The line number a message of Csound's gives, as "line N": " line 12:" in
// the middle of a parser message, or "Line: 28" and "Line 9" at the start of
// one; "" when it gives none.
static std::string lineNumberIn(const std::string& line) {
	if (line.compare(0, 4, "Line") == 0) {
		size_t digits = line.find_first_of("0123456789");
		if (digits != std::string::npos && line.find_first_not_of(": ", 4) == digits)
			return "line " + line.substr(digits, line.find_first_not_of("0123456789", digits) - digits);
	}
	size_t at = line.find("line ");
	if (at == std::string::npos)
		return "";
	size_t colon = line.find(':', at);
	if (colon == std::string::npos || colon <= at + 5 || line.find_first_not_of("0123456789", at + 5) != colon)
		return "";
	return line.substr(at, colon - at);
}

// Csound's parser says "error: <what> (token ...)", then, a few messages on,
// "line N:" and the line itself; a type error says what it found and
// "Line: N" on the lines after it; other errors are one line, some with
// "Line N" below. The short form is "line N: <what> <what was found>" (the
// type error's "Found: ...", or the parser's ">>> line up to the token <<<"),
// or the first line that says anything.
std::string OstrelMessages::firstError() const {
	std::vector<std::string> lines = keptLines(text, length.load(std::memory_order_acquire));
	size_t first = 0;
	while (first < lines.size() && (lines[first] == "error:" || lines[first] == "error"))
		first++;
	if (first == lines.size())
		return "";
	std::string what = lines[first];
	if (what.compare(0, 7, "error: ") == 0)
		what = trimmed(what.substr(7));
	// A token that is a line end leaves "(token "" open on this line: dropped.
	size_t token = what.rfind(" (token \"");
	if (token != std::string::npos && std::count(what.begin() + (long) token, what.end(), '"') % 2 == 1)
		what = what.substr(0, token);
	std::string line, found;
	// Csound's own "from file ... line N:" may come on the same line.
	const size_t from = what.find(" from file ");
	if (from != std::string::npos) {
		line = lineNumberIn(what.substr(from));
		what = what.substr(0, from);
	}
	for (size_t i = first + 1; i < lines.size() && i < first + 6; i++) {
		if (lines[i].compare(0, 6, "error:") == 0 || lines[i].compare(0, 7, "Parsing") == 0)
			break;
		if (found.empty() && lines[i].compare(0, 6, "Found:") == 0)
			found = lines[i];
		// The parser's ">>> the line up to the token <<<", which it ends on a line of its own.
		if (found.empty() && lines[i].compare(0, 3, ">>>") == 0) {
			found = lines[i];
			if (found.find("<<<") == std::string::npos && i + 1 < lines.size() && lines[i + 1].compare(0, 3, "<<<") == 0)
				found += " " + lines[++i];
		}
		if (line.empty())
			line = lineNumberIn(lines[i]);
	}
	if (!found.empty())
		what += " " + found;
	return line.empty() ? what : line + ": " + what;
}
