// Fonts and single-line text: loading, advances, alignment, metrics, bounds,
// glyph positions and UTF-8, with Vera Bold's known metrics.
#include "DrawingFixture.hpp"

#include "TestHost.hpp"

#include <cstdlib>

using namespace drawingtest;

namespace {

class TextTest : public FontTest {};

// Handles count up from the fixture's font at 0, and failed loads use none up: after three
// failures "second" still gets 1. The fallback calls report differently, with 1 for success and 0
// for failure.
TEST_F(TextTest, CreateFontGivesHandlesAndMinusOneOnFailure) {
	EXPECT_EQ(font, 0);
	EXPECT_EQ(nvgCreateFont(vg, "missing", ostreltest::fixture("drawing/no-such-font.ttf").c_str()), -1);
	EXPECT_EQ(nvgCreateFont(vg, "notAFont", ostreltest::fixture("drawing/not-a-font.ttf").c_str()), -1);
	// The file is a good font here; the missing name alone makes it fail.
	EXPECT_EQ(nvgCreateFont(vg, NULL, veraBoldPath().c_str()), -1);
	EXPECT_EQ(nvgCreateFont(vg, "second", veraBoldPath().c_str()), 1);
	EXPECT_EQ(nvgFindFont(vg, "second"), 1);
	EXPECT_EQ(nvgFindFont(vg, "vera"), 0);
	EXPECT_EQ(nvgFindFont(vg, "missing"), -1);
	EXPECT_EQ(nvgFindFont(vg, NULL), -1);

	EXPECT_EQ(nvgAddFallbackFontId(vg, 0, 1), 1);
	// Together with the line above this makes the two fonts each other's fallback, and such a loop
	// is accepted.
	EXPECT_EQ(nvgAddFallbackFont(vg, "second", "vera"), 1);
	EXPECT_EQ(nvgAddFallbackFontId(vg, 0, 7), 0);
	EXPECT_EQ(nvgAddFallbackFontId(vg, -1, 0), 0);
	EXPECT_EQ(nvgAddFallbackFont(vg, "vera", "missing"), 0);
}

TEST_F(TextTest, FontFaceSelectsByNameAndAnUnknownNameDrawsNothing) {
	nvgCreateFont(vg, "other", veraBoldPath().c_str());
	nvgFontFace(vg, "other");
	nvgText(vg, 0, 0, "a", NULL);
	ASSERT_EQ(recorder.texts().size(), 1u);
	EXPECT_EQ(recorder.texts()[0].font, 1);
	EXPECT_EQ(recorder.texts()[0].fontPath, veraBoldPath());

	nvgFontFace(vg, "nobody");
	// Selecting an unknown name does not keep the earlier font: "other" would have drawn a second
	// text and moved x on from 4.
	EXPECT_EQ(nvgText(vg, 4, 0, "a", NULL), 4.f);
	EXPECT_EQ(recorder.texts().size(), 1u);
}

TEST_F(TextTest, FontsFromMemoryLoadAndAreFreedWhenOwned) {
	std::vector<unsigned char> bytes = veraBoldBytes();
	ASSERT_FALSE(bytes.empty());
	// The last argument, 0, leaves the buffer with the caller, so `bytes` remains the vector's to
	// release.
	int kept = nvgCreateFontMem(vg, "kept", bytes.data(), (int) bytes.size(), 0);
	EXPECT_EQ(kept, 1);

	// Allocated with malloc because ownership passes to the context, which frees it; releasing it
	// here as well would be a double free.
	unsigned char* owned = (unsigned char*) std::malloc(bytes.size());
	std::memcpy(owned, bytes.data(), bytes.size());
	int given = nvgCreateFontMem(vg, "given", owned, (int) bytes.size(), 1);
	EXPECT_EQ(given, 2);

	unsigned char junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	EXPECT_EQ(nvgCreateFontMem(vg, "junk", junk, 8, 0), -1);
	EXPECT_EQ(nvgCreateFontMem(vg, "empty", NULL, 0, 0), -1);

	// Selects the owned memory font, handle 2, and expects the same advance as from the file.
	nvgFontFaceId(vg, given);
	EXPECT_FLOAT_EQ(nvgText(vg, 0, 0, "a", NULL), A);
	ASSERT_EQ(recorder.texts().size(), 1u);
	EXPECT_EQ(recorder.texts()[0].fontPath, "") << "a memory font has no file";
	// The context frees `owned` when it goes; leak checking catches it otherwise.
}

TEST_F(TextTest, FontMinusOneDrawsNothingAndReturnsX) {
	// -1 is what a failed load returns, so a caller that never checks can pass it straight on; 99
	// is a handle that was never given out.
	nvgFontFaceId(vg, -1);
	EXPECT_EQ(nvgText(vg, 12.5f, 3, "abc", NULL), 12.5f);
	nvgFontFaceId(vg, 99);
	EXPECT_EQ(nvgText(vg, 12.5f, 3, "abc", NULL), 12.5f);
	nvgTextBox(vg, 0, 0, 100, "abc", NULL);
	EXPECT_TRUE(recorder.texts().empty());
	// The call log counts calls that draw nothing too, and the text box does not show up in it as
	// an nvgText call.
	EXPECT_EQ(recorder.count("nvgText"), 2u);
	// Starting from 1 makes the zeros below prove that the metrics were written and not left
	// alone.
	float asc = 1, desc = 1, lineh = 1;
	nvgTextMetrics(vg, &asc, &desc, &lineh);
	EXPECT_EQ(asc, 0.f);
	EXPECT_EQ(lineh, 0.f);
}

struct AdvanceCase {
	const char* name;
	const char* text;
	int align;
	// Pixels added between neighbouring glyphs, not after the last one.
	float spacing;
	float size;
	/** The return value for x = 30. */
	float returned;
	/** Where the run starts. */
	float startX;
	/** Where the first glyph's origin is drawn: its box starts on a whole pixel. */
	float firstGlyphX;
};

void PrintTo(const AdvanceCase& c, std::ostream* os) {
	*os << c.name;
}

class TextAdvanceTest : public TextTest, public ::testing::WithParamInterface<AdvanceCase> {};

TEST_P(TextAdvanceTest, ReturnsTheXAfterTheLastGlyph) {
	const AdvanceCase& c = GetParam();
	nvgTextAlign(vg, c.align);
	nvgTextLetterSpacing(vg, c.spacing);
	nvgFontSize(vg, c.size);
	EXPECT_NEAR(nvgText(vg, 30, 50, c.text, NULL), c.returned, 1e-4f);
	// Nothing is recorded for an empty string or a size under 0.2, so there is no texts()[0] to
	// look at. The 0.19 case cuts to 0.1.
	if (c.text[0] == '\0' || c.size < 0.2f) {
		EXPECT_TRUE(recorder.texts().empty());
		return;
	}
	ASSERT_EQ(recorder.texts().size(), 1u);
	const headless::RecordedText& t = recorder.texts()[0];
	EXPECT_NEAR(t.x, c.startX, 1e-4f);
	EXPECT_EQ(t.y, 50.f);
	// The size is cut, not rounded, to tenths: 14.69 gives trunc(146.9) / 10 = 14.6.
	float cut = std::trunc(c.size * 10) / 10;
	// A font size here spans ascender to descender, which is SPAN font units, while the recorder
	// holds pixels per em, hence the conversion.
	EXPECT_FLOAT_EQ(t.size, cut * VeraBold::UNITS_PER_EM / VeraBold::SPAN) << "pixels per em";
	EXPECT_EQ(t.letterSpacing, c.spacing);
	EXPECT_EQ(t.text, c.text);
	// Bytes can stand for glyphs because the texts in these cases are plain ASCII.
	ASSERT_EQ(t.glyphs.size(), std::strlen(c.text));
	EXPECT_NEAR(t.glyphs[0].x, c.firstGlyphX, 1e-4f);
	// Limited to "aa" because the check takes an a's advance off the end of the run. Centred with
	// spacing 3, the run is 2 * A + 3 wide, which leaves A + 3 between the glyphs; both are moved
	// to whole pixels by the same amount, so the distance survives.
	if (std::string(c.text) == "aa") {
		// The second glyph sits the first one's advance and the spacing further on.
		float last = VeraBold::advance(VeraBold::ADVANCE_A, cut);
		EXPECT_NEAR(t.glyphs[1].x - t.glyphs[0].x, c.returned - c.startX - last, 1e-4f);
		EXPECT_EQ(t.glyphs[1].textOffset, 1);
	}
}

using V = VeraBold;
const float T = V::advance(V::ADVANCE_T), O = V::advance(V::ADVANCE_O);

// Spacing counts once for two glyphs: "ab" with 2 ends at 30 + A + B + 2. Kerning and spacing go
// into V::between together, as rounding them one by one could give another pixel. Centred "aa"
// with spacing 3 is 2 * A + 3 wide and starts at 30 - A - 1.5; A is whole, so the first glyph is
// floored to 30 - A - 2. With both the right and centre bits set, right wins.
INSTANTIATE_TEST_SUITE_P(Drawing, TextAdvanceTest, ::testing::Values(
	AdvanceCase{"left", "ab", NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE, 0, 16, 30 + A + B, 30, 30},
	AdvanceCase{"letterSpacingBetweenGlyphs", "ab", NVG_ALIGN_LEFT, 2, 16, 30 + A + B + 2, 30, 30},
	AdvanceCase{"negativeSpacingRoundsTowardsZero", "aa", NVG_ALIGN_LEFT, -1, 16, 30 + 2 * A + V::between(0, -1), 30, 30},
	AdvanceCase{"negativeSpacing", "aa", NVG_ALIGN_LEFT, -2, 16, 30 + 2 * A + V::between(0, -2), 30, 30},
	AdvanceCase{"kerning", "To", NVG_ALIGN_LEFT, 0, 16, 30 + T + V::between(V::KERN_T_O, 0) + O, 30, 30},
	AdvanceCase{"kerningAndSpacingRoundTogether", "To", NVG_ALIGN_LEFT, -2, 16, 30 + T + V::between(V::KERN_T_O, -2) + O, 30, 30},
	AdvanceCase{"doubleSize", "aa", NVG_ALIGN_LEFT, 0, 32, 30 + 2 * V::advance(V::ADVANCE_A, 32), 30, 30},
	AdvanceCase{"sizeCutToTenths", "aa", NVG_ALIGN_LEFT, 0, 14.69f, 30 + 2 * V::advance(V::ADVANCE_A, 14.6f), 30, 30},
	AdvanceCase{"centre", "aa", NVG_ALIGN_CENTER, 0, 16, 30 + A, 30 - A, 30 - A},
	AdvanceCase{"centreWithSpacing", "aa", NVG_ALIGN_CENTER, 3, 16, 30 + A + 1.5f, 30 - A - 1.5f, std::floor(30 - A - 1.5f)},
	AdvanceCase{"right", "aa", NVG_ALIGN_RIGHT, 0, 16, 30, 30 - 2 * A, 30 - 2 * A},
	AdvanceCase{"rightWinsOverCentre", "aa", NVG_ALIGN_RIGHT | NVG_ALIGN_CENTER, 0, 16, 30, 30 - 2 * A, 30 - 2 * A},
	AdvanceCase{"noHorizontalBitIsLeft", "aa", NVG_ALIGN_BASELINE, 0, 16, 30 + 2 * A, 30, 30},
	AdvanceCase{"emptyString", "", NVG_ALIGN_LEFT, 0, 16, 30, 30, 30},
	AdvanceCase{"belowTwoTenthsOfAPixelNothing", "aa", NVG_ALIGN_LEFT, 0, 0.19f, 30, 30, 30}
), ostreltest::caseName<AdvanceCase>);

TEST_F(TextTest, TextUpToEndStopsThere) {
	const char* s = "abW";
	EXPECT_FLOAT_EQ(nvgText(vg, 0, 0, s, s + 2), A + B);
	// An empty range returns x unchanged and records nothing, which is why a single text is
	// expected below.
	EXPECT_EQ(nvgText(vg, 7, 0, s, s), 7.f);
	ASSERT_EQ(recorder.texts().size(), 1u);
	EXPECT_EQ(recorder.texts()[0].text, "ab");
}

struct VerticalCase {
	const char* name;
	int align;
	// Added to y to get the baseline; positive is down.
	float offset;
};

void PrintTo(const VerticalCase& c, std::ostream* os) {
	*os << c.name;
}

class VerticalAlignTest : public TextTest, public ::testing::WithParamInterface<VerticalCase> {};

TEST_P(VerticalAlignTest, MovesTheBaseline) {
	nvgTextAlign(vg, NVG_ALIGN_LEFT | GetParam().align);
	nvgText(vg, 0, 100, "a", NULL);
	ASSERT_EQ(recorder.texts().size(), 1u);
	EXPECT_FLOAT_EQ(recorder.texts()[0].y, 100 + GetParam().offset);
	// The glyph's box starts on a whole pixel, so its baseline does too.
	EXPECT_FLOAT_EQ(recorder.texts()[0].glyphs[0].y, std::floor(100 + GetParam().offset));
}

// Top puts the baseline ASC below y; bottom lifts it above y, as DESC is negative. When bits are
// combined, top and baseline each win over bottom.
INSTANTIATE_TEST_SUITE_P(Drawing, VerticalAlignTest, ::testing::Values(
	VerticalCase{"baseline", NVG_ALIGN_BASELINE, 0},
	VerticalCase{"top", NVG_ALIGN_TOP, ASC},
	VerticalCase{"middle", NVG_ALIGN_MIDDLE, (ASC + DESC) / 2},
	VerticalCase{"bottom", NVG_ALIGN_BOTTOM, DESC},
	VerticalCase{"topWinsOverBottom", NVG_ALIGN_TOP | NVG_ALIGN_BOTTOM, ASC},
	VerticalCase{"baselineWinsOverBottom", NVG_ALIGN_BASELINE | NVG_ALIGN_BOTTOM, 0},
	VerticalCase{"noVerticalBitIsBaseline", 0, 0}
), ostreltest::caseName<VerticalCase>);

TEST_F(TextTest, RunsAreTransformedAndLaidOutAtTheirPixels) {
	// The scale comes after the translation and so applies to the text's position first: (1, 1)
	// becomes (5 + 2 × 1, 7 + 2 × 1) = (7, 9).
	nvgTranslate(vg, 5, 7);
	nvgScale(vg, 2, 2);
	nvgFillColor(vg, nvgRGB(255, 0, 0));
	// Laid out at 32 pixels: each advance rounded there, so half pixels count here.
	float a32 = V::advance(V::ADVANCE_A, 32);
	// The return value is in local units: two advances of a32 pixels, divided by the scale of 2,
	// add a32 to x.
	EXPECT_FLOAT_EQ(nvgText(vg, 1, 1, "aa", NULL), 1 + a32);
	ASSERT_EQ(recorder.texts().size(), 1u);
	const headless::RecordedText& t = recorder.texts()[0];
	EXPECT_FLOAT_EQ(t.x, 7.f);
	EXPECT_FLOAT_EQ(t.y, 9.f);
	EXPECT_FLOAT_EQ(t.glyphs[1].x, 7 + a32);
	EXPECT_EQ(t.xform[0], 2.f);
	EXPECT_EQ(t.xform[4], 5.f);
	// The recorded size is the local one, 16 and not 32; the scale is kept apart in xform.
	EXPECT_FLOAT_EQ(t.size, 16 * V::UNITS_PER_EM / V::SPAN);
	EXPECT_EQ(t.state.paint.innerColor.r, 1.f);
	EXPECT_EQ(t.state.paint.innerColor.g, 0.f);
	EXPECT_EQ(t.glyphs[0].font, font);
	// Glyph 0 is the missing glyph in a TrueType font, so a higher index means the letter was
	// found.
	EXPECT_GT(t.glyphs[0].index, 0u);
	EXPECT_EQ(recorder.calls()[t.callIndex].name, "nvgText");
}

struct LayoutScaleCase {
	const char* name;
	float scale;
	float pixelRatio;
	/** Pixels per local pixel that text is laid out at. */
	float laidOutAt;
};

void PrintTo(const LayoutScaleCase& c, std::ostream* os) {
	*os << c.name;
}

class LayoutScaleTest : public TextTest, public ::testing::WithParamInterface<LayoutScaleCase> {};

TEST_P(LayoutScaleTest, AdvancesAreRoundedAtTheLayoutsPixels) {
	const LayoutScaleCase& c = GetParam();
	nvgBeginFrame(vg, 100, 100, c.pixelRatio);
	// Beginning a frame resets the drawing state, so the font is chosen again and the scale is set
	// only afterwards. The size is not set again, and the sums below count on 16.
	nvgFontFaceId(vg, font);
	nvgScale(vg, c.scale, c.scale);
	// At a scale of 1.234 text is laid out at 1.23, so the size is 16 × 1.23 = 19.68, cut to 19.6.
	// The advance is rounded at that size and then divided by 1.23, so it need not be whole in
	// local pixels.
	float size = std::trunc(16 * c.laidOutAt * 10) / 10;
	EXPECT_FLOAT_EQ(nvgText(vg, 0, 0, "a", NULL), V::advance(V::ADVANCE_A, size) / c.laidOutAt);
}

// The transform's scale is cut to hundredths and capped at 4, and the pixel ratio multiplies it
// after the cap: 7 with ratio 2 gives 4 × 2 = 8. A scale of 0 is laid out at 1, which avoids
// dividing by zero.
INSTANTIATE_TEST_SUITE_P(Drawing, LayoutScaleTest, ::testing::Values(
	LayoutScaleCase{"unscaled", 1, 1, 1},
	LayoutScaleCase{"transformScale", 2.5f, 1, 2.5f},
	LayoutScaleCase{"toAHundredth", 1.234f, 1, 1.23f},
	LayoutScaleCase{"transformScaleAtMostFour", 7, 1, 4},
	LayoutScaleCase{"pixelRatio", 1, 2, 2},
	LayoutScaleCase{"pixelRatioOnTopOfTheCap", 7, 2, 8},
	LayoutScaleCase{"flattenedMeasuresUnscaled", 0, 1, 1}
), ostreltest::caseName<LayoutScaleCase>);

TEST_F(TextTest, MetricsSpanTheSizeFromAscenderToDescender) {
	float asc, desc, lineh;
	nvgTextMetrics(vg, &asc, &desc, &lineh);
	EXPECT_FLOAT_EQ(asc, ASC);
	EXPECT_FLOAT_EQ(desc, DESC);
	EXPECT_FLOAT_EQ(lineh, 16.f);
	EXPECT_FLOAT_EQ(asc - desc, 16.f);
	// The line height is the font's: nvgTextLineHeight spaces text box rows only.
	nvgFontSize(vg, 32.06f);
	nvgTextLineHeight(vg, 1.5f);
	nvgTextMetrics(vg, &asc, &desc, &lineh);
	EXPECT_FLOAT_EQ(asc, 2 * ASC) << "the size is cut to tenths";
	EXPECT_FLOAT_EQ(lineh, 32.f);
	// Each output is optional; this call only has to return without writing through a null
	// pointer.
	nvgTextMetrics(vg, NULL, NULL, NULL);
}

TEST_F(TextTest, BoundsCoverTheStartTheGlyphBoxesAndTheLine) {
	float bounds[4];
	// The return value is the advance alone, without x, while the bounds are absolute and follow
	// the glyph boxes, so their width can differ from it.
	EXPECT_FLOAT_EQ(nvgTextBounds(vg, 10, 20, "ab", NULL, bounds), A + B);
	EXPECT_FLOAT_EQ(bounds[0], 10 + V::boxLeft(V::BOX_A_LEFT));
	EXPECT_FLOAT_EQ(bounds[1], 20 - ASC);
	EXPECT_FLOAT_EQ(bounds[2], 10 + A + V::boxRight(V::BOX_B_RIGHT));
	EXPECT_FLOAT_EQ(bounds[3], 20 - DESC);

	nvgTextAlign(vg, NVG_ALIGN_RIGHT | NVG_ALIGN_TOP);
	EXPECT_FLOAT_EQ(nvgTextBounds(vg, 10, 20, "ab", NULL, bounds), A + B);
	// Right alignment ends the run at x = 10, so it starts at 10 - (A + B), and the box is
	// measured from there.
	EXPECT_FLOAT_EQ(bounds[0], 10 - A - B + V::boxLeft(V::BOX_A_LEFT));
	EXPECT_FLOAT_EQ(bounds[1], 20.f);
	EXPECT_TRUE(recorder.texts().empty()) << "measuring draws nothing";

	// Replaces the whole alignment, dropping the top bit too; without a vertical bit y is the
	// baseline again.
	nvgTextAlign(vg, NVG_ALIGN_LEFT);
	EXPECT_EQ(nvgTextBounds(vg, 3, 4, "", NULL, bounds), 0.f);
	EXPECT_EQ(bounds[0], 3.f);
	EXPECT_EQ(bounds[2], 3.f);
}

TEST_F(TextTest, GlyphPositionsFollowTheAdvances) {
	const char* s = "abW";
	NVGglyphPosition p[4];
	ASSERT_EQ(nvgTextGlyphPositions(vg, 10, 0, s, NULL, p, 4), 3);
	EXPECT_EQ(p[0].str, s);
	EXPECT_EQ(p[2].str, s + 2);
	EXPECT_FLOAT_EQ(p[0].x, 10.f);
	EXPECT_FLOAT_EQ(p[1].x, 10 + A);
	EXPECT_FLOAT_EQ(p[2].x, 10 + A + B);
	// From the pen or the glyph's box, whichever reaches further.
	EXPECT_FLOAT_EQ(p[1].minx, 10 + A + std::min(0.f, V::boxLeft(V::BOX_B_LEFT)));
	EXPECT_FLOAT_EQ(p[1].maxx, 10 + A + std::max(B, V::boxRight(V::BOX_B_RIGHT)));
	// The count is capped by the array's size, not by the three characters in the text.
	EXPECT_EQ(nvgTextGlyphPositions(vg, 10, 0, s, NULL, p, 2), 2);
	EXPECT_EQ(nvgTextGlyphPositions(vg, 10, 0, s, NULL, NULL, 2), 0);
}

struct OutlandishCase {
	const char* name;
	// A plain function pointer, so the lambdas below must not capture anything.
	void (*apply)(NVGcontext* vg);
};

void PrintTo(const OutlandishCase& c, std::ostream* os) {
	*os << c.name;
}

class OutlandishTextTest : public TextTest, public ::testing::WithParamInterface<OutlandishCase> {};

// Settings that are not sensible numbers still lay text out at finite places.
TEST_P(OutlandishTextTest, LayoutStaysFinite) {
	GetParam().apply(vg);
	// Has to follow apply(), since the pixel ratio cases begin a new frame and that resets the
	// text state.
	nvgFontFaceId(vg, font);
	EXPECT_TRUE(std::isfinite(nvgText(vg, 5, 5, "To a", NULL)));
	float bounds[4];
	EXPECT_TRUE(std::isfinite(nvgTextBounds(vg, 5, 5, "To a", NULL, bounds)));
	nvgTextBoxBounds(vg, 5, 5, 40, "To a b", NULL, bounds);
	for (float b : bounds)
		EXPECT_TRUE(std::isfinite(b));
	nvgTextBox(vg, 5, 5, 40, "To a b", NULL);
	for (const headless::RecordedText& t : recorder.texts())
		EXPECT_TRUE(std::isfinite(t.size)) << t.text;
	// Starting from NAN makes the check below fail for any metric that is not written.
	float asc = NAN, desc = NAN, lineh = NAN;
	nvgTextMetrics(vg, &asc, &desc, &lineh);
	EXPECT_TRUE(std::isfinite(asc) && std::isfinite(desc) && std::isfinite(lineh));
}

// 1e30 is itself a finite float, but multiplying two such values passes the largest float, about
// 3.4e38, and gives infinity. In the same way 1e-30 squared underflows to 0, which is dangerous as
// a divisor.
INSTANTIATE_TEST_SUITE_P(Drawing, OutlandishTextTest, ::testing::Values(
	OutlandishCase{"nanSpacing", [](NVGcontext* vg) { nvgTextLetterSpacing(vg, NAN); }},
	OutlandishCase{"hugeSpacing", [](NVGcontext* vg) { nvgTextLetterSpacing(vg, 1e30f); }},
	OutlandishCase{"hugeNegativeSpacing", [](NVGcontext* vg) { nvgTextLetterSpacing(vg, -1e30f); }},
	OutlandishCase{"nanBlur", [](NVGcontext* vg) { nvgFontBlur(vg, NAN); }},
	OutlandishCase{"hugeBlur", [](NVGcontext* vg) { nvgFontBlur(vg, 1e30f); }},
	OutlandishCase{"negativeBlur", [](NVGcontext* vg) { nvgFontBlur(vg, -5); }},
	OutlandishCase{"nanPixelRatio", [](NVGcontext* vg) { nvgBeginFrame(vg, 10, 10, NAN); }},
	OutlandishCase{"negativePixelRatio", [](NVGcontext* vg) { nvgBeginFrame(vg, 10, 10, -2); }},
	OutlandishCase{"hugeScale", [](NVGcontext* vg) { nvgScale(vg, 1e30f, 1e30f); }},
	OutlandishCase{"tinyScale", [](NVGcontext* vg) { nvgScale(vg, 1e-30f, 1e-30f); }},
	OutlandishCase{"hugeLineHeight", [](NVGcontext* vg) { nvgTextLineHeight(vg, 1e30f); }}
), ostreltest::caseName<OutlandishCase>);

struct Utf8Case {
	const char* name;
	std::string bytes;
	/** Byte offset of each character found. */
	std::vector<int> offsets;
	/** The whole advance in pixels: U+FFFD is missing from the font and gets the missing glyph. */
	float advance;
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
	*os << c.name;
}

class Utf8Test : public TextTest, public ::testing::WithParamInterface<Utf8Case> {};

TEST_P(Utf8Test, DecodesAndReplacesBadBytes) {
	const Utf8Case& c = GetParam();
	// Exactly the bytes, nothing after them: reading past the end is caught under the sanitizers.
	std::unique_ptr<char[]> buffer(new char[c.bytes.size()]);
	std::memcpy(buffer.get(), c.bytes.data(), c.bytes.size());
	const char* s = buffer.get();
	// The buffer has no terminating zero, so every call on it has to be given this end.
	const char* end = s + c.bytes.size();
	NVGglyphPosition p[16];
	int n = nvgTextGlyphPositions(vg, 0, 0, s, end, p, 16);
	// Must hold before the loop, which indexes c.offsets by the number of characters found.
	ASSERT_EQ(n, (int) c.offsets.size());
	for (int i = 0; i < n; i++)
		EXPECT_EQ(p[i].str - s, c.offsets[i]) << "character " << i;
	EXPECT_NEAR(nvgText(vg, 0, 0, s, end), c.advance, 1e-4f);
}

const float MISSING = V::advance(V::ADVANCE_MISSING), E_ACUTE = V::advance(V::ADVANCE_E_ACUTE);

// A sequence that starts well but is cut short is replaced as one: E2 82 before an a gives
// characters at 0 and 2. Bytes that can't start a valid sequence are replaced one by one, so the
// surrogate ED A0 80 gives three missing glyphs and F4 90 80 80, past U+10FFFF, gives four. The
// literals are split before "a" because a is a hex digit and would otherwise be read as part of
// the \x escape.
INSTANTIATE_TEST_SUITE_P(Drawing, Utf8Test, ::testing::Values(
	Utf8Case{"ascii", "aa", {0, 1}, 2 * A},
	Utf8Case{"twoByteCharacter", "a\xC3\xA9", {0, 1}, A + E_ACUTE},
	Utf8Case{"replacementCharacterItself", "\xEF\xBF\xBD", {0}, MISSING},
	Utf8Case{"strayContinuation", "\x80", {0}, MISSING},
	Utf8Case{"invalidLead", "\xFF" "a", {0, 1}, MISSING + A},
	Utf8Case{"overlongIsTwoBadBytes", "\xC0\xAF", {0, 1}, 2 * MISSING},
	Utf8Case{"surrogate", "\xED\xA0\x80", {0, 1, 2}, 3 * MISSING},
	Utf8Case{"beyondUnicode", "\xF4\x90\x80\x80", {0, 1, 2, 3}, 4 * MISSING},
	Utf8Case{"cutShortAtTheEnd", "a\xE2\x82", {0, 1}, A + MISSING},
	Utf8Case{"cutShortBeforeAnother", "\xE2\x82" "a", {0, 2}, MISSING + A}
), ostreltest::caseName<Utf8Case>);

} // namespace
