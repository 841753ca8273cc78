/*
 * Keeps copies of the calls and drawings it is given, so that they can be looked up or printed
 * afterwards. Each fill, stroke and text is stored with its state and the index of the latest call
 * at that moment, so a call has to arrive before the drawing it causes for the two to be linked.
 * Entries pile up across frames until they are cleared. Lookups by name, counts and the text dump
 * read the call list alone.
 */
#include <headless/RecordingBackend.hpp>
#include <cstdio>

namespace headless {

const std::string& RecordedCall::text() const {
	// Static, because the method returns a reference and needs something that outlives it when
	// there are no strings.
	static const std::string none;
	return strings.empty() ? none : strings[0];
}

static void appendQuoted(std::string& out, const std::string& s) {
	out += '"';
	// Read as unsigned so that the bytes of UTF-8 text, 0x80 and up, are copied as they are
	// instead of passing for negative control characters.
	for (unsigned char c : s) {
		switch (c) {
			case '\n': out += "\\n"; break;
			case '\r': out += "\\r"; break;
			case '\t': out += "\\t"; break;
			case '"': out += "\\\""; break;
			case '\\': out += "\\\\"; break;
			default:
				if (c < 0x20 || c == 0x7f) {
					char buf[8];
					std::snprintf(buf, sizeof(buf), "\\x%02x", c);
					out += buf;
				}
				else {
					out += (char) c;
				}
		}
	}
	out += '"';
}

// Strings are kept apart from the numbers and put back before argument stringIndex: args 1 and 2,
// string a and index 1 print as 1, "a", 2. A negative index leaves them out.
std::string RecordedCall::str() const {
	std::string out = name + "(";
	bool first = true;
	auto separate = [&]() {
		if (!first)
			out += ", ";
		first = false;
	};
	auto appendStrings = [&]() {
		for (const std::string& s : strings) {
			separate();
			appendQuoted(out, s);
		}
	};
	for (size_t k = 0; k < args.size(); k++) {
		if ((int) k == stringIndex)
			appendStrings();
		separate();
		char buf[32];
		// Bit k of intArgs marks argument k as an integer, printed in full: 1234567 would come out
		// of %g as 1.23457e+06. Arguments past the first 32 have no bit.
		if (k < 32 && (intArgs >> k) & 1u)
			std::snprintf(buf, sizeof(buf), "%.0f", args[k]);
		else
			std::snprintf(buf, sizeof(buf), "%g", args[k]);
		out += buf;
	}
	// The loop never reaches an index at or past the end, so strings that come last, or stand
	// alone, are added here.
	if (stringIndex >= (int) args.size())
		appendStrings();
	out += ")";
	return out;
}

std::vector<RecordedCall> RecordingBackend::named(const std::string& name) const {
	std::vector<RecordedCall> found;
	for (const RecordedCall& c : callList) {
		if (c.name == name)
			found.push_back(c);
	}
	return found;
}

size_t RecordingBackend::count(const std::string& name) const {
	size_t n = 0;
	for (const RecordedCall& c : callList) {
		if (c.name == name)
			n++;
	}
	return n;
}

std::string RecordingBackend::dump() const {
	std::string out;
	for (const RecordedCall& c : callList) {
		out += c.str();
		out += '\n';
	}
	return out;
}

void RecordingBackend::clear() {
	// The lists are emptied together, since the drawings hold indices into the call list.
	callList.clear();
	fillList.clear();
	strokeList.clear();
	textList.clear();
	frameCount = 0;
}

void RecordingBackend::endFrame() {
	frameCount++;
}

static std::vector<RecordedPath> copyPaths(const PathList& paths) {
	std::vector<RecordedPath> out;
	for (const SubPath& p : paths) {
		RecordedPath r;
		// The path only points at commands owned by the caller, who may reuse them, so they are
		// copied out.
		r.commands.assign(p.commands, p.commands + p.count);
		r.closed = p.closed;
		r.winding = p.winding;
		out.push_back(r);
	}
	return out;
}

void RecordingBackend::fill(const PathList& paths, const DrawState& state) {
	RecordedFill f;
	f.paths = copyPaths(paths);
	f.state = state;
	// -1 when no call has been recorded yet.
	f.callIndex = (int) callList.size() - 1;
	fillList.push_back(f);
}

void RecordingBackend::stroke(const PathList& paths, const DrawState& state, const StrokeStyle& style) {
	RecordedStroke s;
	s.paths = copyPaths(paths);
	s.state = state;
	s.style = style;
	s.callIndex = (int) callList.size() - 1;
	strokeList.push_back(s);
}

void RecordingBackend::text(const TextRun& run, const DrawState& state) {
	RecordedText t;
	t.font = run.font;
	// A handle outside the font table leaves fontPath unset and is still recorded as given.
	if (run.font >= 0 && run.font < run.fontCount)
		t.fontPath = run.fonts[run.font].path;
	t.size = run.size;
	t.letterSpacing = run.letterSpacing;
	t.blur = run.blur;
	for (int i = 0; i < 6; i++)
		t.xform[i] = run.xform[i];
	t.x = run.x;
	t.y = run.y;
	t.glyphs.assign(run.glyphs, run.glyphs + run.glyphCount);
	// Taken by length, so the run need not end in a null character.
	t.text.assign(run.text, run.textLength);
	t.state = state;
	t.callIndex = (int) callList.size() - 1;
	textList.push_back(t);
}

void RecordingBackend::call(const DrawCall& drawCall) {
	RecordedCall c;
	c.name = drawCall.name;
	c.args.assign(drawCall.args, drawCall.args + drawCall.argCount);
	c.intArgs = drawCall.intArgs;
	for (int i = 0; i < drawCall.stringCount; i++)
		c.strings.emplace_back(drawCall.strings[i], drawCall.stringLengths[i]);
	c.stringIndex = drawCall.stringIndex;
	callList.push_back(c);
}

} // namespace headless
