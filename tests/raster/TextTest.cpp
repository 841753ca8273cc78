// Text runs drawn with FreeType outlines: where the ink lands, how rows wrap,
// the transform and the paint.
#include "RasterFixture.hpp"
#include "FontFile.hpp"

#include <cmath>
#include <vector>

using namespace rastertest;

namespace {

class TextTest : public RasterTest {
protected:
	int font = -1;
	float lineHeight = 0.f;

	void SetUp() override { attachText(200, 100); }

	/** A new image and context with the font loaded at 20 pixels (ascender to descender), top-left aligned, red. */
	void attachText(float width, float height, float scale = 1.f) {
		attach(width, height, scale);
		font = nvgCreateFont(vg, "sans", ostreltest::veraBoldPath().c_str());
		ASSERT_GE(font, 0) << ostreltest::veraBoldPath();
		nvgFontFaceId(vg, font);
		nvgFontSize(vg, 20);
		nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
		nvgFillColor(vg, nvgRGBA(255, 0, 0, 255));
		nvgTextMetrics(vg, nullptr, nullptr, &lineHeight);
		// The size spans the font's ascender to its descender, and Vera Bold has no line gap.
		ASSERT_FLOAT_EQ(lineHeight, 20.f);
	}

	/** The most opaque pixel in a region. */
	headless::Rgba8 strongest(int x0, int y0, int x1, int y1) const {
		headless::Rgba8 best = {0, 0, 0, 0};
		for (int y = y0; y < y1; y++)
			for (int x = x0; x < x1; x++)
				if (image->pixel(x, y).a > best.a)
					best = image->pixel(x, y);
		return best;
	}
};

TEST_F(TextTest, inkStaysInsideTheTextBoxInTheFillColour) {
	float end = nvgText(vg, 10, 10, "Hello", nullptr);
	ASSERT_GT(end, 50.f);
	InkBox box = inkEverywhere();
	ASSERT_GT(box.count, 100);
	EXPECT_GE(box.x0, 10);
	EXPECT_LE(box.x1, (int) end + 1);
	EXPECT_GE(box.y0, 10);
	EXPECT_LE(box.y1, (int) (10 + lineHeight) + 1);
	EXPECT_TRUE(near(strongest(0, 0, 200, 100), rgba(255, 0, 0, 255), 0));
}

// At 40 pixels from ascender to descender, Vera Bold's capitals are 40 · 1493 / 2384 ≈ 25.1
// pixels high (29.2 if the size were its em). A top-aligned line's baseline is the ascender,
// 40 · 1901 / 2384 ≈ 31.9 pixels, below its top, down to a whole pixel.
TEST_F(TextTest, capitalsAreAsHighAsTheSizeSpansAscenderToDescender) {
	nvgFontSize(vg, 40);
	nvgText(vg, 10, 10, "H", nullptr);
	InkBox box = inkEverywhere();
	ASSERT_FALSE(box.empty());
	float ascender = 40 * 1901.f / 2384, cap = 40 * 1493.f / 2384;
	EXPECT_EQ(box.y1 + 1, (int) std::floor(10 + ascender)) << "ink ends on the baseline";
	EXPECT_NEAR(box.height(), cap, 1.f);
	EXPECT_NEAR(box.y0, std::floor(10 + ascender) - cap, 1.f);
}

// At scale 2 text is laid out at the image's pixels: the advance of "aa" is rounded there, so
// a second 'a' starts 2 · 16 · 1382 / 2384 = 18.55 pixels, rounded to 19, after the first.
TEST_F(TextTest, atScaleTwoGlyphsArePlacedOnTheImagesPixels) {
	attachText(100, 50, 2.f);
	nvgFontSize(vg, 16);
	float end = nvgText(vg, 0, 0, "aa", nullptr);
	EXPECT_FLOAT_EQ(end, 2 * 19 / 2.f);
	InkBox first = ink(0, 0, 19, 100), second = ink(19, 0, 100, 100);
	ASSERT_FALSE(first.empty());
	ASSERT_FALSE(second.empty());
	EXPECT_EQ(second.x0 - first.x0, 19);
	EXPECT_EQ(second.x1 - first.x1, 19);
}

TEST_F(TextTest, textBoxWrapsTheSecondWordToARowBelow) {
	int firstRowEnd = (int) (10 + lineHeight);
	nvgText(vg, 10, 10, "Hello world", nullptr);
	EXPECT_TRUE(ink(0, firstRowEnd, 200, 100).empty()) << "one line of text inks below its line height";

	attachText(200, 100);
	nvgTextBox(vg, 10, 10, 80, "Hello world", nullptr);
	InkBox firstRow = ink(0, 0, 200, firstRowEnd);
	InkBox secondRow = ink(0, firstRowEnd, 200, 100);
	ASSERT_FALSE(firstRow.empty());
	ASSERT_FALSE(secondRow.empty());
	EXPECT_LE(firstRow.x1, 90);
	EXPECT_LE(secondRow.x1, 90);
	// Left aligned: "world" starts back at the box's left edge.
	EXPECT_LT(secondRow.x0, 15);
	EXPECT_LE(secondRow.y1, (int) (10 + 2 * lineHeight) + 1);
}

TEST_F(TextTest, glyphShapesFollowTheTransform) {
	nvgText(vg, 10, 10, "H", nullptr);
	InkBox plain = inkEverywhere();

	attachText(200, 100);
	nvgTranslate(vg, 10, 10);
	nvgScale(vg, 2, 2);
	nvgText(vg, 0, 0, "H", nullptr);
	InkBox scaled = inkEverywhere();

	ASSERT_FALSE(plain.empty());
	ASSERT_FALSE(scaled.empty());
	EXPECT_NEAR((float) scaled.height() / plain.height(), 2.f, 0.15f);
	EXPECT_NEAR((float) (scaled.x1 - scaled.x0 + 1) / (plain.x1 - plain.x0 + 1), 2.f, 0.15f);
}

// Turned a quarter counter-clockwise, a label reads upwards with the tops of its letters to the
// left of its baseline: rotating only the pen positions would leave the letters standing upright
// to the right of it.
TEST_F(TextTest, rotatedTextTurnsItsGlyphsToo) {
	nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE);
	nvgTranslate(vg, 100, 90);
	nvgRotate(vg, -PI / 2);
	float length = nvgText(vg, 0, 0, "Hello", nullptr);
	InkBox box = inkEverywhere();
	ASSERT_FALSE(box.empty());
	EXPECT_GE(box.x0, 100 - 20);
	EXPECT_LE(box.x1, 100);
	EXPECT_LE(box.y1, 90);
	// The ink reaches up the whole advance, but for the last letter's bearing.
	EXPECT_NEAR(box.y0, 90 - length, 3);
	EXPECT_GT(box.height(), 3 * (box.x1 - box.x0 + 1));
}

TEST_F(TextTest, textIsFilledWithTheFillPaint) {
	nvgFillPaint(vg, nvgLinearGradient(vg, 10, 0, 70, 0, nvgRGBA(255, 0, 0, 255), nvgRGBA(0, 0, 255, 255)));
	float end = nvgText(vg, 10, 10, "Hello", nullptr);
	headless::Rgba8 left = strongest(0, 0, 20, 100);
	headless::Rgba8 right = strongest((int) end - 10, 0, (int) end + 1, 100);
	EXPECT_GT(left.r, 200) << ::testing::PrintToString(left);
	EXPECT_LT(left.b, 60) << ::testing::PrintToString(left);
	EXPECT_GT(right.b, 150) << ::testing::PrintToString(right);
	EXPECT_LT(right.r, 100) << ::testing::PrintToString(right);
}

TEST_F(TextTest, fontFromMemoryDrawsLikeTheFile) {
	std::vector<unsigned char> bytes = ostreltest::veraBoldBytes();
	ASSERT_FALSE(bytes.empty());
	nvgText(vg, 10, 10, "Hello", nullptr);
	InkBox fromFile = inkEverywhere();

	attachText(200, 100);
	int memoryFont = nvgCreateFontMem(vg, "memory", bytes.data(), (int) bytes.size(), 0);
	ASSERT_GE(memoryFont, 0);
	nvgFontFaceId(vg, memoryFont);
	nvgText(vg, 10, 10, "Hello", nullptr);
	InkBox fromMemory = inkEverywhere();
	EXPECT_EQ(fromMemory.count, fromFile.count);
	EXPECT_EQ(fromMemory.x0, fromFile.x0);
	EXPECT_EQ(fromMemory.y1, fromFile.y1);
	// The bytes must outlive the context that reads them.
	headless::deleteContext(vg);
	vg = nullptr;
}

// The host's blur of 3 pixels spreads glyphs with a standard deviation of about 2.3 pixels: the
// ink reaches past the sharp ink's box and its strongest pixel is no longer fully opaque. The
// host blurs by whole pixels, so under one there is no blur.
TEST_F(TextTest, fontBlurSpreadsTheInk) {
	nvgText(vg, 10, 10, "Hi", nullptr);
	InkBox sharp = inkEverywhere();
	headless::Rgba8 sharpest = strongest(0, 0, 200, 100);

	attachText(200, 100);
	nvgFontBlur(vg, 3);
	nvgText(vg, 10, 10, "Hi", nullptr);
	InkBox blurred = inkEverywhere();
	ASSERT_FALSE(sharp.empty());
	ASSERT_FALSE(blurred.empty());
	EXPECT_LE(blurred.x0, sharp.x0 - 2);
	EXPECT_GE(blurred.x1, sharp.x1 + 2);
	EXPECT_LE(blurred.y0, sharp.y0 - 2);
	EXPECT_GE(blurred.y1, sharp.y1 + 2);
	EXPECT_EQ(sharpest.a, 255);
	EXPECT_LT(strongest(0, 0, 200, 100).a, 255);
	EXPECT_GT(strongest(0, 0, 200, 100).a, 64) << "a stroke of 'H' stays visible";

	attachText(200, 100);
	nvgFontBlur(vg, 0.9f);
	nvgText(vg, 10, 10, "Hi", nullptr);
	InkBox tiny = inkEverywhere();
	EXPECT_EQ(tiny.count, sharp.count);
	EXPECT_EQ(tiny.x0, sharp.x0);
	EXPECT_EQ(tiny.y1, sharp.y1);
}

} // namespace
