// The seam between a drawing context and what it draws into. The context keeps
// NanoVG's state, builds paths and lays out text; a backend only receives
// finished operations in device coordinates. Two backends implement it: the
// recorder that tests read (RecordingBackend.hpp) and a rasterizer.
//
// Every member is called on the thread that draws with the context (the UI
// thread); nothing here is thread-safe. All pointers handed to a backend point
// into the context's storage and stay valid only until the call returns: copy
// what you keep.
#pragma once
#include <nanovg.h>
#include <cstddef>
#include <cstdint>

namespace headless {

/** One path command, in device coordinates (pixels, the context's transform applied). */
struct PathCommand {
	enum Type {
		MOVE_TO,
		LINE_TO,
		/** A cubic from the current point: control 1, control 2, end point. */
		BEZIER_TO,
		/** Back to the subpath's first point. Later commands continue the same subpath from there. */
		CLOSE,
	};
	Type type;
	/** MOVE_TO, LINE_TO: the point in pts[0..1]. BEZIER_TO: c1x, c1y, c2x, c2y, x, y. CLOSE: unused (zero). */
	float pts[6];
};

/** A subpath: a MOVE_TO and the commands up to the next MOVE_TO. */
struct SubPath {
	const PathCommand* commands;
	int count;
	/** True when the subpath holds a CLOSE. A stroke then joins the end to the start; a fill closes every subpath anyway. */
	bool closed;
	/** NVG_SOLID (= NVG_CCW, the default) or NVG_HOLE (= NVG_CW), as set with nvgPathWinding. */
	int winding;
};

/** The subpaths of one nvgFill or nvgStroke, in the order they were built. Never empty. */
struct PathList {
	const SubPath* paths;
	int count;
	const SubPath* begin() const { return paths; }
	const SubPath* end() const { return paths + count; }
};

/** A scissor rectangle: the points p with |inverse(xform)·p| <= extent in both axes are inside.
For an axis-aligned scissor xform is a translation to the rectangle's centre and extent its half size. */
struct Scissor {
	float xform[6];
	/** Half width and half height; negative when there is no scissor. */
	float extent[2];
	bool enabled() const { return extent[0] >= 0.f; }
};

/** What every drawing operation is drawn with.

The paint is in device coordinates. Its colour at a device point p is
	q = inverse(paint.xform)·p,
	d = distance from q to the rectangle of half size extent with corners rounded by radius
	    (negative inside),
	t = clamp(d / feather + 0.5, 0, 1),
	colour = innerColor·(1 − t) + outerColor·t,
then its alpha is multiplied by globalAlpha. A plain colour is a paint with inner = outer.
Linear, box and radial gradients are all expressed this way; image paints never reach a backend.
*/
struct DrawState {
	NVGpaint paint;
	/** The NVGcompositeOperation in force, or -1 when it was set with nvgGlobalCompositeBlendFunc*. */
	int compositeOperation;
	/** The blend factors (NVGblendFactor) of that operation, for premultiplied colours. */
	NVGcompositeOperationState blend;
	Scissor scissor;
	/** As set with nvgGlobalAlpha (normally 0..1); multiplies the paint's alpha. */
	float globalAlpha;
	/** nvgShapeAntiAlias: false asks for aliased edges. */
	bool antiAlias;
};

/** How a stroke is drawn. */
struct StrokeStyle {
	/** In device pixels: nvgStrokeWidth times the transform's average scale (the mean length
	of the transformed unit x and y vectors), never negative. */
	float width;
	/** NVG_BUTT, NVG_ROUND or NVG_SQUARE. */
	int lineCap;
	/** NVG_MITER, NVG_ROUND or NVG_BEVEL. */
	int lineJoin;
	float miterLimit;
};

/** A font known to the context, so that a backend can load the face itself. */
struct FontSource {
	/** The name given to nvgCreateFont*. */
	const char* name;
	/** The file it was loaded from; "" for a font created from memory. */
	const char* path;
	/** The font file's bytes for a font created from memory, NULL for a file. */
	const unsigned char* data;
	size_t dataSize;
};

/** One laid-out glyph of a text run. */
struct TextGlyph {
	/** Glyph index in the face of font (FreeType's index). */
	unsigned index;
	/** The font handle the glyph comes from: the run's font, or one of its fallbacks. */
	int font;
	/** Where the glyph's origin (pen on the baseline) is drawn, in device coordinates. Text is laid
	out as NanoVG lays it out: pens and glyph boxes at whole text pixels (TextRun), so a glyph's
	origin may sit between device pixels. */
	float x, y;
	/** Pixels per em of the glyph's own face, before the transform (a fallback font has its own). */
	float size;
	/** Byte offset of the glyph's character in the run's text. */
	int textOffset;
};

/** A run of text drawn by nvgText (one per row for nvgTextBox), already aligned.

To draw a glyph, take its outline from the face of fonts[glyph.font] at glyph.size
pixels per em (FreeType: char size `size` in 26.6 at 72 dpi, no hinting), flip
it to y-down, map it with the linear part of xform and put its origin at
(glyph.x, glyph.y). It is filled with the DrawState handed alongside.

Sizes are NanoVG's: a font size spans the face's ascent to its descent (its
horizontal header's), not its em square, so the em is size · unitsPerEm /
(ascent - descent) pixels. Layout happens in text pixels, local pixels times
the transform's scale (rounded to 0.01, at most 4) times the device pixel ratio
times the backend's pixelsPerUnit(); there the size is cut to tenths, every
advance, kerning and letter spacing is rounded to whole pixels, and glyph boxes
start at whole pixels.
*/
struct TextRun {
	/** The font handle selected when the run was drawn. */
	int font;
	/** Every font of the context, indexed by handle. */
	const FontSource* fonts;
	int fontCount;
	/** Pixels per em of the run's font, before the transform. */
	float size;
	/** Extra advance between glyphs (not after the last), in pixels before the transform. */
	float letterSpacing;
	/** nvgFontBlur, in pixels; 0 is sharp. */
	float blur;
	/** The blur as drawn: the standard deviation, in device pixels, of the host's blur filter, which
	works on whole text pixels (so a blur under one of them is none); 0 is sharp. A Gaussian of that
	spread draws it closely enough. */
	float blurSigma;
	/** The context's transform when the run was drawn. */
	float xform[6];
	/** The run's origin (the start of its baseline after alignment), in device coordinates. */
	float x, y;
	const TextGlyph* glyphs;
	int glyphCount;
	/** The UTF-8 text of the run (not NUL-terminated). */
	const char* text;
	size_t textLength;
};

/** One public call on a context, as the caller made it (before any transform). */
struct DrawCall {
	enum {
		MAX_ARGS = 20,
		MAX_STRINGS = 2,
	};
	/** The function's name as in the API, e.g. "nvgRoundedRect". A string literal. */
	const char* name = "";
	/** The numeric arguments in parameter order. A colour counts as its r, g, b, a; a paint as
	xform[6], extent[2], radius, feather, innerColor, outerColor, image. Output pointers are left out. */
	float args[MAX_ARGS] = {};
	int argCount = 0;
	/** Bit k is set when args[k] is an int parameter (an enum, flag or handle). */
	uint32_t intArgs = 0;
	/** The string parameters, each up to its end (not NUL-terminated; "" when NULL was passed). */
	const char* strings[MAX_STRINGS] = {};
	size_t stringLengths[MAX_STRINGS] = {};
	int stringCount = 0;
	/** How many numeric arguments come before the strings in the parameter list. */
	int stringIndex = 0;
};

/** What a drawing context draws into. Not owned by the context; it must outlive its attachment. */
struct DrawBackend {
	virtual ~DrawBackend() {}

	/** nvgBeginFrame: a frame of width × height logical pixels at devicePixelRatio device pixels each.
	Contexts may also draw outside frames (the host draws single widgets that way). */
	virtual void beginFrame(float width, float height, float devicePixelRatio) {
		(void) width;
		(void) height;
		(void) devicePixelRatio;
	}
	/** Pixels of the backend's picture per device unit; text is laid out at this many times the
	pixels NanoVG would use for the context's transform (a window scaling its transform by its
	pixel ratio). Default 1. */
	virtual float pixelsPerUnit() const { return 1.f; }
	/** nvgCancelFrame: drop what was drawn since beginFrame. */
	virtual void cancelFrame() {}
	/** nvgEndFrame. */
	virtual void endFrame() {}

	/** nvgFill: fill every subpath with the nonzero rule, after orienting each solid subpath one way
	and each hole the other (reverse a subpath whose signed area has the wrong sign). */
	virtual void fill(const PathList& paths, const DrawState& state) = 0;
	/** nvgStroke: stroke every subpath; open ones get caps, closed ones are joined at the start. */
	virtual void stroke(const PathList& paths, const DrawState& state, const StrokeStyle& style) = 0;
	/** nvgText and each row of nvgTextBox with at least one glyph, filled with state. */
	virtual void text(const TextRun& run, const DrawState& state) = 0;

	/** Every public nvg* call made on the context, reported before the call takes effect.
	Default: ignored. Called only while this backend is attached. */
	virtual void call(const DrawCall& drawCall) {
		(void) drawCall;
	}
};

} // namespace headless
