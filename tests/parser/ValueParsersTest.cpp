// The three value parsers: an identifier's text argument, trimming of list
// entries, and colours with their components carried over between calls.
#include "ParserTestSupport.hpp"

#include <climits>

using namespace parsertest;

namespace {

// One line handed to getParameter and the text it must return. The identifier includes its opening
// parenthesis, so the argument begins right after the match.
struct ParameterCase {
	const char* name;
	const char* line;
	const char* identifier;
	const char* expected;
};

// Failures name the case by its text.
void PrintTo(const ParameterCase& c, std::ostream* os) {
	*os << '"' << c.line << '"';
}

const ParameterCase parameterCases[] = {
	{"quoted", "rslider channel(\"gain\")", " channel(", "gain"},
	{"unquoted", "rslider channel(gain)", " channel(", "gain"},
	{"innerBlanksKept", "rslider channel( \"gain\" )", " channel(", " gain "},
	{"parenthesisInQuotesKept", "form caption(\"a)b\")", "caption(", "a)b"},
	{"cutAfterTheQuotedText", "rslider channel(\"a (b)\") bounds(1, 2, 3, 4)", " channel(", "a (b)"},
	{"loneQuoteProtectsNothing", "rslider channel(\"a)b", " channel(", "a"},
	{"missingIdentifier", "rslider bounds(1, 2, 3, 4)", " channel(", ""},
	{"firstOccurrenceWins", "rslider channel(\"a\") channel(\"b\")", " channel(", "a"},
	{"noClosingParenthesisRunsToEnd", "rslider channel(\"gain", " channel(", "gain"},
	{"everyQuoteRemoved", "image file(\"a\"b\"c\")", " file(", "abc"},
	{"emptyArgument", "rslider value()", " value(", ""},
	{"identifierAtEndOfLine", "rslider channel(", " channel(", ""},
	{"carriageReturnAfterParenthesisDropped", "rslider channel(\"gain\")\r", " channel(", "gain"},
};

class GetParameterTest : public testing::TestWithParam<ParameterCase> {};

TEST_P(GetParameterTest, TakesTheArgumentOfTheFirstOccurrence) {
	const ParameterCase& c = GetParam();
	EXPECT_EQ(OstrelParser::getParameter(c.line, c.identifier), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, GetParameterTest, testing::ValuesIn(parameterCases), caseName<ParameterCase>);

// The second argument of trim is a set of characters, not a sequence: blanks and tabs go in
// whatever order they stand at the ends, while the blank inside "square wave" stays. Text made up
// of nothing else comes back empty.
TEST(TrimTest, StripsOnlyTheGivenCharactersAtBothEnds) {
	const struct {
		const char* text;
		const char* expected;
	} cases[] = {
		{"  saw  ", "saw"},
		{"\t square wave \t", "square wave"},
		{" \t \t", ""},
		{"", ""},
		{"x", "x"},
		{"\rx\r", "\rx\r"},  // only blanks and tabs are stripped
	};
	for (const auto& c : cases)
		EXPECT_EQ(OstrelParser::trim(c.text, " \t"), c.expected) << "text: \"" << c.text << "\"";
}

TEST(WithoutCommentTest, CutsAtTheFirstSemicolonOutsideQuotes) {
	const struct {
		const char* line;
		const char* expected;
	} cases[] = {
		{"rslider bounds(1, 2, 3, 4)", "rslider bounds(1, 2, 3, 4)"},
		{"rslider bounds(1, 2, 3, 4) ; knob", "rslider bounds(1, 2, 3, 4) "},
		{"; a whole line", ""},
		{"label text(\"a;b\")", "label text(\"a;b\")"},
		{"label text(\"a;b\"); c ; d", "label text(\"a;b\")"},
		{"label text(\"a\", \"b;\") ;\"c;\"", "label text(\"a\", \"b;\") "},
		// A quote that no later one closes protects nothing.
		{"label text(\"a ; b", "label text(\"a "},
		{"label text(\"a\" \" ; b", "label text(\"a\" \" "},
	};
	for (const auto& c : cases)
		EXPECT_EQ(OstrelParser::withoutComment(c.line), c.expected) << "line: " << c.line;
}

// The parser returns a pointer into a buffer that the next call writes again, so all four entries
// are turned into text at once. Comparing text shows the whole state of the buffer in a failure.
std::string colourOf(const std::string& name, const std::string& line) {
	int* c = OstrelParser::getColourFromText(name, line);
	return std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + " " +
	       std::to_string(c[3]);
}

struct ColourCase {
	const char* name;
	// Parsed first, to put the buffer into the state the case needs.
	const char* before;
	const char* line;
	const char* expected;
};

// Failures name the case by its text.
void PrintTo(const ColourCase& c, std::ostream* os) {
	*os << '"' << c.line << '"';
}

const ColourCase colourCases[] = {
	{"missingAlphaFromFreshBuffer", " colour(255, 255, 255, 255)", "rslider colour(255, 128, 0)", "255 128 0 255"},
	{"alphaCarriedOver", " colour:0(0, 0, 0, 0)", "rslider colour(255, 128, 0)", "255 128 0 0"},
	{"fullIntegersTruncated", "", "rslider colour(300, -1, 0.9, 255)", "300 -1 0 255"},
	{"negativeTruncatedTowardZero", "", "rslider colour(-0.9, -1.5, 2.99, 3)", "0 -1 2 3"},
	{"piecesAfterFourthIgnored", "", "rslider colour(1, 2, 3, 4, 5)", "1 2 3 4"},
	{"emptyPiecesDropped", " colour(9, 9, 9, 9)", "rslider colour(10,,20)", "10 20 9 9"},
	{"quotesAreNotRemoved", "", "rslider colour(\"255\", 0, 0, 255)", "0 0 0 255"},
	{"commaInQuotesSplitsNothing", "", "rslider colour(\"1, 2\", 3, 4, 5)", "0 3 4 5"},
	{"emptyArgumentWritesNothing", " colour(5, 6, 7, 8)", "rslider colour()", "5 6 7 8"},
	{"blankPieceReadsAsZero", " colour(5, 6, 7, 8)", "rslider colour( , 1)", "0 1 7 8"},
	{"noClosingParenthesisRunsToEnd", "", "rslider colour(1, 2, 3, 4", "1 2 3 4"},
	{"exponentAccepted", "", "rslider colour(1e2, 2.5E1, 0, 1)", "100 25 0 1"},
	{"firstOccurrenceOfKey", "", "rslider colour(1, 2, 3, 4) colour(5, 6, 7, 8)", "1 2 3 4"},
	// Components beyond the 32-bit range are held at its limits.
	{"componentsSaturate", "", "rslider colour(1e10, -1e10, 2147483648, -2147483649)",
	 "2147483647 -2147483648 2147483647 -2147483648"},
	{"beyondDoubleRangeSaturates", "", "rslider colour(1e400, -1e400, 2147483647.9, 0)",
	 "2147483647 -2147483648 2147483647 0"},
	{"hexInfinityAndNaNAreNoNumbers", "", "rslider colour(0x10, inf, nan, 1)", "0 0 0 1"},
};

class ColourTest : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourTest, FillsTheSharedBufferFromEntryZero) {
	const ColourCase& c = GetParam();
	// The buffer outlives a call, so without the reset a case would start from what an earlier one
	// left and its result would depend on the order of the tests.
	resetColourBuffer();
	// An empty string means no earlier parse. Otherwise the same text serves as line and key, the
	// key being what precedes the parenthesis: " colour:0(0, 0, 0, 0)" is looked up as "
	// colour:0".
	if (*c.before)
		OstrelParser::getColourFromText(std::string(c.before).substr(0, std::string(c.before).find('(')), c.before);
	EXPECT_EQ(colourOf(" colour", c.line), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, ColourTest, testing::ValuesIn(colourCases), caseName<ColourCase>);

TEST(ColourBufferTest, IsOneBufferForEveryColourName) {
	resetColourBuffer();
	int* first = OstrelParser::getColourFromText(" fontcolour", "label fontcolour(1, 2, 3, 4)");
	// Only one component is given, so entry 0 becomes 10 and the 2, 3 and 4 written under the
	// other name remain.
	int* second = OstrelParser::getColourFromText(" colour:1", "button colour:1(10)");
	EXPECT_EQ(first, second);
	// An empty argument writes nothing, which makes this a plain look at the buffer under a third
	// name.
	EXPECT_EQ(colourOf(" outlinecolour", "x outlinecolour()"), "10 2 3 4");
	// A name that does not occur leaves the buffer as it was.
	EXPECT_EQ(colourOf(" trackercolour", "rslider colour(7, 7, 7, 7)"), "10 2 3 4");
}

} // namespace
