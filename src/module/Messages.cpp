#include "Messages.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

// Every diagnostic line of the module goes to standard output, where the
// tools and a terminal show it, and to the host's log, where a user who
// started the host from a menu finds it.
void reportLine(rack::logger::Level level, const std::string& line) {
	std::cout << line << std::endl;
	rack::logger::log(level, __FILE__, __LINE__, "%s", line.c_str());
}

void warnLine(const std::string& line) { reportLine(rack::logger::WARN_LEVEL, line); }

std::string formatNumber(double v) {
	char text[64];
	std::snprintf(text, sizeof(text), "%g", v);
	return text;
}

// An error message is kept, formatted into a buffer on the stack and copied
// into the instance's fixed buffer, for the panel's status line.
static void keepError(CSOUND* instance, int attributes, const char* format, va_list arguments) {
	if ((attributes & CSOUNDMSG_TYPE_MASK) != CSOUNDMSG_ERROR)
		return;
	OstrelMessages* messages = (OstrelMessages*) csoundGetHostData(instance);
	if (!messages || messages->length.load(std::memory_order_relaxed) >= sizeof(messages->text) - 1)
		return;
	char part[512];
	int n = std::vsnprintf(part, sizeof(part), format, arguments);
	if (n > 0)
		messages->append(part, std::min((size_t) n, sizeof(part) - 1));
}

// Csound calls the sinks below on whichever thread runs it, the engine's
// included. Each keeps an error, then prints the message: vfprintf formats
// straight into the stream's buffer, so it allocates nothing for any
// conversion Csound uses, streams a message of any length (an orchestra can
// print megabytes with puts), and holds the stream's lock for the whole call,
// so that the messages of instances on different threads do not mix. A NULL
// format prints nothing.
static void keepAndPrint(FILE* stream, CSOUND* instance, int attributes, const char* format, va_list arguments) {
	if (!format)
		return;
	va_list copy;
	va_copy(copy, arguments);
	keepError(instance, attributes, format, copy);
	va_end(copy);
	std::vfprintf(stream, format, arguments);
}

void MessageCallback(CSOUND* instance, int attributes, const char* format, va_list arguments) {
	keepAndPrint(stdout, instance, attributes, format, arguments);
}

// While compiling, messages go where Csound's own sink puts them (standard
// error, unless a message asks for standard output), and errors are kept.
void CompileMessageCallback(CSOUND* instance, int attributes, const char* format, va_list arguments) {
	keepAndPrint((attributes & CSOUNDMSG_TYPE_MASK) == CSOUNDMSG_STDOUT ? stdout : stderr, instance, attributes, format, arguments);
}

void OstrelMessages::append(const char* part, size_t partLength) {
	size_t at = length.load(std::memory_order_relaxed);
	size_t n = std::min(partLength, sizeof(text) - 1 - at);
	std::memcpy(text + at, part, n);
	text[at + n] = 0;
	length.store(at + n, std::memory_order_release);
}

static std::string trimmed(const std::string& s) {
	size_t begin = s.find_first_not_of(" \t\r\n");
	if (begin == std::string::npos)
		return "";
	size_t end = s.find_last_not_of(" \t\r\n");
	return s.substr(begin, end - begin + 1);
}

// Csound's parser says "error: <what> (token ...)", then, a few messages on,
// "line N:" and the line itself; other errors are one line. The short form is
// "line N: <what>", or the first line that says anything.
std::string OstrelMessages::firstError() const {
	std::string all(text, length.load(std::memory_order_acquire));
	std::vector<std::string> lines;
	size_t start = 0;
	while (start <= all.size()) {
		size_t end = all.find('\n', start);
		if (end == std::string::npos)
			end = all.size();
		std::string line;
		// Runs of blanks, which Csound pads its messages with, become one space.
		for (char c : trimmed(all.substr(start, end - start))) {
			if (!(c == ' ' || c == '\t') || line.empty() || line.back() != ' ')
				line += (c == '\t' ? ' ' : c);
		}
		if (!line.empty())
			lines.push_back(line);
		start = end + 1;
	}
	if (lines.empty())
		return "";
	std::string what = lines[0];
	if (what.compare(0, 7, "error: ") == 0)
		what = trimmed(what.substr(7));
	// A token that is a line end leaves "(token "" open on this line: dropped.
	size_t token = what.rfind(" (token \"");
	if (token != std::string::npos && std::count(what.begin() + (long) token, what.end(), '"') % 2 == 1)
		what = what.substr(0, token);
	for (size_t i = 1; i < lines.size() && i < 4; i++) {
		size_t at = lines[i].find("line ");
		if (at == std::string::npos)
			continue;
		size_t colon = lines[i].find(':', at);
		if (colon != std::string::npos && colon > at + 5)
			return lines[i].substr(at, colon - at) + ": " + what;
	}
	return what;
}

