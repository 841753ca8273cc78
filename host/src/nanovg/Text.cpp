// Fonts (FreeType faces) and text layout. The font size is pixels per em;
// advances and ink extents come from the face's unhinted metrics in font units,
// scaled to the size, so layout does not depend on the transform.
#include "Context.hpp"
#include "Utf8.hpp"
#include <algorithm>
#include <cmath>

using namespace headless;
using namespace headless::vg;

static const int HALIGN = NVG_ALIGN_LEFT | NVG_ALIGN_CENTER | NVG_ALIGN_RIGHT;

const GlyphMetrics& vg::Font::metrics(unsigned index) {
	static const GlyphMetrics none = {0.f, 0.f, 0.f, true, false};
	if (index >= glyphs.size())
		return none;
	GlyphMetrics& m = glyphs[index];
	if (!m.loaded) {
		m.loaded = true;
		if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) == 0) {
			const FT_Glyph_Metrics& gm = face->glyph->metrics;
			m.advance = (float) gm.horiAdvance;
			m.inkMin = (float) gm.horiBearingX;
			m.inkMax = (float) (gm.horiBearingX + gm.width);
			m.hasInk = gm.width > 0 && gm.height > 0;
		}
	}
	return m;
}

vg::Font* NVGcontext::font(int handle) {
	if (handle < 0 || handle >= (int) fonts.size())
		return nullptr;
	return fonts[handle].get();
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
	f->ascender = (float) f->face->ascender;
	f->descender = (float) f->face->descender;
	if (f->ascender == 0.f && f->descender == 0.f) {
		f->ascender = (float) f->face->bbox.yMax;
		f->descender = (float) f->face->bbox.yMin;
	}
	GlyphMetrics unloaded = {0.f, 0.f, 0.f, false, false};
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

static float fontSizeOf(const State& s) {
	// A negative or NaN size lays out as nothing rather than mirrored.
	return s.fontSize > 0.f ? s.fontSize : 0.f;
}

float NVGcontext::layout(const char* s, const char* end) {
	const State& st = state();
	float size = fontSizeOf(st);
	laid.clear();
	float pen = 0.f;
	for (const char* p = s; p < end;) {
		LaidGlyph g;
		g.str = p;
		p = decodeUtf8(p, end, &g.codepoint);
		g.next = p;
		resolveGlyph(this, st.fontId, g.codepoint, &g.font, &g.index);
		vg::Font* f = font(g.font);
		const GlyphMetrics& m = f->metrics(g.index);
		float scale = size / f->unitsPerEm;
		g.x = pen;
		g.nextX = pen + m.advance * scale + st.letterSpacing;
		g.hasInk = m.hasInk;
		g.inkMin = pen + m.inkMin * scale;
		g.inkMax = pen + m.inkMax * scale;
		laid.push_back(g);
		pen = g.nextX;
	}
	return pen;
}

bool NVGcontext::verticalMetrics(float* ascender, float* descender, float* lineHeight) {
	const State& st = state();
	vg::Font* f = font(st.fontId);
	if (!f)
		return false;
	float scale = fontSizeOf(st) / f->unitsPerEm;
	float a = f->ascender * scale, d = f->descender * scale;
	if (ascender)
		*ascender = a;
	if (descender)
		*descender = d;
	if (lineHeight)
		*lineHeight = (a - d) * st.lineHeight;
	return true;
}

float NVGcontext::verticalAlignOffset(int align) {
	float a = 0.f, d = 0.f;
	if (!verticalMetrics(&a, &d, nullptr))
		return 0.f;
	if (align & NVG_ALIGN_TOP)
		return a;
	if (align & NVG_ALIGN_MIDDLE)
		return (a + d) * 0.5f;
	if (align & NVG_ALIGN_BOTTOM)
		return d;
	return 0.f;
}

// Where a line of that width starts for the horizontal alignment bits; none counts as left.
static float alignedStart(int align, float x, float width) {
	if (align & NVG_ALIGN_LEFT)
		return x;
	if (align & NVG_ALIGN_CENTER)
		return x - width * 0.5f;
	if (align & NVG_ALIGN_RIGHT)
		return x - width;
	return x;
}

float NVGcontext::drawText(float x, float y, const char* s, const char* end) {
	State& st = state();
	if (!font(st.fontId) || !s)
		return x;
	end = endOf(s, end);
	if (end <= s)
		return x;
	float width = layout(s, end);
	float startX = alignedStart(st.textAlign, x, width);
	float baseY = y + verticalAlignOffset(st.textAlign);
	if (backend && st.fill.image == 0 && !laid.empty()) {
		runGlyphs.clear();
		for (const LaidGlyph& g : laid) {
			TextGlyph t;
			t.index = g.index;
			t.font = g.font;
			nvgTransformPoint(&t.x, &t.y, st.xform, startX + g.x, baseY);
			t.textOffset = (int) (g.str - s);
			runGlyphs.push_back(t);
		}
		TextRun run;
		run.font = st.fontId;
		run.fonts = fontSources.data();
		run.fontCount = (int) fontSources.size();
		run.size = fontSizeOf(st);
		run.letterSpacing = st.letterSpacing;
		run.blur = st.fontBlur;
		std::memcpy(run.xform, st.xform, sizeof(run.xform));
		nvgTransformPoint(&run.x, &run.y, st.xform, startX, baseY);
		run.glyphs = runGlyphs.data();
		run.glyphCount = (int) runGlyphs.size();
		run.text = s;
		run.textLength = (size_t) (end - s);
		backend->text(run, drawState(st.fill));
	}
	return startX + width;
}

namespace {

enum CharType {
	SPACE,
	NEWLINE,
	CHAR,
};

CharType charType(uint32_t c) {
	switch (c) {
		case '\t':
		case '\v':
		case '\f':
		case ' ':
			return SPACE;
		case '\n':
		case '\r':
		case 0x85:
			return NEWLINE;
		default:
			return CHAR;
	}
}

} // namespace

// Rows hold whole words where they fit: leading spaces are skipped, trailing ones do not
// count, a word that would cross the width goes to the next row, and a word wider than the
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
	for (size_t window = 256;; window *= 2) {
		const char* stop = (size_t) (end - s) > window ? s + window : end;
		while (stop < end && ((unsigned char) *stop & 0xC0) == 0x80)
			stop++;
		int count = breakLaidOut(s, stop, stop == end, breakRowWidth, rows, maxRows);
		if (count >= 0)
			return count;
	}
}

// Makes the rows of s..stop (laid out here), the whole text when complete is
// set; returns -1 when rows of a longer window are needed.
int NVGcontext::breakLaidOut(const char* s, const char* stop, bool complete, float breakRowWidth, NVGtextRow* rows, int maxRows) {
	const char* end = stop;
	layout(s, end);

	int count = 0;
	// Logical extent and ink of first..last, relative to first.
	auto emit = [&](const LaidGlyph* first, const LaidGlyph* last, const char* next) {
		NVGtextRow& row = rows[count++];
		row.start = first->str;
		row.end = last->next;
		row.next = next;
		row.width = last->nextX - first->x;
		row.minx = 0.f;
		row.maxx = row.width;
		for (const LaidGlyph* g = first; g <= last; g++) {
			if (g->hasInk) {
				row.minx = std::min(row.minx, g->inkMin - first->x);
				row.maxx = std::max(row.maxx, g->inkMax - first->x);
			}
		}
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
		if (prev == SPACE)
			wordStart = g;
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

// Row placement inside a box of width breakRowWidth; no horizontal bit counts as left.
static float rowOffset(int align, float breakRowWidth, float rowWidth) {
	if (align & NVG_ALIGN_LEFT)
		return 0.f;
	if (align & NVG_ALIGN_CENTER)
		return (breakRowWidth - rowWidth) * 0.5f;
	if (align & NVG_ALIGN_RIGHT)
		return breakRowWidth - rowWidth;
	return 0.f;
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
	// Each row is placed here and drawn left-aligned, with the vertical alignment asked for.
	st.textAlign = NVG_ALIGN_LEFT | (align & ~HALIGN);
	eachRow(ctx, string, end, breakRowWidth, [&](const NVGtextRow& row) {
		ctx->drawText(x + rowOffset(align, breakRowWidth, row.width), y, row.start, row.end);
		y += lineh;
	});
	ctx->state().textAlign = align;
}

float nvgTextBounds(NVGcontext* ctx, float x, float y, const char* string, const char* end, float* bounds) {
	if (missing(ctx, "nvgTextBounds"))
		return 0.f;
	ctx->report("nvgTextBounds", x, y, StrArg{string, end});
	float ascender = 0.f, descender = 0.f;
	if (!string || !ctx->verticalMetrics(&ascender, &descender, nullptr)) {
		if (bounds) {
			bounds[0] = bounds[2] = x;
			bounds[1] = bounds[3] = y;
		}
		return 0.f;
	}
	end = endOf(string, end);
	int align = ctx->state().textAlign;
	float width = end > string ? ctx->layout(string, end) : 0.f;
	float startX = alignedStart(align, x, width);
	float baseY = y + ctx->verticalAlignOffset(align);
	if (bounds) {
		// The start of the line and the ink of every glyph; the line's full height.
		float minX = startX, maxX = startX;
		if (end > string) {
			for (const LaidGlyph& g : ctx->laid) {
				if (g.hasInk) {
					minX = std::min(minX, startX + g.inkMin);
					maxX = std::max(maxX, startX + g.inkMax);
				}
			}
		}
		bounds[0] = minX;
		bounds[1] = baseY - ascender;
		bounds[2] = maxX;
		bounds[3] = baseY - descender;
	}
	return width;
}

void nvgTextBoxBounds(NVGcontext* ctx, float x, float y, float breakRowWidth, const char* string, const char* end, float* bounds) {
	if (missing(ctx, "nvgTextBoxBounds"))
		return;
	ctx->report("nvgTextBoxBounds", x, y, breakRowWidth, StrArg{string, end});
	float minX = x, minY = y, maxX = x, maxY = y;
	float ascender = 0.f, descender = 0.f, lineh = 0.f;
	if (string && ctx->verticalMetrics(&ascender, &descender, &lineh)) {
		end = endOf(string, end);
		int align = ctx->state().textAlign;
		float offsetY = ctx->verticalAlignOffset(align);
		bool first = true;
		eachRow(ctx, string, end, breakRowWidth, [&](const NVGtextRow& row) {
			float rx = x + rowOffset(align, breakRowWidth, row.width);
			float r[4] = {rx + row.minx, y + offsetY - ascender, rx + row.maxx, y + offsetY - descender};
			if (first) {
				minX = r[0];
				minY = r[1];
				maxX = r[2];
				maxY = r[3];
				first = false;
			}
			else {
				minX = std::min(minX, r[0]);
				minY = std::min(minY, r[1]);
				maxX = std::max(maxX, r[2]);
				maxY = std::max(maxY, r[3]);
			}
			y += lineh;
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
	float width = ctx->layout(string, end);
	float startX = alignedStart(ctx->state().textAlign, x, width);
	int count = 0;
	for (const LaidGlyph& g : ctx->laid) {
		if (count >= maxPositions)
			break;
		NVGglyphPosition& p = positions[count++];
		p.str = g.str;
		p.x = startX + g.x;
		p.minx = startX + (g.hasInk ? std::min(g.x, g.inkMin) : g.x);
		p.maxx = startX + (g.hasInk ? std::max(g.nextX, g.inkMax) : g.nextX);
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
