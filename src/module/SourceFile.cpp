#include "SourceFile.hpp"
#include "../platform/Files.hpp"

#include <cstdio>

namespace {
// A file read a character at a time through a buffer of its own, with one
// character of look-ahead put back.
class CharacterReader {
public:
	explicit CharacterReader(FILE* file) : file(file) {}
	int next() {
		if (putBack != EOF) {
			const int c = putBack;
			putBack = EOF;
			return c;
		}
		if (at == filled) {
			filled = std::fread(buffer, 1, sizeof(buffer), file);
			at = 0;
			if (filled == 0)
				return EOF;
		}
		return (unsigned char) buffer[at++];
	}
	void unread(int c) { putBack = c; }

private:
	FILE* file;
	char buffer[4096];
	size_t at = 0, filled = 0;
	int putBack = EOF;
};
} // namespace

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
	FILE* file = ostrelOpenFile(path, "rb");
	if (!file)
		return "";
	CharacterReader reader(file);
	std::string problem;
	int line = 1;
	size_t matched = 0;
	bool lineMayClose = true;
	for (;;) {
		int c = reader.next();
		if (c == EOF)
			break;
		if (c == '\r') {
			int next = reader.next();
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
				reader.unread(next);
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
	switch (ostrelFileStatus(path).kind) {
	case OstrelFileKind::Missing:
	case OstrelFileKind::Regular: return "";
	case OstrelFileKind::Folder: return "a folder";
	case OstrelFileKind::Fifo: return "a FIFO";
	case OstrelFileKind::Device: return "a device";
	case OstrelFileKind::Socket: return "a socket";
	case OstrelFileKind::Other: break;
	}
	return "not a file";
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
	const OstrelFileStatus status = ostrelFileStatus(path);
	stamp[0] = status.modifiedNs;
	stamp[1] = status.size;
}

std::string ostrelMissingSource(const std::string& path) {
	const OstrelFileStatus status = ostrelFileStatus(path);
	if (status.kind != OstrelFileKind::Missing)
		return "";
	return path + " cannot be read: " + status.error;
}
