#include "SourceFile.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

// Csound 6 reads a .csd line by line up to its closing </CsoundSynthesizer>
// line (blanks may come first) and takes a lone carriage return for a line end.
// A carriage return followed by a NUL byte or by the end of the file sends that
// reader round the same line for ever, so the host would never finish adding
// the module. Such a file is refused before Csound sees it: the result is the
// message saying where, or an empty text when Csound can read the file (or
// when it cannot be read at all, which Csound reports itself). The file is
// read a character at a time up to the closing line and never held whole, so
// whatever follows that line costs nothing.
static std::string unreadableLineEnd(const std::string& path) {
	static const char closingTag[] = "</CsoundSynthesizer>";
	static const size_t closingLength = sizeof(closingTag) - 1;
	FILE* file = std::fopen(path.c_str(), "rb");
	if (!file)
		return "";
	std::string problem;
	int line = 1;
	size_t matched = 0;
	bool lineMayClose = true;
	for (;;) {
		int c = getc_unlocked(file);
		if (c == EOF)
			break;
		if (c == '\r') {
			int next = getc_unlocked(file);
			if (next == EOF) {
				problem = path + ": line " + std::to_string(line) + " ends the file with a carriage return before " + closingTag +
				          ", which Csound 6 cannot read; end the line with a line feed";
				break;
			}
			if (next == '\0') {
				problem = path + ": the carriage return ending line " + std::to_string(line) +
				          " is followed by a NUL byte, which Csound 6 cannot read; remove the NUL byte";
				break;
			}
			if (next != '\n')
				ungetc(next, file);
		}
		if (c == '\r' || c == '\n') {
			line++;
			matched = 0;
			lineMayClose = true;
			continue;
		}
		if (!lineMayClose)
			continue;
		if (matched == 0 && (c == ' ' || c == '\t'))
			continue;
		if (c == closingTag[matched]) {
			if (++matched == closingLength)
				break;
		}
		else {
			lineMayClose = false;
		}
	}
	std::fclose(file);
	return problem;
}

std::string ostrelNonRegularKind(const std::string& path) {
	struct stat status;
	if (stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode))
		return "";
	return S_ISDIR(status.st_mode) ? "a folder" : S_ISFIFO(status.st_mode) ? "a FIFO" :
	       S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "a device" : S_ISSOCK(status.st_mode) ? "a socket" : "not a file";
}

// Opening a FIFO blocks until something writes to it, and a device can be
// read for ever: only a regular file (or a link to one) is read. A path that
// does not exist is left to Csound, which says so itself.
std::string ostrelSourceRefusal(const std::string& path, bool* regular) {
	const std::string kind = ostrelNonRegularKind(path);
	if (regular)
		*regular = kind.empty();
	if (!kind.empty())
		return path + " is " + kind + ", not a regular file; the module reads its orchestra only from a regular .csd file";
	return unreadableLineEnd(path);
}

void ostrelSourceStamp(const std::string& path, int64_t stamp[2]) {
	struct stat status;
	if (stat(path.c_str(), &status) != 0) {
		stamp[0] = stamp[1] = -1;
		return;
	}
	stamp[0] = (int64_t) status.st_mtim.tv_sec * 1000000000 + (int64_t) status.st_mtim.tv_nsec;
	stamp[1] = (int64_t) status.st_size;
}

std::string ostrelMissingSource(const std::string& path) {
	struct stat status;
	if (stat(path.c_str(), &status) == 0)
		return "";
	return path + " cannot be read: " + std::strerror(errno);
}
