// The drawing context behind the nvg* functions. Private to this folder.
#pragma once
#include <nanovg.h>
#include <headless/DrawBackend.hpp>
#include <headless/Drawing.hpp>
#include "../Warnings.hpp"
#include <ft2build.h>
#include FT_FREETYPE_H
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace headless {
namespace vg {

enum {
	MAX_STATES = 32,
	MAX_FALLBACKS = 20,
};

struct State {
	int compositeOperation;
	NVGcompositeOperationState blend;
	bool shapeAntiAlias;
	/** Paints in device coordinates: the transform at the time they were set is folded in. */
	NVGpaint fill;
	NVGpaint stroke;
	float strokeWidth;
	float miterLimit;
	int lineJoin;
	int lineCap;
	float alpha;
	float xform[6];
	Scissor scissor;
	float fontSize;
	float letterSpacing;
	float lineHeight;
	float fontBlur;
	int textAlign;
	int fontId;
};

/** The subpath a range of the command list forms. */
struct SubPathRange {
	int first;
	int count;
	bool closed;
	int winding;
};

/** What layout needs of a glyph, in font units (y up). */
struct GlyphMetrics {
	float advance;
	/** The outline's box; all zero for a glyph without an outline. */
	float xMin, yMin, xMax, yMax;
	bool loaded;
	bool hasBox;
};

struct Font {
	std::string name;
	std::string path;
	/** Memory fonts: the bytes FreeType reads from; freed with the font when owned. */
	unsigned char* data = nullptr;
	size_t dataSize = 0;
	bool ownsData = false;
	FT_Face face = nullptr;
	float unitsPerEm = 1.f;
	/** The horizontal header's ascent, descent and line gap, in font units; descent is
	negative below the baseline. A font size spans ascent - descent (the span). */
	float span = 1.f;
	/** Ascent, descent and span + line gap, each over the span: multiples of the font size. */
	float ascender = 0.f;
	float descender = 0.f;
	float lineHeight = 1.f;
	std::vector<int> fallbacks;
	/** Indexed by glyph index, filled on first use. */
	std::vector<GlyphMetrics> glyphs;

	~Font();
	const GlyphMetrics& metrics(unsigned index);
	/** Kerning between two glyph indices of this font, in font units (0 without a kerning table). */
	float kerning(unsigned left, unsigned right);
};

/** A glyph as text layout sees it. Layout is in text pixels (local pixels times the
layout's scale, see TextLayout), relative to the start of the string. Pens move by whole
text pixels; a glyph's box is placed at whole text pixels too. */
struct LaidGlyph {
	const char* str;
	const char* next;
	uint32_t codepoint;
	unsigned index;
	int font;
	/** Pen before the glyph, before kerning and letter spacing; and after its advance. */
	float x, nextX;
	/** Pen at which the glyph is placed (x plus kerning and letter spacing). */
	float penX;
	/** The glyph's box in whole text pixels from the pen, grown by the padding that blur needs
	and one more pixel, as the glyph atlas's quads are: [offsetX, offsetX + width) and
	[offsetY, offsetY + height), y down. */
	float offsetX, offsetY, width, height;
	/** False when the size is too small to give glyphs: nothing is drawn or measured. */
	bool drawn;
};

/** The sizes a string is laid out at for the current state. */
struct TextLayout {
	/** Text pixels per local pixel: the transform's scale (to 0.01, at most 4) times the pixel ratio. */
	float scale;
	/** The font size in text pixels, cut to tenths (tenths / 10); no glyphs below 2 tenths. */
	float size;
	int tenths;
	float letterSpacing;
	/** Blur in whole text pixels, at most 20. */
	int blur;
};

/** The end of a string argument: end, or the NUL when end is NULL; NULL when s is. */
inline const char* endOf(const char* s, const char* end) {
	if (!s)
		return nullptr;
	return end ? end : s + std::strlen(s);
}

/** A string argument of a reported call: from s up to end (NULL: up to the NUL). */
struct StrArg {
	const char* s;
	const char* end;
};

inline void addArg(DrawCall& c, float v) {
	if (c.argCount < DrawCall::MAX_ARGS)
		c.args[c.argCount++] = v;
}

inline void addArg(DrawCall& c, int v) {
	if (c.argCount < DrawCall::MAX_ARGS) {
		c.intArgs |= 1u << c.argCount;
		c.args[c.argCount++] = (float) v;
	}
}

inline void addArg(DrawCall& c, const NVGcolor& v) {
	for (float f : v.rgba)
		addArg(c, f);
}

inline void addArg(DrawCall& c, const NVGpaint& p) {
	for (float f : p.xform)
		addArg(c, f);
	addArg(c, p.extent[0]);
	addArg(c, p.extent[1]);
	addArg(c, p.radius);
	addArg(c, p.feather);
	addArg(c, p.innerColor);
	addArg(c, p.outerColor);
	addArg(c, p.image);
}

inline void addArg(DrawCall& c, const StrArg& a) {
	if (c.stringCount >= DrawCall::MAX_STRINGS)
		return;
	if (c.stringCount == 0)
		c.stringIndex = c.argCount;
	// NULL is reported as "", and an end before the start as nothing.
	const char* end = endOf(a.s, a.end);
	c.strings[c.stringCount] = a.s ? a.s : "";
	c.stringLengths[c.stringCount] = end > a.s ? (size_t) (end - a.s) : 0;
	c.stringCount++;
}

/** Prints "<what>" once per process; for calls that come without a context. */
void warnProcessOnce(const char* what);

} // namespace vg
} // namespace headless

struct NVGcontext {
	headless::DrawBackend* backend = nullptr;
	float devicePixelRatio = 1.f;

	headless::vg::State states[headless::vg::MAX_STATES];
	int stateCount = 0;

	// The path being built, in device coordinates. Reused from path to path.
	std::vector<headless::PathCommand> commands;
	std::vector<headless::vg::SubPathRange> ranges;
	std::vector<headless::SubPath> subPaths;
	/** The current point and the start of the current subpath, device coordinates. */
	float penX = 0.f, penY = 0.f;
	float startX = 0.f, startY = 0.f;

	FT_Library freetype = nullptr;
	std::vector<std::unique_ptr<headless::vg::Font>> fonts;
	/** Views of fonts for TextRun::fonts, one per font in the same order. */
	std::vector<headless::FontSource> fontSources;
	// Text layout scratch, reused from call to call.
	std::vector<headless::vg::LaidGlyph> laid;
	std::vector<headless::TextGlyph> runGlyphs;

	/** Messages printed once per context. */
	headless::Warnings warnings;

	headless::vg::State& state() { return states[stateCount - 1]; }

	/** Reports a public call to the backend; the arguments as the caller passed them. */
	template <typename... Args>
	void report(const char* name, const Args&... args) {
		if (!backend)
			return;
		headless::DrawCall c;
		c.name = name;
		(headless::vg::addArg(c, args), ...);
		backend->call(c);
	}

	/** The paint and everything else fills, strokes and text are drawn with. */
	headless::DrawState drawState(const NVGpaint& paint);

	// Path building in local coordinates of the current state.
	void moveTo(float x, float y);
	void lineTo(float x, float y);
	void bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
	void closePath();
	void arc(float cx, float cy, float r, float a0, float a1, int dir);
	void rect(float x, float y, float w, float h);
	void roundedRect(float x, float y, float w, float h, float tl, float tr, float br, float bl);
	void ellipse(float cx, float cy, float rx, float ry);
	void resetPath();

	// Text.
	headless::vg::Font* font(int handle);
	/** The scales and sizes text is laid out at with the current state. */
	headless::vg::TextLayout textLayout();
	/** Lays s..end out into laid from x = 0 with the current font, size and spacing;
	returns the advance in text pixels. */
	float layout(const char* s, const char* end, const headless::vg::TextLayout& at);
	/** Vertical metrics of the current font at the current size (local pixels); false without a font. */
	bool verticalMetrics(float* ascender, float* descender, float* lineHeight);
	/** The baseline offset the vertical alignment bits ask for, in text pixels. */
	float verticalAlignOffset(int align, const headless::vg::TextLayout& at);
	float drawText(float x, float y, const char* s, const char* end);
	int breakLines(const char* s, const char* end, float breakRowWidth, NVGtextRow* rows, int maxRows);
	/** breakLines on s..stop only; -1 when the rows depend on text past stop (complete: stop is the end). */
	int breakLaidOut(const char* s, const char* stop, bool complete, float breakRowWidth, NVGtextRow* rows, int maxRows,
	                 const headless::vg::TextLayout& at);
	int addFont(const char* name, const char* path, unsigned char* data, size_t size, bool ownsData);
};

// Shared helpers of this folder.
namespace headless {
namespace vg {

void setDefaults(State& s);
/** A paint of zeros but for the identity transform; the start of every paint made here. */
NVGpaint emptyPaint();
/** A paint of one colour everywhere. */
NVGpaint colorPaint(NVGcolor color);
/** Average of the lengths the transform gives the unit x and y vectors. */
float averageScale(const float* xform);
/** True (after saying so once per process) when a call comes without a context. */
bool missing(NVGcontext* ctx, const char* function);

} // namespace vg
} // namespace headless
