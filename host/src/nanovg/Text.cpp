// Fonts (FreeType faces) and text layout, as NanoVG lays text out with its font
// stash. A font size spans the face's ascent to its descent (the horizontal
// header's), not its em square. Layout happens in text pixels, local pixels
// times the transform's scale and the pixel ratio: there the size is cut to
// tenths, each advance and each kerning plus letter spacing is rounded to whole
// pixels, and a glyph's box starts at a whole pixel. Advances, boxes and kerning
// come from the face's unhinted metrics in font units.
#include "Context.hpp"
#include "Utf8.hpp"
#include <algorithm>
#include <cmath>
#include FT_TRUETYPE_TABLES_H
#include FT_OUTLINE_H

using namespace headless;
using namespace headless::vg;

static const int HALIGN = NVG_ALIGN_LEFT | NVG_ALIGN_CENTER | NVG_ALIGN_RIGHT;

// C's conversion to an integer (towards zero) without its undefined cases:
// layout rounds this way, so negative positions round up.
static float whole(float v) {
	if (!std::isfinite(v))
		return 0.f;
	return std::trunc(std::max(-2e9f, std::min(2e9f, v)));
}

const GlyphMetrics& vg::Font::metrics(unsigned index) {
	static const GlyphMetrics none = {0.f, 0.f, 0.f, 0.f, 0.f, true, false};
	if (index >= glyphs.size())
		return none;
	GlyphMetrics& m = glyphs[index];
	if (!m.loaded) {
		m.loaded = true;
		if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) == 0) {
			FT_GlyphSlot slot = face->glyph;
			m.advance = (float) slot->metrics.horiAdvance;
			if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_contours > 0) {
				FT_BBox box;
				FT_Outline_Get_CBox(&slot->outline, &box);
				m.xMin = (float) box.xMin;
				m.yMin = (float) box.yMin;
				m.xMax = (float) box.xMax;
				m.yMax = (float) box.yMax;
				m.hasBox = true;
			}
		}
	}
	return m;
}

float vg::Font::kerning(unsigned left, unsigned right) {
	if (!FT_HAS_KERNING(face))
		return 0.f;
	FT_Vector k;
	if (FT_Get_Kerning(face, left, right, FT_KERNING_UNSCALED, &k) != 0)
		return 0.f;
	return (float) k.x;
}

vg::Font* NVGcontext::font(int handle) {
	if (handle < 0 || handle >= (int) fonts.size())
		return nullptr;
	return fonts[handle].get();
}

// Ascent, descent and line gap from the horizontal header; a face without one
// (or with an empty span there) falls back to FreeType's values, then its box.
static void verticalUnits(FT_Face face, float* ascent, float* descent, float* lineGap) {
	const TT_HoriHeader* hhea = (const TT_HoriHeader*) FT_Get_Sfnt_Table(face, FT_SFNT_HHEA);
	if (hhea && hhea->Ascender - hhea->Descender > 0) {
		*ascent = (float) hhea->Ascender;
		*descent = (float) hhea->Descender;
		*lineGap = (float) hhea->Line_Gap;
		return;
	}
	*ascent = (float) face->ascender;
	*descent = (float) face->descender;
	*lineGap = std::max(0.f, (float) face->height - (*ascent - *descent));
	if (*ascent - *descent <= 0.f) {
		*ascent = (float) face->bbox.yMax;
		*descent = (float) face->bbox.yMin;
		*lineGap = 0.f;
	}
	if (*ascent - *descent <= 0.f) {
		*ascent = (float) face->units_per_EM;
		*descent = 0.f;
	}
}

int NVGcontext::addFont(const char* name, const char* path, unsigned char* data, size_t size, bool ownsData) {
	if (!freetype)
		return -1;
	std::unique_ptr<vg::Font> f(new vg::Font);
	f->name = name;
	f->path = path;
	FT_Error error = data ? FT_New_Memory_Face(freetype, data, (FT_Long) size, 0, &f->face)
	                      : FT_New_Face(freetype, path, 0, &f->face);
	if (error != 0) {
		f->face = nullptr;
		return -1;
	}
	if (!FT_IS_SCALABLE(f->face) || f->face->units_per_EM == 0) {
		warnings.unsupported("nvgCreateFont with a bitmap-only font");
		return -1;
	}
	// Only now does the font own its bytes: a failed load leaves them with the caller.
	f->data = data;
	f->dataSize = size;
	f->ownsData = ownsData;
	f->unitsPerEm = (float) f->face->units_per_EM;
	float ascent = 0.f, descent = 0.f, lineGap = 0.f;
	verticalUnits(f->face, &ascent, &descent, &lineGap);
	f->span = ascent - descent;
	f->ascender = ascent / f->span;
	f->descender = descent / f->span;
	f->lineHeight = (f->span + lineGap) / f->span;
	GlyphMetrics unloaded = {0.f, 0.f, 0.f, 0.f, 0.f, false, false};
	f->glyphs.assign((size_t) std::max<FT_Long>(0, f->face->num_glyphs), unloaded);
	// Fonts stay where they are and never change, so the views of earlier fonts stay valid.
	FontSource source = {f->name.c_str(), f->path.c_str(), f->data, f->dataSize};
	fontSources.push_back(source);
	fonts.push_back(std::move(f));
	return (int) fonts.size() - 1;
}

// The glyph for a character: from the font, else from its first fallback that has it, else the font's missing glyph.
static void resolveGlyph(NVGcontext* ctx, int handle, uint32_t codepoint, int* glyphFont, unsigned* index) {
	vg::Font* f = ctx->font(handle);
	*glyphFont = handle;
	*index = FT_Get_Char_Index(f->face, codepoint);
	if (*index != 0)
		return;
	for (int fallback : f->fallbacks) {
		unsigned i = FT_Get_Char_Index(ctx->font(fallback)->face, codepoint);
		if (i != 0) {
			*glyphFont = fallback;
			*index = i;
			return;
		}
	}
}

TextLayout NVGcontext::textLayout() {
	const State& st = state();
	TextLayout at;
	// The transform's scale counts in steps of 0.01 and at most 4; the pixel ratio on top.
	float pixels = averageScale(st.xform) * (backend ? backend->pixelsPerUnit() : 1.f);
	float steps = std::isfinite(pixels) ? std::floor(std::min(pixels, 1e6f) / 0.01f + 0.5f) : 0.f;
	at.scale = std::min(steps * 0.01f, 4.f) * devicePixelRatio;
	// A transform that flattens everything (or a ratio that is not a positive number) is
	// measured as if unscaled, rather than giving bounds of infinities.
	if (!(at.scale > 0.f) || !std::isfinite(at.scale))
		at.scale = 1.f;
	// A negative or NaN size lays out as nothing rather than mirrored.
	float tenths = st.fontSize > 0.f ? whole(std::min(st.fontSize * at.scale * 10.f, 32767.f)) : 0.f;
	at.tenths = (int) tenths;
	at.size = tenths / 10.f;
	float spacing = st.letterSpacing * at.scale;
	at.letterSpacing = std::isfinite(spacing) ? spacing : 0.f;
	float blur = st.fontBlur * at.scale;
	at.blur = blur > 0.f ? (int) whole(std::min(blur, 20.f)) : 0;
	return at;
}

float NVGcontext::layout(const char* s, const char* end, const TextLayout& at) {
	const State& st = state();
	vg::Font* base = font(st.fontId);
	laid.clear();
	// Below two tenths of a pixel there are no glyphs: nothing advances or shows.
	bool drawn = at.tenths >= 2;
	float kernScale = at.size / base->span;
	float pad = (float) at.blur + 2.f;
	float pen = 0.f;
	bool hasPrevious = false;
	unsigned previous = 0;
	for (const char* p = s; p < end;) {
		LaidGlyph g = {};
		g.str = p;
		p = decodeUtf8(p, end, &g.codepoint);
		g.next = p;
		resolveGlyph(this, st.fontId, g.codepoint, &g.font, &g.index);
		g.x = pen;
		g.drawn = drawn;
		if (drawn) {
			vg::Font* f = font(g.font);
			const GlyphMetrics& m = f->metrics(g.index);
			float scale = at.size / f->span;
			// Kerning comes from the selected font's table even for a fallback's glyph.
			if (hasPrevious)
				pen += whole(base->kerning(previous, g.index) * kernScale + at.letterSpacing + 0.5f);
			g.penX = pen;
			float x0 = 0.f, y0 = 0.f, x1 = 0.f, y1 = 0.f;
			if (m.hasBox) {
				x0 = std::floor(m.xMin * scale);
				y0 = std::floor(-m.yMax * scale);
				x1 = std::ceil(m.xMax * scale);
				y1 = std::ceil(-m.yMin * scale);
			}
			g.offsetX = x0 - pad + 1.f;
			g.offsetY = y0 - pad + 1.f;
			g.width = x1 - x0 + 2.f * pad - 2.f;
			g.height = y1 - y0 + 2.f * pad - 2.f;
			// The advance is kept in tenths of a pixel, then rounded.
			float advanceTenths = whole(std::min(scale * m.advance * 10.f, 32767.f));
			pen += whole(advanceTenths / 10.f + 0.5f);
			previous = g.index;
			hasPrevious = true;
		}
		else {
			g.penX = pen;
			hasPrevious = false;
		}
		g.nextX = pen;
		laid.push_back(g);
	}
	return pen;
}

bool NVGcontext::verticalMetrics(float* ascender, float* descender, float* lineHeight) {
	vg::Font* f = font(state().fontId);
	if (!f)
		return false;
	TextLayout at = textLayout();
	float tenths = (float) at.tenths;
	if (ascender)
		*ascender = f->ascender * tenths / 10.f / at.scale;
	if (descender)
		*descender = f->descender * tenths / 10.f / at.scale;
	if (lineHeight)
		*lineHeight = f->lineHeight * tenths / 10.f / at.scale;
	return true;
}

// Top wins over middle, middle over baseline, baseline over bottom.
float NVGcontext::verticalAlignOffset(int align, const TextLayout& at) {
	vg::Font* f = font(state().fontId);
	if (!f)
		return 0.f;
	float tenths = (float) at.tenths;
	if (align & NVG_ALIGN_TOP)
		return f->ascender * tenths / 10.f;
	if (align & NVG_ALIGN_MIDDLE)
		return (f->ascender + f->descender) / 2.f * tenths / 10.f;
	if (align & NVG_ALIGN_BASELINE)
		return 0.f;
	if (align & NVG_ALIGN_BOTTOM)
		return f->descender * tenths / 10.f;
	return 0.f;
}

// Where a line of that width starts for the horizontal alignment bits: left wins
// over right, right over centre; none counts as left.
static float alignedStart(int align, float x, float width) {
	if (align & NVG_ALIGN_LEFT)
		return x;
	if (align & NVG_ALIGN_RIGHT)
		return x - width;
	if (align & NVG_ALIGN_CENTER)
		return x - width * 0.5f;
	return x;
}

// The left edge of a glyph's box for a line starting at startX (text pixels).
static float boxLeft(const LaidGlyph& g, float startX) {
	return whole(startX + g.penX + g.offsetX);
}

// The standard deviation, in text pixels, of the host's glyph blur for a blur of
// whole text pixels: along each axis it smooths forward and back twice with
// one pole p = exp(-2.3 / (blur / √3 + 1)), and each of those four passes has
// the variance p / (1 - p)².
static float blurSpread(int blur) {
	float p = std::exp(-2.3f / ((float) blur * 0.57735f + 1.f));
	return 2.f * std::sqrt(p) / (1.f - p);
}

float NVGcontext::drawText(float x, float y, const char* s, const char* end) {
	State& st = state();
	vg::Font* base = font(st.fontId);
	if (!base || !s)
		return x;
	end = endOf(s, end);
	if (end <= s)
		return x;
	TextLayout at = textLayout();
	float width = layout(s, end, at);
	float startX = alignedStart(st.textAlign, x * at.scale, width);
	float baseY = y * at.scale + verticalAlignOffset(st.textAlign, at);
	if (backend && st.fill.image == 0 && !laid.empty() && at.tenths >= 2) {
		runGlyphs.clear();
		for (const LaidGlyph& g : laid) {
			TextGlyph t;
			t.index = g.index;
			t.font = g.font;
			vg::Font* f = font(g.font);
			t.size = at.size / at.scale * f->unitsPerEm / f->span;
			// The origin of the glyph's outline inside its box, the box placed at whole pixels.
			float originX = boxLeft(g, startX) - g.offsetX;
			float originY = whole(baseY + g.offsetY) - g.offsetY;
			nvgTransformPoint(&t.x, &t.y, st.xform, originX / at.scale, originY / at.scale);
			t.textOffset = (int) (g.str - s);
			runGlyphs.push_back(t);
		}
		TextRun run;
		run.font = st.fontId;
		run.fonts = fontSources.data();
		run.fontCount = (int) fontSources.size();
		run.size = at.size / at.scale * base->unitsPerEm / base->span;
		run.letterSpacing = st.letterSpacing;
		run.blur = st.fontBlur;
		run.blurSigma = at.blur > 0 ? blurSpread(at.blur) / at.scale * averageScale(st.xform) : 0.f;
		std::memcpy(run.xform, st.xform, sizeof(run.xform));
		nvgTransformPoint(&run.x, &run.y, st.xform, startX / at.scale, baseY / at.scale);
		run.glyphs = runGlyphs.data();
		run.glyphCount = (int) runGlyphs.size();
		run.text = s;
		run.textLength = (size_t) (end - s);
		backend->text(run, drawState(st.fill));
	}
	return (startX + width) / at.scale;
}

namespace {

enum CharType {
	SPACE,
	NEWLINE,
	CHAR,
	/** Chinese, Japanese and Korean characters: a row may break before any of them. */
	IDEOGRAPH,
};

CharType charType(uint32_t c) {
	switch (c) {
		case '\t':
		case '\v':
		case '\f':
		case ' ':
		case 0xA0:
			return SPACE;
		case '\n':
		case '\r':
		case 0x85:
			return NEWLINE;
		default:
			break;
	}
	bool ideograph = (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3000 && c <= 0x30FF) || (c >= 0xFF00 && c <= 0xFFEF) ||
	                 (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0xAC00 && c <= 0xD7AF);
	return ideograph ? IDEOGRAPH : CHAR;
}

} // namespace

// Rows hold whole words where they fit: leading spaces are skipped, trailing ones do not
// count, a word that would cross the width goes to the next row (each ideograph counts as
// a word of its own, but one running on into other letters), and a word wider than the
// whole row is cut between characters. Every row holds at least one character.
int NVGcontext::breakLines(const char* s, const char* end, float breakRowWidth, NVGtextRow* rows, int maxRows) {
	if (!rows || maxRows <= 0 || !s || !font(state().fontId))
		return 0;
	end = endOf(s, end);
	if (end <= s)
		return 0;
	// Only as much text is laid out as maxRows rows can need, so that a caller
	// walking a long text a few rows at a time (nvgTextBox) does linear work in
	// all. A window found too short is doubled and the rows made again; rows are
	// kept only if making them never looked at the window's last glyph, which
	// the cut could have changed.
	TextLayout at = textLayout();
	for (size_t window = 256;; window *= 2) {
		const char* stop = (size_t) (end - s) > window ? s + window : end;
		while (stop < end && ((unsigned char) *stop & 0xC0) == 0x80)
			stop++;
		int count = breakLaidOut(s, stop, stop == end, breakRowWidth * at.scale, rows, maxRows, at);
		if (count >= 0)
			return count;
	}
}

// Makes the rows of s..stop (laid out here), the whole text when complete is
// set; returns -1 when rows of a longer window are needed. Widths are in text
// pixels here, local pixels in the rows.
int NVGcontext::breakLaidOut(const char* s, const char* stop, bool complete, float breakRowWidth, NVGtextRow* rows, int maxRows,
                             const TextLayout& at) {
	const char* end = stop;
	layout(s, end, at);

	int count = 0;
	// Advance of first..last, and the extent of their glyph boxes, relative to first's pen.
	auto emit = [&](const LaidGlyph* first, const LaidGlyph* last, const char* next) {
		NVGtextRow& row = rows[count++];
		row.start = first->str;
		row.end = last->next;
		row.next = next;
		row.width = (last->nextX - first->x) / at.scale;
		float minX = 0.f, maxX = 0.f;
		bool any = false;
		for (const LaidGlyph* g = first; g <= last; g++) {
			if (!g->drawn)
				continue;
			float left = boxLeft(*g, 0.f);
			minX = any ? std::min(minX, left) : left;
			maxX = any ? std::max(maxX, left + g->width) : left + g->width;
			any = true;
		}
		row.minx = any ? (minX - first->x) / at.scale : 0.f;
		row.maxx = any ? (maxX - first->x) / at.scale : 0.f;
		return count >= maxRows;
	};

	const LaidGlyph* rowStart = nullptr;
	// The row's last character that is not a space.
	const LaidGlyph* rowLast = nullptr;
	const LaidGlyph* wordStart = nullptr;
	// The last character before the latest break opportunity.
	const LaidGlyph* breakLast = nullptr;
	CharType prev = CHAR;
	const LaidGlyph* glyphs = laid.data();
	size_t n = laid.size();
	// The highest glyph looked at; the window's last one may be cut short.
	size_t looked = 0;
	auto done = [&]() { return complete || looked + 1 < n ? count : -1; };
	for (size_t i = 0; i < n; i++) {
		looked = i;
		const LaidGlyph* g = &glyphs[i];
		CharType type = charType(g->codepoint);
		if (type == NEWLINE) {
			const char* next = g->next;
			if (g->codepoint == '\r' && i + 1 < n) {
				looked = i + 1;
				if (glyphs[i + 1].codepoint == '\n') {
					next = glyphs[i + 1].next;
					i++;
				}
			}
			if (!rowStart) {
				NVGtextRow& row = rows[count++];
				row.start = row.end = g->str;
				row.next = next;
				row.width = row.minx = row.maxx = 0.f;
				if (count >= maxRows)
					return done();
			}
			else if (emit(rowStart, rowLast, next)) {
				return done();
			}
			rowStart = nullptr;
			continue;
		}
		if (!rowStart) {
			if (type == SPACE)
				continue;
			rowStart = rowLast = wordStart = g;
			breakLast = nullptr;
			prev = CHAR;
			continue;
		}
		if (type == SPACE) {
			if (prev == CHAR)
				breakLast = rowLast;
			prev = SPACE;
			continue;
		}
		if (type == IDEOGRAPH) {
			// As if a word ended just before it (after spaces, one already did).
			if (prev != SPACE)
				breakLast = rowLast;
			wordStart = g;
		}
		else if (prev == SPACE) {
			wordStart = g;
		}
		prev = CHAR;
		if (g->nextX - rowStart->x <= breakRowWidth || !(breakRowWidth == breakRowWidth)) {
			rowLast = g;
			continue;
		}
		if (wordStart != rowStart && breakLast) {
			// Wrap before the word.
			if (emit(rowStart, breakLast, wordStart->str))
				return done();
			rowStart = wordStart;
			breakLast = nullptr;
			if (g->nextX - rowStart->x <= breakRowWidth || wordStart == g) {
				rowLast = g;
				continue;
			}
		}
		// The word alone is too wide: cut it before this character.
		if (emit(rowStart, g - 1, g->str))
			return done();
		rowStart = rowLast = wordStart = g;
		breakLast = nullptr;
	}
	if (!complete)
		return -1;
	if (rowStart)
		emit(rowStart, rowLast, end);
	return count;
}

// Fonts

int nvgCreateFont(NVGcontext* ctx, const char* name, const char* filename) {
	if (missing(ctx, "nvgCreateFont"))
		return -1;
	ctx->report("nvgCreateFont", StrArg{name, nullptr}, StrArg{filename, nullptr});
	if (!name || !filename)
		return -1;
	return ctx->addFont(name, filename, nullptr, 0, false);
}

int nvgCreateFontMem(NVGcontext* ctx, const char* name, unsigned char* data, int ndata, int freeData) {
	if (missing(ctx, "nvgCreateFontMem"))
		return -1;
	ctx->report("nvgCreateFontMem", StrArg{name, nullptr}, ndata, freeData);
	if (!name || !data || ndata <= 0)
		return -1;
	return ctx->addFont(name, "", data, (size_t) ndata, freeData != 0);
}

static int findFont(NVGcontext* ctx, const char* name) {
	if (!name)
		return -1;
	for (size_t i = 0; i < ctx->fonts.size(); i++) {
		if (ctx->fonts[i]->name == name)
			return (int) i;
	}
	return -1;
}

int nvgFindFont(NVGcontext* ctx, const char* name) {
	if (missing(ctx, "nvgFindFont"))
		return -1;
	ctx->report("nvgFindFont", StrArg{name, nullptr});
	return findFont(ctx, name);
}

static int addFallback(NVGcontext* ctx, int baseFont, int fallbackFont) {
	vg::Font* base = ctx->font(baseFont);
	if (!base || !ctx->font(fallbackFont) || baseFont == fallbackFont)
		return 0;
	if ((int) base->fallbacks.size() >= MAX_FALLBACKS)
		return 0;
	base->fallbacks.push_back(fallbackFont);
	return 1;
}

int nvgAddFallbackFontId(NVGcontext* ctx, int baseFont, int fallbackFont) {
	if (missing(ctx, "nvgAddFallbackFontId"))
		return 0;
	ctx->report("nvgAddFallbackFontId", baseFont, fallbackFont);
	return addFallback(ctx, baseFont, fallbackFont);
}

int nvgAddFallbackFont(NVGcontext* ctx, const char* baseFont, const char* fallbackFont) {
	if (missing(ctx, "nvgAddFallbackFont"))
		return 0;
	ctx->report("nvgAddFallbackFont", StrArg{baseFont, nullptr}, StrArg{fallbackFont, nullptr});
	return addFallback(ctx, findFont(ctx, baseFont), findFont(ctx, fallbackFont));
}

// Text styles

void nvgFontSize(NVGcontext* ctx, float size) {
	if (missing(ctx, "nvgFontSize"))
		return;
	ctx->report("nvgFontSize", size);
	ctx->state().fontSize = size;
}

void nvgFontBlur(NVGcontext* ctx, float blur) {
	if (missing(ctx, "nvgFontBlur"))
		return;
	ctx->report("nvgFontBlur", blur);
	ctx->state().fontBlur = blur;
}

void nvgTextLetterSpacing(NVGcontext* ctx, float spacing) {
	if (missing(ctx, "nvgTextLetterSpacing"))
		return;
	ctx->report("nvgTextLetterSpacing", spacing);
	ctx->state().letterSpacing = spacing;
}

void nvgTextLineHeight(NVGcontext* ctx, float lineHeight) {
	if (missing(ctx, "nvgTextLineHeight"))
		return;
	ctx->report("nvgTextLineHeight", lineHeight);
	ctx->state().lineHeight = lineHeight;
}

void nvgTextAlign(NVGcontext* ctx, int align) {
	if (missing(ctx, "nvgTextAlign"))
		return;
	ctx->report("nvgTextAlign", align);
	ctx->state().textAlign = align;
}

void nvgFontFaceId(NVGcontext* ctx, int font) {
	if (missing(ctx, "nvgFontFaceId"))
		return;
	ctx->report("nvgFontFaceId", font);
	ctx->state().fontId = font;
}

void nvgFontFace(NVGcontext* ctx, const char* font) {
	if (missing(ctx, "nvgFontFace"))
		return;
	ctx->report("nvgFontFace", StrArg{font, nullptr});
	ctx->state().fontId = findFont(ctx, font);
}

// Text

float nvgText(NVGcontext* ctx, float x, float y, const char* string, const char* end) {
	if (missing(ctx, "nvgText"))
		return x;
	ctx->report("nvgText", x, y, StrArg{string, end});
	return ctx->drawText(x, y, string, end);
}

// Where a row of a text box starts: left wins over centre, centre over right.
// False (and start left alone) without any of the three bits.
static bool rowStart(int align, float x, float breakRowWidth, float rowWidth, float* start) {
	if (align & NVG_ALIGN_LEFT)
		*start = x;
	else if (align & NVG_ALIGN_CENTER)
		*start = x + breakRowWidth * 0.5f - rowWidth * 0.5f;
	else if (align & NVG_ALIGN_RIGHT)
		*start = x + breakRowWidth - rowWidth;
	else
		return false;
	return true;
}

// Breaks s..end into rows, a few at a time, and calls visit(row) for each in order.
template <typename Visit>
static void eachRow(NVGcontext* ctx, const char* s, const char* end, float breakRowWidth, Visit visit) {
	NVGtextRow rows[8];
	const char* p = s;
	while (p < end) {
		int n = ctx->breakLines(p, end, breakRowWidth, rows, 8);
		if (n <= 0)
			break;
		for (int i = 0; i < n; i++)
			visit(rows[i]);
		p = rows[n - 1].next;
	}
}

void nvgTextBox(NVGcontext* ctx, float x, float y, float breakRowWidth, const char* string, const char* end) {
	if (missing(ctx, "nvgTextBox"))
		return;
	ctx->report("nvgTextBox", x, y, breakRowWidth, StrArg{string, end});
	float lineh = 0.f;
	if (!string || !ctx->verticalMetrics(nullptr, nullptr, &lineh))
		return;
	end = endOf(string, end);
	State& st = ctx->state();
	int align = st.textAlign;
	if (!(align & HALIGN)) {
		// NanoVG places rows by these bits only, so its text box draws nothing at all.
		if (end > string)
			ctx->warnings.once("nvgTextBox with none of NVG_ALIGN_LEFT, NVG_ALIGN_CENTER and NVG_ALIGN_RIGHT draws nothing (as in NanoVG)");
		return;
	}
	// Each row is placed here and drawn left-aligned, with the vertical alignment asked for.
	st.textAlign = NVG_ALIGN_LEFT | (align & ~HALIGN);
	eachRow(ctx, string, end, breakRowWidth, [&](const NVGtextRow& row) {
		float rx = x;
		rowStart(align, x, breakRowWidth, row.width, &rx);
		ctx->drawText(rx, y, row.start, row.end);
		y += lineh * ctx->state().lineHeight;
	});
	ctx->state().textAlign = align;
}

float nvgTextBounds(NVGcontext* ctx, float x, float y, const char* string, const char* end, float* bounds) {
	if (missing(ctx, "nvgTextBounds"))
		return 0.f;
	ctx->report("nvgTextBounds", x, y, StrArg{string, end});
	vg::Font* f = ctx->font(ctx->state().fontId);
	if (!string || !f) {
		if (bounds) {
			bounds[0] = bounds[2] = x;
			bounds[1] = bounds[3] = y;
		}
		return 0.f;
	}
	end = endOf(string, end);
	int align = ctx->state().textAlign;
	TextLayout at = ctx->textLayout();
	float width = end > string ? ctx->layout(string, end, at) : 0.f;
	if (bounds) {
		// The start of the line and every glyph's box, measured from the unaligned start and
		// then moved; the line's full height from the ascender down.
		float startX = x * at.scale;
		float minX = startX, maxX = startX;
		if (end > string) {
			for (const LaidGlyph& g : ctx->laid) {
				if (!g.drawn)
					continue;
				float left = boxLeft(g, startX);
				minX = std::min(minX, left);
				maxX = std::max(maxX, left + g.width);
			}
		}
		float shift = alignedStart(align, 0.f, width);
		float tenths = (float) at.tenths;
		float top = y * at.scale + ctx->verticalAlignOffset(align, at) - f->ascender * tenths / 10.f;
		bounds[0] = (minX + shift) / at.scale;
		bounds[1] = top / at.scale;
		bounds[2] = (maxX + shift) / at.scale;
		bounds[3] = (top + f->lineHeight * tenths / 10.f) / at.scale;
	}
	return width / at.scale;
}

void nvgTextBoxBounds(NVGcontext* ctx, float x, float y, float breakRowWidth, const char* string, const char* end, float* bounds) {
	if (missing(ctx, "nvgTextBoxBounds"))
		return;
	ctx->report("nvgTextBoxBounds", x, y, breakRowWidth, StrArg{string, end});
	// The box always holds its corner (x, y), then every row's glyph boxes and line height.
	float minX = x, minY = y, maxX = x, maxY = y;
	vg::Font* f = ctx->font(ctx->state().fontId);
	float lineh = 0.f;
	if (string && f && ctx->verticalMetrics(nullptr, nullptr, &lineh)) {
		end = endOf(string, end);
		int align = ctx->state().textAlign;
		TextLayout at = ctx->textLayout();
		float tenths = (float) at.tenths;
		float rowTop = (ctx->verticalAlignOffset(align, at) - f->ascender * tenths / 10.f) / at.scale;
		float rowBottom = rowTop + f->lineHeight * tenths / 10.f / at.scale;
		float lineHeight = ctx->state().lineHeight;
		eachRow(ctx, string, end, breakRowWidth, [&](const NVGtextRow& row) {
			float rx = x;
			rowStart(align, x, breakRowWidth, row.width, &rx);
			minX = std::min(minX, rx + row.minx);
			maxX = std::max(maxX, rx + row.maxx);
			minY = std::min(minY, y + rowTop);
			maxY = std::max(maxY, y + rowBottom);
			y += lineh * lineHeight;
		});
	}
	if (bounds) {
		bounds[0] = minX;
		bounds[1] = minY;
		bounds[2] = maxX;
		bounds[3] = maxY;
	}
}

int nvgTextGlyphPositions(NVGcontext* ctx, float x, float y, const char* string, const char* end, NVGglyphPosition* positions, int maxPositions) {
	if (missing(ctx, "nvgTextGlyphPositions"))
		return 0;
	ctx->report("nvgTextGlyphPositions", x, y, StrArg{string, end}, maxPositions);
	(void) y;
	if (!string || !positions || maxPositions <= 0 || !ctx->font(ctx->state().fontId))
		return 0;
	end = endOf(string, end);
	if (end <= string)
		return 0;
	TextLayout at = ctx->textLayout();
	float width = ctx->layout(string, end, at);
	float startX = alignedStart(ctx->state().textAlign, x * at.scale, width);
	int count = 0;
	for (const LaidGlyph& g : ctx->laid) {
		if (count >= maxPositions)
			break;
		NVGglyphPosition& p = positions[count++];
		p.str = g.str;
		float penX = startX + g.x, nextX = startX + g.nextX;
		float left = g.drawn ? boxLeft(g, startX) : penX;
		float right = g.drawn ? left + g.width : nextX;
		p.x = penX / at.scale;
		p.minx = std::min(penX, left) / at.scale;
		p.maxx = std::max(nextX, right) / at.scale;
	}
	return count;
}

void nvgTextMetrics(NVGcontext* ctx, float* ascender, float* descender, float* lineh) {
	if (missing(ctx, "nvgTextMetrics"))
		return;
	ctx->report("nvgTextMetrics");
	if (!ctx->verticalMetrics(ascender, descender, lineh)) {
		if (ascender)
			*ascender = 0.f;
		if (descender)
			*descender = 0.f;
		if (lineh)
			*lineh = 0.f;
	}
}

int nvgTextBreakLines(NVGcontext* ctx, const char* string, const char* end, float breakRowWidth, NVGtextRow* rows, int maxRows) {
	if (missing(ctx, "nvgTextBreakLines"))
		return 0;
	ctx->report("nvgTextBreakLines", StrArg{string, end}, breakRowWidth, maxRows);
	return ctx->breakLines(string, end, breakRowWidth, rows, maxRows);
}
