// nvgTextBox and nvgTextBreakLines: where rows break and where each row is drawn.
#include "DrawingFixture.hpp"

using namespace drawingtest;

namespace {

// Vera Bold at 16 px (A, B, ASC and DESC come with the fixture): every advance is a whole
// pixel, so widths can sit right at a boundary. A line is as high as the size.
using V = VeraBold;
const float S = V::advance(V::ADVANCE_SPACE);
const float LINE = 16.f;

const float X = 10, Y = 100;

class TextBoxTest : public FontTest {};

struct Row {
	std::string text;
	float x;
	/** Which line the row is drawn on: its baseline is Y + line × line height. */
	int line;
};

struct TextBoxCase {
	const char* name;
	const char* text;
	float width;
	// Horizontal bits only; the test adds the baseline bit itself, so that row 0 is expected at
	// exactly Y.
	int align;
	std::vector<Row> rows;
};

// Has to stay in the struct's namespace, where GoogleTest finds it by argument-dependent lookup;
// without it a failing case is printed as raw bytes.
void PrintTo(const TextBoxCase& c, std::ostream* os) {
	*os << c.name;
}

class TextBoxRowTest : public TextBoxTest, public ::testing::WithParamInterface<TextBoxCase> {};

TEST_P(TextBoxRowTest, DrawsEachRowWhereItBelongs) {
	const TextBoxCase& c = GetParam();
	nvgTextAlign(vg, c.align | NVG_ALIGN_BASELINE);
	nvgTextBox(vg, X, Y, c.width, c.text, NULL);
	const std::vector<headless::RecordedText>& texts = recorder.texts();
	std::string drawn;
	for (const headless::RecordedText& t : texts)
		drawn += "[" + t.text + "]";
	// Stops on a mismatch, because the loop below indexes c.rows by the number of drawn rows and
	// could run past its end.
	ASSERT_EQ(texts.size(), c.rows.size()) << drawn;
	for (size_t i = 0; i < texts.size(); i++) {
		EXPECT_EQ(texts[i].text, c.rows[i].text) << "row " << i;
		EXPECT_NEAR(texts[i].x, c.rows[i].x, 1e-4f) << "row " << i << " " << texts[i].text;
		EXPECT_NEAR(texts[i].y, Y + c.rows[i].line * LINE, 1e-4f) << "row " << i << " " << texts[i].text;
	}
}

const int LEFT = NVG_ALIGN_LEFT, CENTER = NVG_ALIGN_CENTER, RIGHT = NVG_ALIGN_RIGHT;

INSTANTIATE_TEST_SUITE_P(Drawing, TextBoxRowTest, ::testing::Values(
	TextBoxCase{"leadingSpacesAreSkipped", "   aa", 100, LEFT, {{"aa", X, 0}}},
	TextBoxCase{"newlineEndsARow", "aa\nb", 100, LEFT, {{"aa", X, 0}, {"b", X, 1}}},
	TextBoxCase{"carriageReturnEndsARow", "aa\rb", 100, LEFT, {{"aa", X, 0}, {"b", X, 1}}},
	TextBoxCase{"crlfIsOneBreak", "aa\r\nb", 100, LEFT, {{"aa", X, 0}, {"b", X, 1}}},
	TextBoxCase{"lfcrIsTwoBreaks", "a\n\rb", 100, LEFT, {{"a", X, 0}, {"b", X, 2}}},
	TextBoxCase{"blankLineTakesALine", "aa\n\nb", 100, LEFT, {{"aa", X, 0}, {"b", X, 2}}},
	TextBoxCase{"blankCrlfLineTakesALine", "a\r\n\r\nb", 100, LEFT, {{"a", X, 0}, {"b", X, 2}}},
	TextBoxCase{"leadingNewlineTakesALine", "\nb", 100, LEFT, {{"b", X, 1}}},
	TextBoxCase{"spacesAfterANewlineAreSkipped", "aa\n   b", 100, LEFT, {{"aa", X, 0}, {"b", X, 1}}},
	TextBoxCase{"wrapsBeforeTheWordThatCrosses", "aa aa aa", 50, LEFT, {{"aa aa", X, 0}, {"aa", X, 1}}},
	TextBoxCase{"aRowExactlyAsWideFits", "aa aa aa", 4 * A + S, LEFT, {{"aa aa", X, 0}, {"aa", X, 1}}},
	TextBoxCase{"aHairNarrowerWraps", "aa aa aa", 4 * A + S - 0.01f, LEFT, {{"aa", X, 0}, {"aa", X, 1}, {"aa", X, 2}}},
	TextBoxCase{"spacesAtAWrapAreDropped", "aa   aa", 30, LEFT, {{"aa", X, 0}, {"aa", X, 1}}},
	TextBoxCase{"longWordIsCutBetweenCharacters", "aaaaaa", 25, LEFT, {{"aa", X, 0}, {"aa", X, 1}, {"aa", X, 2}}},
	TextBoxCase{"longWordAfterAShortOne", "b aaaaaa", 25, LEFT, {{"b", X, 0}, {"aa", X, 1}, {"aa", X, 2}, {"aa", X, 3}}},
	TextBoxCase{"wrappedWordStillTooLongIsCut", "b aaa", 25, LEFT, {{"b", X, 0}, {"aa", X, 1}, {"a", X, 2}}},
	TextBoxCase{"everyRowHoldsACharacter", "ab", 1, LEFT, {{"a", X, 0}, {"b", X, 1}}},
	// Vera Bold has no ideographs: each is the missing glyph, 8 pixels wide.
	TextBoxCase{"rowsBreakBeforeAnIdeograph", "\u65E5\u672C" "aa", 30, LEFT, {{"\u65E5", X, 0}, {"\u672C" "aa", X, 1}}},
	TextBoxCase{"ideographsBreakAfterSpacesToo", "aa \u65E5\u672C", 35, LEFT, {{"aa \u65E5", X, 0}, {"\u672C", X, 1}}},
	TextBoxCase{"lettersAfterAnIdeographAreNoBreak", "\u65E5aaaa", 30, LEFT, {{"\u65E5" "aa", X, 0}, {"aa", X, 1}}},
	TextBoxCase{"centre", "aa", 100, CENTER, {{"aa", X + (100 - 2 * A) / 2, 0}}},
	TextBoxCase{"right", "ab", 100, RIGHT, {{"ab", X + 100 - A - B, 0}}},
	TextBoxCase{"trailingSpacesDoNotCount", "aa    ", 100, CENTER, {{"aa", X + (100 - 2 * A) / 2, 0}}},
	TextBoxCase{"trailingSpacesAtAWrapDoNotCount", "aa   bb", 30, RIGHT, {{"aa", X + 30 - 2 * A, 0}, {"bb", X + 30 - 2 * B, 1}}},
	TextBoxCase{"eachRowAlignsOnItsOwn", "aa\nb", 50, CENTER, {{"aa", X + (50 - 2 * A) / 2, 0}, {"b", X + (50 - B) / 2, 1}}},
	TextBoxCase{"emptyStringDrawsNothing", "", 100, LEFT, {}},
	TextBoxCase{"onlySpacesDrawNothing", "    ", 100, LEFT, {}}
), ostreltest::caseName<TextBoxCase>);

TEST_F(TextBoxTest, LineHeightAndVerticalAlignmentApplyToEveryRow) {
	// A factor on the line height, not a distance: rows are 1.5 × 16 = 24 pixels apart. Top
	// alignment moves every baseline down by ASC once, so the three offsets are ASC, ASC + 24 and
	// ASC + 48.
	nvgTextLineHeight(vg, 1.5f);
	nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
	nvgTextBox(vg, X, Y, 100, "a\nb\nc", NULL);
	ASSERT_EQ(recorder.texts().size(), 3u);
	for (int i = 0; i < 3; i++)
		EXPECT_FLOAT_EQ(recorder.texts()[i].y, Y + ASC + i * 1.5f * LINE) << i;
}

// The host's text box places rows by the horizontal bits alone: without one it draws nothing.
TEST_F(TextBoxTest, NoHorizontalBitDrawsNothingAndSaysSoOnce) {
	// Sets a vertical bit alone. nvgText takes that as left-aligned, but nvgTextBox does not.
	nvgTextAlign(vg, NVG_ALIGN_TOP);
	::testing::internal::CaptureStderr();
	nvgTextBox(vg, X, Y, 100, "aa\nb", NULL);
	nvgTextBox(vg, X, Y, 100, "b", NULL);
	// Compares everything written during both calls, so a second copy of the message, or any other
	// output to stderr, fails the test.
	EXPECT_EQ(::testing::internal::GetCapturedStderr(),
	          "nvgTextBox with none of NVG_ALIGN_LEFT, NVG_ALIGN_CENTER and NVG_ALIGN_RIGHT draws nothing (as in NanoVG)\n");
	EXPECT_TRUE(recorder.texts().empty());
}

TEST_F(TextBoxTest, KeepsTheAlignmentForLaterText) {
	nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
	nvgTextBox(vg, X, Y, 100, "aa", NULL);
	// Centred text 2 * A wide starts at X - A and ends at X + A; had the box left the alignment at
	// left, this would return X + 2 * A.
	EXPECT_FLOAT_EQ(nvgText(vg, X, Y, "aa", NULL), X + A);
	EXPECT_FLOAT_EQ(recorder.texts().back().y, Y + (ASC + DESC) / 2);
}

TEST_F(TextBoxTest, ManyRowsAreAllDrawn) {
	std::string text;
	for (int i = 0; i < 20; i++)
		text += "ab ";
	// One "ab" fits with a pixel to spare, but "ab ab" does not, so each word gets a row. The
	// space after the last word adds no 21st row, and the last baseline is 100 + 19 × 16 = 404.
	nvgTextBox(vg, X, Y, A + B + 1, text.c_str(), NULL);
	ASSERT_EQ(recorder.texts().size(), 20u);
	EXPECT_FLOAT_EQ(recorder.texts()[19].y, Y + 19 * LINE);
}

TEST_F(TextBoxTest, BreakLinesPointsIntoTheString) {
	const char* s = "aa  bb\r\ncc";
	NVGtextRow rows[4];
	// An assertion rather than an expectation, because the lines below read three entries of
	// `rows`, which start out uninitialised.
	ASSERT_EQ(nvgTextBreakLines(vg, s, NULL, 30, rows, 4), 3);
	EXPECT_EQ(rows[0].start - s, 0);
	EXPECT_EQ(rows[0].end - s, 2);
	EXPECT_EQ(rows[0].next - s, 4) << "the next row starts at the word, past the spaces";
	EXPECT_FLOAT_EQ(rows[0].width, 2 * A);
	// From the first glyph's box to the last one's.
	EXPECT_FLOAT_EQ(rows[0].minx, V::boxLeft(V::BOX_A_LEFT));
	// Measured from the row's start: the second a has its origin at A, and its box ends boxRight
	// beyond that.
	EXPECT_FLOAT_EQ(rows[0].maxx, A + V::boxRight(V::BOX_A_RIGHT));
	EXPECT_EQ(rows[1].start - s, 4);
	EXPECT_EQ(rows[1].end - s, 6);
	EXPECT_EQ(rows[1].next - s, 8) << "past both bytes of \\r\\n";
	EXPECT_FLOAT_EQ(rows[1].width, 2 * B);
	EXPECT_EQ(rows[2].start - s, 8);
	EXPECT_EQ(rows[2].end - s, 10);
	// The last `next` is the end of the string. Breaking again from there gives 0 rows, as the
	// empty string below shows, so a loop that resumes at `next` ends.
	EXPECT_EQ(rows[2].next - s, 10);

	EXPECT_EQ(nvgTextBreakLines(vg, s, NULL, 30, rows, 2), 2) << "stops at maxRows";
	// Where a caller with a small array resumes: the third row starts at byte 8.
	EXPECT_EQ(rows[1].next - s, 8);
	EXPECT_EQ(nvgTextBreakLines(vg, s, NULL, 30, rows, 0), 0);
	EXPECT_EQ(nvgTextBreakLines(vg, "", NULL, 30, rows, 4), 0);
	// With the end at s + 2 the row's `next` is 2, not 4: the spaces beyond the end are not looked
	// at.
	EXPECT_EQ(nvgTextBreakLines(vg, s, s + 2, 30, rows, 4), 1);
	EXPECT_EQ(rows[0].next - s, 2);
}

TEST_F(TextBoxTest, BoxBoundsCoverEveryRow) {
	float bounds[4];
	nvgTextBoxBounds(vg, X, Y, 100, "aa\nb", NULL, bounds);
	EXPECT_FLOAT_EQ(bounds[0], X + V::boxLeft(V::BOX_A_LEFT));
	EXPECT_FLOAT_EQ(bounds[1], Y - ASC);
	EXPECT_FLOAT_EQ(bounds[2], X + A + V::boxRight(V::BOX_A_RIGHT));
	// The bottom comes from the last row, whose baseline is Y + LINE. DESC is negative, so
	// subtracting it moves the edge down.
	EXPECT_FLOAT_EQ(bounds[3], Y + LINE - DESC);
	EXPECT_TRUE(recorder.texts().empty());

	// `bounds` still holds the previous result, so these checks also show that an empty text
	// writes all four values, shrinking the box to the point (X, Y).
	nvgTextBoxBounds(vg, X, Y, 100, "", NULL, bounds);
	EXPECT_EQ(bounds[0], X);
	EXPECT_EQ(bounds[1], Y);
	EXPECT_EQ(bounds[2], X);
	EXPECT_EQ(bounds[3], Y);
}

} // namespace
