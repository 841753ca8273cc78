#include "SourceFile.hpp"
#include "../platform/Files.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

const int64_t OSTREL_SOURCE_MAX_BYTES = (int64_t) 64 << 20;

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

// What a path that is not a regular file is, "" for a regular one.
static std::string nonRegularKind(const OstrelFileStatus& status) {
	switch (status.kind) {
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

std::string ostrelNonRegularKind(const std::string& path) {
	return nonRegularKind(ostrelFileStatus(path));
}

// A size in bytes as the status line says it: "2.0 GB", "80.5 MB", or the
// bytes themselves where one decimal would not show that it passes the limit.
static std::string sizeText(int64_t bytes) {
	const int64_t mbTenths = (int64_t) ((double) bytes * 10 / (1 << 20) + 0.5);
	const int64_t limitTenths = (OSTREL_SOURCE_MAX_BYTES >> 20) * 10;
	auto tenths = [](int64_t t, const char* unit) { return std::to_string(t / 10) + "." + std::to_string(t % 10) + " " + unit; };
	if (mbTenths >= 10240)
		return tenths((int64_t) ((double) bytes * 10 / (1 << 30) + 0.5), "GB");
	if (mbTenths > limitTenths)
		return tenths(mbTenths, "MB");
	return std::to_string(bytes) + " bytes";
}

// Opening a FIFO blocks until something writes to it, and a device can be
// read for ever: only a regular file (or a link to one) is read. A path that
// does not exist is left to Csound, which says so itself. A file past the
// size limit is refused on its size alone, before anything reads it.
std::string ostrelSourceRefusal(const std::string& path, bool* regular) {
	const OstrelFileStatus status = ostrelFileStatus(path);
	const std::string kind = nonRegularKind(status);
	if (regular)
		*regular = kind.empty();
	if (!kind.empty())
		return path + " is " + kind + ", not a regular file; the module reads its orchestra only from a regular .csd file";
	if (status.size > OSTREL_SOURCE_MAX_BYTES)
		return path + " is " + sizeText(status.size) + "; the module reads .csd files of up to " +
		       std::to_string(OSTREL_SOURCE_MAX_BYTES >> 20) + " MB: keep large tables and sounds in files of their own, which the orchestra loads";
	return unreadableLineEnd(path);
}

OstrelSourceText ostrelReadSource(const std::string& path) {
	const OstrelFileStatus status = ostrelFileStatus(path);
	if (status.kind != OstrelFileKind::Regular || status.size > OSTREL_SOURCE_MAX_BYTES)
		return NULL;
	FILE* file = ostrelOpenFile(path, "rb");
	if (!file)
		return NULL;
	// One piece of the size the file had, and one byte more to see that it
	// grew since; a file that did is read on, up to one byte past the limit.
	std::shared_ptr<std::string> text = std::make_shared<std::string>();
	text->resize((size_t) status.size + 1);
	size_t filled = 0;
	for (;;) {
		if (filled == text->size()) {
			if ((int64_t) filled > OSTREL_SOURCE_MAX_BYTES)
				break;
			text->resize((size_t) std::min<int64_t>((int64_t) filled * 2, OSTREL_SOURCE_MAX_BYTES + 1));
		}
		const size_t read = std::fread(&(*text)[filled], 1, text->size() - filled, file);
		filled += read;
		if (read == 0)
			break;
	}
	const bool failed = std::ferror(file) != 0;
	std::fclose(file);
	if (failed || (int64_t) filled > OSTREL_SOURCE_MAX_BYTES)
		return NULL;
	text->resize(filled);
	return text;
}

bool ostrelFileHolds(const std::string& path, const std::string& text) {
	if (ostrelFileStatus(path).kind != OstrelFileKind::Regular)
		return false;
	FILE* file = ostrelOpenFile(path, "rb");
	if (!file)
		return false;
	char piece[65536];
	size_t at = 0;
	bool same = true;
	for (;;) {
		const size_t read = std::fread(piece, 1, sizeof(piece), file);
		if (read == 0)
			break;
		if (read > text.size() - at || std::memcmp(piece, text.data() + at, read) != 0) {
			same = false;
			break;
		}
		at += read;
	}
	same = same && at == text.size() && !std::ferror(file);
	std::fclose(file);
	return same;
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
