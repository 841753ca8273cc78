// A backend that draws nothing and remembers everything: each public call made
// on the context with its arguments, and the fills, strokes and text runs those
// calls resolved to, in device coordinates. Tests attach one to a context and
// compare what a widget drew against a table.
//
// Not thread-safe: use it on the thread that draws. It allocates freely.
#pragma once
#include <headless/DrawBackend.hpp>
#include <string>
#include <vector>

namespace headless {

/** An owned copy of a DrawCall. */
struct RecordedCall {
	std::string name;
	/** Numeric arguments in parameter order (see DrawCall::args); ints are stored exactly. */
	std::vector<float> args;
	/** Bit k is set when args[k] is an int parameter. */
	uint32_t intArgs = 0;
	/** The string parameters, each up to its end. */
	std::vector<std::string> strings;
	/** How many numeric arguments precede the strings. */
	int stringIndex = 0;

	/** The first string parameter, "" when there is none. */
	const std::string& text() const;
	/** One line as the call was written, e.g. `nvgRoundedRect(2, 2, 97, 18, 4)` or
	`nvgText(5, 10, "Gain")`. Numbers print with %g; strings are quoted, with \n, \r, \t, \", \\ and
	other control bytes escaped. */
	std::string str() const;
};

/** One subpath of a recorded fill or stroke. */
struct RecordedPath {
	std::vector<PathCommand> commands;
	bool closed = false;
	int winding = NVG_SOLID;
};

struct RecordedFill {
	std::vector<RecordedPath> paths;
	DrawState state;
	/** Index in calls() of the nvgFill that drew it. */
	int callIndex = -1;
};

struct RecordedStroke {
	std::vector<RecordedPath> paths;
	DrawState state;
	StrokeStyle style;
	/** Index in calls() of the nvgStroke that drew it. */
	int callIndex = -1;
};

struct RecordedText {
	int font = -1;
	/** The font's file, "" for a font from memory. */
	std::string fontPath;
	float size = 0.f;
	float letterSpacing = 0.f;
	float blur = 0.f;
	float xform[6] = {};
	/** The run's origin on the baseline, device coordinates. */
	float x = 0.f, y = 0.f;
	/** textOffset is relative to text. */
	std::vector<TextGlyph> glyphs;
	std::string text;
	DrawState state;
	/** Index in calls() of the nvgText or nvgTextBox that drew it. */
	int callIndex = -1;
};

struct RecordingBackend : DrawBackend {
	/** Every call since construction or clear(), in order. */
	const std::vector<RecordedCall>& calls() const { return callList; }
	/** The calls of that name (e.g. "nvgCircle"), in order. */
	std::vector<RecordedCall> named(const std::string& name) const;
	size_t count(const std::string& name) const;
	/** The calls as text, one str() line per call, each ending in "\n". */
	std::string dump() const;

	const std::vector<RecordedFill>& fills() const { return fillList; }
	const std::vector<RecordedStroke>& strokes() const { return strokeList; }
	const std::vector<RecordedText>& texts() const { return textList; }
	/** How many frames ended (nvgEndFrame). */
	int frames() const { return frameCount; }

	/** Forgets everything recorded. */
	void clear();

	void endFrame() override;
	void fill(const PathList& paths, const DrawState& state) override;
	void stroke(const PathList& paths, const DrawState& state, const StrokeStyle& style) override;
	void text(const TextRun& run, const DrawState& state) override;
	void call(const DrawCall& drawCall) override;

private:
	std::vector<RecordedCall> callList;
	std::vector<RecordedFill> fillList;
	std::vector<RecordedStroke> strokeList;
	std::vector<RecordedText> textList;
	int frameCount = 0;
};

} // namespace headless
