// The interface section reader: which lines it reads and echoes, which make
// records, and what each identifier writes into them.
#include "ParserTestSupport.hpp"

#include <cfloat>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace parsertest;

namespace {

// The reader's colour buffer belongs to the process and keeps its components from one read to the
// next. Without the reset before each test, a colour with fewer than four components would depend
// on which tests ran earlier. The parameterised fixtures below derive from this class to get the
// same reset.
class ReaderTest : public testing::Test {
protected:
	void SetUp() override { resetColourBuffer(); }
};

TEST_F(ReaderTest, WorkedExampleFieldByField) {
	std::string path = ostreltest::fixture("parser/worked_example.csd");
	std::string echo;
	std::vector<OstrelControl> controls = readFile(path, &echo);

	// Every line up to the one holding "</" is echoed, the comment included; nothing after it.
	std::string text = ostreltest::readFile(path);
	// The expected echo is cut from the fixture itself: find the first "</", then the line break
	// after it, and keep that break. The fixture therefore needs a line break after its end line;
	// without one, npos + 1 wraps to 0 and the expected text would be empty.
	EXPECT_EQ(echo, text.substr(0, text.find('\n', text.find("</")) + 1));

	ASSERT_EQ(controls.size(), 4u);
	const OstrelControl& form = controls[0];
	EXPECT_EQ(form.type, "form");
	EXPECT_EQ(form.caption, "Synth");
	EXPECT_EQ(field(form, "size"), "300 200");
	EXPECT_EQ(field(form, "colour"), "40 40 40 255");
	// The form's measures go to `size`; its `bounds` stay at the common default.
	EXPECT_EQ(field(form, "bounds"), "0 0 100 100");
	EXPECT_EQ(field(form, "items"), "none");
	EXPECT_FALSE(form.isParameter);

	const OstrelControl& slider = controls[1];
	EXPECT_EQ(slider.type, "rslider");
	EXPECT_EQ(field(slider, "bounds"), "10 20 60 60");
	EXPECT_EQ(slider.channel, "gain");
	EXPECT_EQ(field(slider, "range"), "0 1 0.5 1 0.001");
	EXPECT_EQ(slider.value, 0.5f);
	EXPECT_EQ(field(slider, "items"), "[Gain]");
	EXPECT_EQ(field(slider, "colour"), "255 0 0 255");
	EXPECT_EQ(field(slider, "trackerColour"), "0 128 0 255");
	EXPECT_EQ(field(slider, "outlineColour"), "25 25 25 255");
	EXPECT_EQ(field(slider, "textColour"), "255 255 255 255");
	EXPECT_EQ(slider.corners, 3);
	EXPECT_TRUE(slider.isParameter);
	EXPECT_FALSE(slider.isLight);

	const OstrelControl& combo = controls[2];
	EXPECT_EQ(combo.type, "combobox");
	EXPECT_EQ(field(combo, "items"), "[sine|saw|square]");
	// Three entries give the range 0 to 3 with default 0 and step 1, while `value` is 1 all the
	// same: the two are separate fields, and the range's default is not copied over the value
	// here.
	EXPECT_EQ(field(combo, "range"), "0 3 0 1 1");
	EXPECT_EQ(combo.value, 1.f);
	EXPECT_EQ(combo.channel, "wave");
	EXPECT_EQ(field(combo, "bounds"), "10 100 80 20");

	const OstrelControl& out = controls[3];
	EXPECT_EQ(out.type, "cvoutput");
	EXPECT_EQ(out.channel, "out1");
	// One empty entry, the default of a jack, as opposed to the form's "none" above.
	EXPECT_EQ(field(out, "items"), "[]");
	EXPECT_EQ(field(out, "bounds"), "10 150 25 25");
}

struct SectionCase {
	const char* name;
	const char* text;
	// What reaches standard output.
	const char* echo;
	// The records' type words, separated by "|".
	const char* types;
};

// Failures name the case by its text.
void PrintTo(const SectionCase& c, std::ostream* os) {
	*os << '"' << c.text << '"';
}

const SectionCase sectionCases[] = {
	{"emptyFile", "", "", ""},
	{"firstLineEnds", "rslider bounds(1, 2, 3, 4) </x>\nrslider channel(\"a\")\n", "rslider bounds(1, 2, 3, 4) </x>\n", ""},
	{"commentHoldingEndMarkEnds", "; </x>\nrslider channel(\"a\")\n", "; </x>\n", ""},
	{"noEndLineReadsToEnd", "label text(\"a\")\nscrew bounds(1, 2, 3, 4)", "label text(\"a\")\nscrew bounds(1, 2, 3, 4)\n",
	 "label|screw"},
	{"commentSkipped", ";rslider channel(\"a\")\nlabel text(\"b\")\n</>\n", ";rslider channel(\"a\")\nlabel text(\"b\")\n</>\n",
	 "label"},
	{"blankThenSemicolonIsNoComment", " ;rslider x\n</>\n", " ;rslider x\n</>\n", ""},
	{"indentedLineHasNoTypeWord", " rslider bounds(1, 2, 3, 4)\n</>\n", " rslider bounds(1, 2, 3, 4)\n</>\n", ""},
	{"lineWithoutBlankHasNoTypeWord", "screw\nrslider\tbounds(1,2,3,4)\n</>\n", "screw\nrslider\tbounds(1,2,3,4)\n</>\n", ""},
	{"tabJoinsTypeWordUpToBlank", "rslider\tbounds(1,2,3,4) x\n", "rslider\tbounds(1,2,3,4) x\n", "rslider\tbounds(1,2,3,4)"},
	{"containmentQualifies", "vslider bounds(0, 0, 20, 100)\nmyformx y\nLabel z\n</>\n",
	 "vslider bounds(0, 0, 20, 100)\nmyformx y\nLabel z\n</>\n", "vslider|myformx"},
	{"otherLinesYieldNothing", "\n<Synth>\nknob bounds(1, 2, 3, 4)\n</>\n", "\n<Synth>\nknob bounds(1, 2, 3, 4)\n</>\n", ""},
	// A ";" outside quotes starts a comment, within the type word too; in quotes it is text.
	{"commentAfterControl", "label text(\"a\") ; rslider bounds(1, 2, 3, 4)\n", "label text(\"a\") ; rslider bounds(1, 2, 3, 4)\n",
	 "label"},
	{"commentEndsTypeWord", "rslider;x bounds(1, 2, 3, 4)\n</>\n", "rslider;x bounds(1, 2, 3, 4)\n</>\n", ""},
	// A UTF-8 byte-order mark is skipped at the start of the file, and only there.
	{"byteOrderMarkSkipped", "\xEF\xBB\xBF" "form size(300, 200)\nlabel text(\"a\")\n", "form size(300, 200)\nlabel text(\"a\")\n",
	 "form|label"},
	{"byteOrderMarkLaterKept", "label text(\"a\")\n\xEF\xBB\xBF" "form size(300, 200)\n",
	 "label text(\"a\")\n\xEF\xBB\xBF" "form size(300, 200)\n", "label|\xEF\xBB\xBF" "form"},
	{"byteOrderMarkBeforeComment", "\xEF\xBB\xBF;rslider bounds(1, 2, 3, 4)\nlabel x\n", ";rslider bounds(1, 2, 3, 4)\nlabel x\n",
	 "label"},
	{"carriageReturnStaysInLine", "cvinput\r channel(\"a\")\r\n</>\r\n", "cvinput\r channel(\"a\")\r\n</>\r\n", "cvinput\r"},
};

// ReaderTest already is a testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class SectionTest : public ReaderTest, public testing::WithParamInterface<SectionCase> {};

// Goes the whole way through a file and the captured standard output, whereas the next test feeds
// the same cases to the line splitter from a stream.
TEST_P(SectionTest, ReadsAndEchoesUpToTheEndLine) {
	const SectionCase& c = GetParam();
	std::string echo;
	std::vector<OstrelControl> controls = readText(c.text, &echo);
	EXPECT_EQ(echo, c.echo);
	std::string types;
	for (size_t i = 0; i < controls.size(); i++)
		types += (i ? "|" : "") + controls[i].type;
	EXPECT_EQ(types, c.types);
}

// The tools read the section through the same lines: each case's echo is the
// lines handed out, and the ones marked as making a record are the records.
TEST_P(SectionTest, HandsOutTheLinesItReadsWithTheirRoles) {
	const SectionCase& c = GetParam();
	std::istringstream in(c.text);
	std::vector<OstrelSectionLine> lines = OstrelParser::getSectionLines(in);
	std::string echo, types;
	for (size_t i = 0; i < lines.size(); i++) {
		const OstrelSectionLine& line = lines[i];
		// Line numbers count from 1 and include comments and lines that make no record.
		EXPECT_EQ(line.number, (int) i + 1);
		echo += line.text + "\n";
		if (line.makesRecord)
			types += (types.empty() ? "" : "|") + OstrelParser::getTypeWord(line.text);
		// The end mark has priority over the comment sign: "; </x>" has endsSection set and
		// isComment not set. The rfind call with position 0 only tests whether the line starts
		// with ";".
		EXPECT_EQ(line.endsSection, line.text.find("</") != std::string::npos) << line.text;
		EXPECT_EQ(line.isComment, !line.endsSection && line.text.rfind(";", 0) == 0) << line.text;
		// A comment may well start with a known word after its sign, as ";rslider channel(\"a\")"
		// does, and must still make no record.
		EXPECT_FALSE(line.makesRecord && (line.isComment || line.endsSection)) << line.text;
		if (line.endsSection) {
			EXPECT_EQ(i + 1, lines.size()) << "a line after the end of the section";
		}
	}
	EXPECT_EQ(echo, c.echo);
	EXPECT_EQ(types, c.types);
}

INSTANTIATE_TEST_SUITE_P(Sections, SectionTest, testing::ValuesIn(sectionCases), caseName<SectionCase>);

// The file as a Windows editor saves it: a byte-order mark before the form line.
TEST_F(ReaderTest, ByteOrderMarkDoesNotHideTheForm) {
	const std::string path = ostreltest::fixture("parser/byte_order_mark.csd");
	ASSERT_EQ(ostreltest::readFile(path).compare(0, 3, "\xEF\xBB\xBF"), 0) << "the fixture starts with the mark";
	std::string echo;
	std::vector<OstrelControl> controls = readFile(path, &echo);
	ASSERT_EQ(controls.size(), 2u);
	EXPECT_EQ(controls[0].type, "form");
	EXPECT_EQ(field(controls[0], "size"), "300 380");
	EXPECT_EQ(controls[0].caption, "Gain");
	EXPECT_EQ(controls[1].type, "rslider");
	EXPECT_EQ(echo.compare(0, 5, "form "), 0) << echo;
}

// The folder is there but the file is not, so the failed open itself has to be silent: neither
// records nor an echo.
TEST_F(ReaderTest, MissingFileGivesEmptyListSilently) {
	std::string echo;
	std::vector<OstrelControl> controls = readFile(ostreltest::makeTempDir("parser") + "/missing.csd", &echo);
	EXPECT_TRUE(controls.empty());
	EXPECT_EQ(echo, "");
}

// Opening a FIFO blocks until a writer comes, and a device such as /dev/zero
// never ends: the reader opens neither. Each case reads in a child that an
// alarm stops, so a reader that blocks fails the case instead of the run.
TEST_F(ReaderTest, NonRegularFilesGiveEmptyListSilentlyWithoutBlocking) {
	const std::string dir = ostreltest::makeTempDir("parser");
	const std::string fifo = dir + "/fifo.csd";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	const struct {
		const char* name;
		std::string path;
	} cases[] = {{"folder", dir}, {"FIFO", fifo}, {"endless device", "/dev/zero"}};
	for (const auto& c : cases) {
		// Output still waiting in the stdio buffers would be copied into the child by fork and
		// could be written twice.
		fflush(nullptr);
		pid_t child = fork();
		ASSERT_GE(child, 0);
		if (child == 0) {
			// SIGALRM ends the child by default, so a blocked read shows up in the parent as a
			// child that did not exit normally, after ten seconds at most.
			alarm(10);
			std::string echo;
			std::vector<OstrelControl> controls = readFile(c.path, &echo);
			// The exit status is the only result handed back. _exit leaves out the exit handlers
			// and static destructors of the test program that the child has inherited.
			_exit(controls.empty() && echo.empty() ? 0 : 1);
		}
		int status = 0;
		ASSERT_EQ(waitpid(child, &status, 0), child);
		EXPECT_TRUE(WIFEXITED(status)) << c.name << ": the reader blocked or crashed";
		// WEXITSTATUS has a meaning only after a normal exit, so a child stopped by a signal is
		// given -1 here, which never equals 0.
		EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << c.name << ": records or an echo";
	}
}

// The bounds stand after the 100000 characters of the caption, so they are found only if the rest
// of the line was read too and no fixed-size buffer cut it.
TEST_F(ReaderTest, LongLinesAreReadWhole) {
	std::string caption(100000, 'x');
	std::vector<OstrelControl> controls = readText("label caption(\"" + caption + "\") bounds(7, 8, 9, 10)\n");
	ASSERT_EQ(controls.size(), 1u);
	EXPECT_EQ(controls[0].caption, caption);
	EXPECT_EQ(field(controls[0], "bounds"), "7 8 9 10");
}

// A section without its end is read up to the limits and no further: the
// lines within them make their records, the reader says where it cut, and
// the stream has not been read past the limit.
TEST_F(ReaderTest, SectionIsCutAtItsLimitsWithAMessage) {
	const std::string control = "label bounds(1, 2, 3, 4)\n";
	struct Case {
		const char* name;
		std::string text;
		size_t lines;
		const char* limit;
	};
	std::string manyLines;
	// Five lines more than allowed, at 25 bytes each: 10005 lines make 250125 bytes, well below
	// the 1048576 of the byte limit, so it is the line limit that cuts.
	for (int i = 0; i < OSTREL_SECTION_MAX_LINES + 5; i++)
		manyLines += control;
	// The byte limit falls inside the second line. A line that is cut is not handed out in part,
	// so just the first one remains and makes its record.
	std::string longLine = control + "label caption(\"" + std::string(2 * OSTREL_SECTION_MAX_BYTES, 'x') + "\")\n";
	const Case cases[] = {
		{"lines", manyLines, (size_t) OSTREL_SECTION_MAX_LINES, "10000 lines"},
		{"bytes", longLine, 1u, "1048576 bytes"},
	};
	for (const Case& c : cases) {
		std::istringstream in(c.text);
		std::string message;
		std::vector<OstrelSectionLine> lines = OstrelParser::getSectionLines(in, &message);
		EXPECT_EQ(lines.size(), c.lines) << c.name;
		EXPECT_NE(message.find("cut after line " + std::to_string(c.lines)), std::string::npos) << c.name << ": " << message;
		EXPECT_NE(message.find(c.limit), std::string::npos) << c.name << ": " << message;
		// One byte beyond the limit is allowed, enough to notice that more follows. A stream in a
		// failed state would return -1 from tellg, which becomes a huge size_t and fails the check
		// too.
		EXPECT_LE((size_t) in.tellg(), (size_t) OSTREL_SECTION_MAX_BYTES + 1) << c.name;
	}
	std::string echo;
	std::vector<OstrelControl> controls = readText(longLine, &echo);
	EXPECT_EQ(controls.size(), 1u);
	EXPECT_NE(echo.find("The interface section is cut after line 1"), std::string::npos) << "the reader's echo says it";

	// More lines than the limit follow the end mark, but reading stops there: the control and the
	// end line are the two lines handed out. The message starts as "untouched" to show that it is
	// cleared, not merely left alone.
	std::istringstream ended(control + "</CsOptions>\n" + manyLines);
	std::string none = "untouched";
	EXPECT_EQ(OstrelParser::getSectionLines(ended, &none).size(), 2u);
	EXPECT_EQ(none, "") << "a section that ends within the limits gives no message";
}

// The `field` column must be a name that `field` in the support header knows; any other name adds
// a failure of its own.
struct IdentifierCase {
	const char* name;
	const char* line;
	const char* field;
	const char* expected;
};

// Failures name the case by its text.
void PrintTo(const IdentifierCase& c, std::ostream* os) {
	*os << '"' << c.line << '"';
}

const IdentifierCase identifierCases[] = {
	// Identifiers need a blank before them.
	{"colourAfterCommaIgnored", "rslider bounds(1, 2, 3, 4),colour(255, 0, 0)", "colour", "220 220 220 255"},
	{"colourAfterCommaAndBlank", "rslider bounds(1, 2, 3, 4), colour(255, 0, 0)", "colour", "255 0 0 255"},
	{"boundsAfterCommaIgnored", "rslider channel(\"a\"),bounds(1, 2, 3, 4)", "bounds", "0 0 80 80"},
	{"colourNotFoundInsideOutlinecolour", "rslider outlinecolour(1, 2, 3, 4)", "colour", "220 220 220 255"},
	{"outlinecolour", "rslider outlinecolour(1, 2, 3, 4)", "outlineColour", "1 2 3 4"},
	{"colour0", "button colour:0(1, 2, 3, 4)", "colour0", "1 2 3 4"},
	{"colour1", "button colour:1(1, 2, 3, 4)", "colour1", "1 2 3 4"},
	{"textcolour", "rslider textcolour(1, 2, 3, 4)", "textColour", "1 2 3 4"},
	{"trackercolour", "rslider trackercolour(1, 2, 3, 4)", "trackerColour", "1 2 3 4"},
	{"fontcolour", "label fontcolour(1, 2, 3, 4)", "fontColour", "1 2 3 4"},
	{"colourKeepsLowByte", "rslider colour(300, -1, 0.9, 256)", "colour", "44 255 0 0"},
	{"namesAreCaseSensitive", "rslider Colour(1, 2, 3, 4) Bounds(1, 2, 3, 4)", "colour", "220 220 220 255"},
	{"firstChannelWins", "rslider channel(\"a\") channel(\"b\")", "channel", "a"},
	{"searchIncludesQuotedTexts", "label caption(\"see bounds(1, 2, 3, 4)\")", "bounds", "1 2 3 4"},
	{"captionTakesFirstCaptionEvenWithoutBlank", "form xcaption(\"a\") caption(\"b\")", "caption", "a"},
	{"file", "image file(\"pic.svg\")", "file", "pic.svg"},
	// Texts.
	{"oneTextReplacesFirstEntry", "checkbox text(\"on\")", "items", "[on]"},
	{"twoTextsAppendAfterDefault", "checkbox text(\"off\", \"on\")", "items", "[|off|on]"},
	{"labelOneText", "label text(\"a\")", "items", "[a]"},
	{"commaInsideQuotesIsText", "label text(\"a,b\")", "items", "[a,b]"},
	{"piecesTrimmedBlankPieceKept", "label text(\"a\", \" \t\", \"  b c \")", "items", "[|a||b c]"},
	{"emptyPiecesDropped", "label text(\"a\",,\"\",\"b\")", "items", "[|a|b]"},
	{"groupboxTitleReplaced", "groupbox text(\"Filter\")", "items", "[Filter]"},
	{"textWithoutParenthesisRunsToEnd", "label text(\"abc", "items", "[abc]"},
	{"unquotedTextLosesEndCharacters", "label text(abcd)", "items", "[bc]"},
	{"emptyText", "rslider text(\"\")", "items", "[]"},
	// Quotes protect what they hold: a ")" ends no argument, a "," splits no text.
	{"parenthesesInQuotedText", "rslider text(\"Cutoff (Hz)\")", "items", "[Cutoff (Hz)]"},
	{"closingParenthesisInQuotedText", "label text(\"a)\") bounds(1, 2, 3, 4)", "items", "[a)]"},
	{"commaInQuotedTextOnCaption", "rslider text(\"In, out\")", "items", "[In, out]"},
	{"commaInQuotedTextOnButton", "button text(\"Off, muted\", \"On (loud)\")", "items", "[Off, muted|On (loud)]"},
	{"commaInQuotedEntryCountsOnce", "combobox text(\"a, b\", \"c\")", "range", "0 2 0 1 1"},
	{"parenthesisInQuotedChannel", "rslider channel(\"a)b\")", "channel", "a)b"},
	{"parenthesisInQuotedCaption", "form caption(\"Synth (mono)\")", "caption", "Synth (mono)"},
	{"parenthesisInQuotedFile", "image file(\"pic (1).svg\")", "file", "pic (1).svg"},
	// A quote that no later one closes protects nothing.
	{"loneQuoteProtectsNothing", "rslider channel(\"gain) bounds(1, 2, 3, 4)", "bounds", "1 2 3 4"},
	{"loneQuoteInTextProtectsNothing", "label text(\"a, bc) bounds(1, 2, 3, 4)", "items", "[|a|b]"},
	// A ";" outside quotes starts a comment that runs to the end of the line.
	{"commentHidesText", "rslider bounds(10, 20, 60, 60), channel(\"level\") ; was range(0, 2) with text(\"Level\") before",
	 "items", "[]"},
	{"commentHidesRange", "rslider bounds(10, 20, 60, 60), channel(\"level\") ; was range(0, 2) with text(\"Level\") before",
	 "range", "0 1 0 1 0.01"},
	{"identifiersBeforeCommentRead", "rslider bounds(10, 20, 60, 60), channel(\"level\") ; was range(0, 2)", "bounds",
	 "10 20 60 60"},
	{"commentHidesChannel", "cvinput bounds(1, 2, 3, 4) ; channel(\"in\")", "channel", "cvinput_"},
	{"commentHidesColour", "light bounds(1, 2, 3, 4) ; colour(0, 0, 255)", "colour", "255 0 0 255"},
	{"commentEndsSizeArgument", "form size(300) ; not 200, 200", "size", "300 300"},
	{"commentWithoutBlank", "rslider channel(\"a\"); text(\"b\")", "items", "[]"},
	{"semicolonInQuotedText", "label text(\"a; b\")", "items", "[a; b]"},
	{"semicolonInQuotedChannel", "rslider channel(\"a;b\") ; c", "channel", "a;b"},
	{"semicolonAfterLoneQuoteComments", "label bounds(1, 2, 3, 4) text(\"a ; b)", "items", "[a ]"},
	{"comboboxRangeFromEntries", "combobox text(\"sine\", \"saw\", \"square\")", "range", "0 3 0 1 1"},
	// The default 0 that text( gave lies below the new minimum and is held to it.
	{"laterRangeOverwritesTextRange", "combobox text(\"x\", \"y\") range(1, 5)", "range", "1 5 1 1 1"},
	{"rangeOnlyForExactCombobox", "xcombobox text(\"x\", \"y\")", "range", "0 1 0 1 0.01"},
	// A parameter's default outside its range is held to the nearer end.
	{"defaultBelowTheRangeHeldToMinimum", "rslider range(20, 20000)", "range", "20 20000 20 1 0.01"},
	{"defaultAboveTheRangeHeldToMaximum", "rslider range(0, 1, 5)", "range", "0 1 1 1 0.01"},
	{"negativeDefaultHeldToMinimum", "rslider range(0, 1, -3)", "range", "0 1 0 1 0.01"},
	{"defaultInsideTheRangeKept", "rslider range(-1, 1, 0.5)", "range", "-1 1 0.5 1 0.01"},
	{"defaultAtTheMaximumKept", "rslider range(0, 1, 1)", "range", "0 1 1 1 0.01"},
	{"buttonDefaultHeld", "button range(2, 4)", "range", "2 4 2 1 1"},
	{"comboboxTypeDefaultHeld", "combobox range(3, 5)", "range", "3 5 3 1 0.01"},
	{"comboboxTextRangeKept", "combobox text(\"a\", \"b\")", "range", "0 2 0 1 1"},
	{"reversedRangeLeftAsWritten", "rslider range(5, 1, 9)", "range", "5 1 9 1 0.01"},
	{"nonParameterRangeLeftAsWritten", "label range(20, 30)", "range", "20 30 0 1 0.01"},
	{"noWidgetWordRangeLeftAsWritten", "vslider range(20, 30)", "range", "20 30 0 1 0.01"},
	// Number lists.
	{"boundsPartial", "rslider bounds(10, 20)", "bounds", "10 20 80 80"},
	{"boundsTruncated", "rslider bounds(1.9, -1.9, 2.5e1, .5)", "bounds", "1 -1 25 0"},
	{"boundsEmptyPieceMovesNumbersForward", "rslider bounds(5,,6)", "bounds", "5 6 80 80"},
	{"boundsUnparsablePieceIsZero", "rslider bounds(a, 2, \"3\", 4)", "bounds", "0 2 0 4"},
	{"boundsWithoutParenthesisRunsToEnd", "rslider bounds(1, 2, 3, 4", "bounds", "1 2 3 4"},
	{"rangePartial", "rslider range(0, 10)", "range", "0 10 0 1 0.01"},
	{"rangeSixthIgnored", "rslider range(0, 1, 0, 1, 1, 7)", "range", "0 1 0 1 1"},
	// Size.
	{"sizeTwo", "form size(300, 200)", "size", "300 200"},
	{"sizeOneAtEndOfLine", "form size(300)", "size", "300 300"},
	{"sizeNotCutAtParenthesis", "form size(300) colour(1, 2, 3)", "size", "300 2"},
	{"sizeSignAndBlanks", "form size( +300 , -2x)", "size", "300 -2"},
	// Value and corners.
	{"valueEmptyOverridesComboboxDefault", "combobox value()", "value", "0"},
	{"valueMissingKeepsComboboxDefault", "combobox bounds(1, 2, 3, 4)", "value", "1"},
	{"valueQuotesRemoved", "rslider value(\"0.25\")", "value", "0.25"},
	{"valueReadsLeadingNumber", "rslider value( -1.5e1 dB)", "value", "-15"},
	{"corners", "image corners(7)", "corners", "7"},
	{"cornersSigned", "image corners( -2)", "corners", "-2"},
	{"cornersNoDigitsIsZero", "image corners(round)", "corners", "0"},
	{"cornersIntegerOnly", "image corners(4.9)", "corners", "4"},
	// Channels: jacks only, held to 1..16.
	{"channelsAbsentIsOne", "cvinput channel(\"a\")", "channels", "1"},
	{"channelsOnAnInput", "cvinput channel(\"a\"), channels(16)", "channels", "16"},
	{"channelsOnAnOutput", "cvoutput channels( 4 voices)", "channels", "4"},
	{"channelsNotChannel", "cvoutput channels(3)", "channel", "cvoutput_"},
	{"channelNotChannels", "cvinput channel(\"a\") channels(2)", "channel", "a"},
	{"channelsAboveSixteenHeld", "cvinput channels(17)", "channels", "16"},
	{"channelsHugeHeld", "cvinput channels(1e40)", "channels", "16"},
	{"channelsZeroHeld", "cvinput channels(0)", "channels", "1"},
	{"channelsNegativeHeld", "cvoutput channels(-3)", "channels", "1"},
	{"channelsTruncated", "cvoutput channels(2.9)", "channels", "2"},
	{"channelsNoNumberIsOne", "cvinput channels(many)", "channels", "1"},
	{"channelsWithoutBlankIgnored", "cvinput bounds(1, 2, 3, 4),channels(8)", "channels", "1"},
	{"channelsOnlyOnJacks", "rslider channels(8)", "channels", "1"},
	{"channelsOnlyOnExactJackWords", "xcvinput channels(8)", "channels", "1"},
};

// Takes the colour reset from ReaderTest, so that each row with a colour starts from the same
// buffer whatever row ran before it.
class IdentifierTest : public ReaderTest, public testing::WithParamInterface<IdentifierCase> {};

// Each row is a section of one line without an end mark, read to the end of the file. Checking one
// field per row keeps a failure tied to one rule; a line with two effects gets two rows, such as
// the entries and the range of a combobox text.
TEST_P(IdentifierTest, SetsItsField) {
	const IdentifierCase& c = GetParam();
	std::vector<OstrelControl> controls = readText(std::string(c.line) + "\n");
	ASSERT_EQ(controls.size(), 1u);
	EXPECT_EQ(field(controls[0], c.field), c.expected) << c.line;
}

INSTANTIATE_TEST_SUITE_P(Lines, IdentifierTest, testing::ValuesIn(identifierCases), caseName<IdentifierCase>);

// The default channel depends on the type word alone and no counter is added, so a channel does
// not identify a record: here each type has two records under one name.
TEST_F(ReaderTest, ControlsWithoutChannelShareTheDefaultName) {
	std::vector<OstrelControl> controls = readText("rslider bounds(1, 1, 1, 1)\nrslider bounds(2, 2, 2, 2)\n"
	                                              "cvinput bounds(3, 3, 3, 3)\ncvinput bounds(4, 4, 4, 4)\n");
	ASSERT_EQ(controls.size(), 4u);
	EXPECT_EQ(controls[0].channel, "rslider_");
	EXPECT_EQ(controls[1].channel, "rslider_");
	EXPECT_EQ(controls[2].channel, "cvinput_");
	EXPECT_EQ(controls[3].channel, "cvinput_");
}

// Every colour identifier writes the components it has into the same buffer and takes all four
// from it. The buffer goes from 10 20 30 0 to 255 128 30 0 and then to 1 2 3 0, so the alpha of 0
// from the first line reaches the last, though the identifiers differ.
TEST_F(ReaderTest, ColoursCarryMissingComponentsAcrossLines) {
	std::vector<OstrelControl> controls = readText("form colour:0(10, 20, 30, 0)\n"
	                                              "label colour(255, 128)\n"
	                                              "label fontcolour(1, 2, 3)\n");
	ASSERT_EQ(controls.size(), 3u);
	EXPECT_EQ(field(controls[0], "colour0"), "10 20 30 0");
	EXPECT_EQ(field(controls[1], "colour"), "255 128 30 0");
	EXPECT_EQ(field(controls[2], "fontColour"), "1 2 3 0");
	// A line without colours leaves the buffer alone; the record keeps its defaults.
	EXPECT_EQ(field(controls[2], "colour"), "255 255 255 0");
}

TEST_F(ReaderTest, ColoursCarryAcrossFilesReadInOneProcess) {
	// The order of these two reads matters: the first file leaves an alpha of 7 in the buffer, and
	// the second, which sets only three components, picks it up.
	std::vector<OstrelControl> first = readFile(ostreltest::fixture("parser/carry_first.csd"));
	std::vector<OstrelControl> second = readFile(ostreltest::fixture("parser/carry_second.csd"));
	ASSERT_EQ(first.size(), 1u);
	ASSERT_EQ(second.size(), 1u);
	EXPECT_EQ(field(first[0], "colour"), "9 8 7 7");
	EXPECT_EQ(field(second[0], "colour"), "1 2 3 7");

	// Read on its own, from a fresh buffer, the second file gives an opaque colour.
	resetColourBuffer();
	// The index needs no size check, since the same file was asserted above to give one record.
	EXPECT_EQ(field(readFile(ostreltest::fixture("parser/carry_second.csd"))[0], "colour"), "1 2 3 255");
}

// Lines that the reader must take without throwing, reading out of range or
// undefined behaviour; each names the result it settles on.
struct MendedCase {
	const char* name;
	const char* line;
	const char* field;
	const char* expected;
};

// Failures name the case by its text.
void PrintTo(const MendedCase& c, std::ostream* os) {
	*os << '"' << c.line << '"';
}

// The numbers lie right at the limits: 2147483648 is one too large and is held at 2147483647, and
// -2147483649 is one too small and is held at -2147483648. For colours the low byte is taken after
// that, which gives 255 and 0. In "size(300), colour(40, 40, 40)" the piece after the next comma
// is " colour(40", which is no number, so the height stays 0. In "text(x)" the skipped first
// character is the only one, which leaves one empty entry even on a button or combobox that starts
// with none.
const MendedCase mendedCases[] = {
	// "text(" at the very end of the line: the argument would start past the end.
	{"textAtEndOfLine", "label bounds(1, 2, 3, 4) text(", "items", "[]"},
	{"textAtEndOfLineOnButton", "button text(", "items", "[]"},
	// One unquoted character: the closing parenthesis follows the skipped one.
	{"textOfOneCharacter", "label text(x)", "items", "[]"},
	{"textOfOneCharacterOnCombobox", "combobox text(x)", "items", "[]"},
	// A single text on a record whose defaults give no entry becomes its first entry.
	{"singleTextOnButton", "button text(\"go\")", "items", "[go]"},
	{"singleTextOnCombobox", "combobox text(\"one\")", "items", "[one]"},
	{"singleTextOnComboboxRange", "combobox text(\"one\")", "range", "0 1 0 1 1"},
	{"singleTextOnUnknownType", "vslider text(\"v\")", "items", "[v]"},
	// Numbers that do not parse read as 0.
	{"valueNotANumber", "rslider value(abc)", "value", "0"},
	{"rangeNotANumber", "rslider range(abc, 2, x)", "range", "0 2 0 1 0.01"},
	{"valueInfinityIsNoNumber", "rslider value(inf)", "value", "0"},
	{"valueNaNIsNoNumber", "rslider value(nan)", "value", "0"},
	{"valueHexIsNoNumber", "rslider value(0x10)", "value", "0"},
	// Truncations beyond the 32-bit range are held at its limits.
	{"boundsSaturate", "rslider bounds(1e10, -1e10, 2147483648, -2147483649)", "bounds",
	 "2147483647 -2147483648 2147483647 -2147483648"},
	{"boundsBeyondDoubleRange", "rslider bounds(1e400, -1e400, 0, 0)", "bounds", "2147483647 -2147483648 0 0"},
	{"coloursSaturateThenKeepLowByte", "rslider colour(1e10, -1e10, 1, 1)", "colour", "255 0 1 1"},
	{"cornersSaturate", "image corners(99999999999)", "corners", "2147483647"},
	{"cornersSaturateNegative", "image corners(-99999999999999999999)", "corners", "-2147483648"},
	// Failed "size(" conversions keep the component at 0 ("not set").
	{"sizeNotANumber", "form size(abc)", "size", "0 0"},
	{"sizeHeightAfterLaterComma", "form size(300), colour(40, 40, 40)", "size", "300 0"},
	{"sizeEmpty", "form size(", "size", "0 0"},
	{"sizeSaturates", "form size(99999999999, -99999999999)", "size", "2147483647 -2147483648"},
};

class MendedTest : public ReaderTest, public testing::WithParamInterface<MendedCase> {};

TEST_P(MendedTest, SettlesOnADefinedResult) {
	const MendedCase& c = GetParam();
	// The second line is an ordinary one and shows that the odd line does not upset the reading of
	// what follows. Its bounds differ from a label's default, 0 0 80 30, so they must come from
	// the text.
	std::vector<OstrelControl> controls = readText(std::string(c.line) + "\nlabel bounds(5, 6, 7, 8)\n");
	// The line after the odd one is still read.
	ASSERT_EQ(controls.size(), 2u);
	EXPECT_EQ(field(controls[0], c.field), c.expected) << c.line;
	EXPECT_EQ(field(controls[1], "bounds"), "5 6 7 8");
}

INSTANTIATE_TEST_SUITE_P(Lines, MendedTest, testing::ValuesIn(mendedCases), caseName<MendedCase>);

// 1e39 fits a double but not a float, and 1e400 fits neither; both must end at FLT_MAX, not at
// infinity. -3.5e38 lies just beyond -FLT_MAX, about -3.4e38. At the small end, 1e-50 is below the
// smallest float and becomes 0. The minimum is above the maximum here, and a reversed range is
// left as written.
TEST_F(ReaderTest, FloatsBeyondTheirRangeSaturate) {
	std::vector<OstrelControl> controls =
		readText("rslider range(1e39, -1e39, 1e400, -1e400, 1e-50) value(-3.5e38)\n");
	ASSERT_EQ(controls.size(), 1u);
	EXPECT_EQ(controls[0].range[0], FLT_MAX);
	EXPECT_EQ(controls[0].range[1], -FLT_MAX);
	EXPECT_EQ(controls[0].range[2], FLT_MAX);
	EXPECT_EQ(controls[0].range[3], -FLT_MAX);
	EXPECT_EQ(controls[0].range[4], 0.f);
	EXPECT_EQ(controls[0].value, -FLT_MAX);
}

// A locale whose decimal mark is a comma: one of the system's, or one made
// from the system's locale sources into `dir`. Empty, with the reason, when
// there is none.
std::string commaLocale(const std::string& dir, std::string* why) {
	// Systems spell the codeset differently, so both forms are tried. Any of these will do, as the
	// caller checks the decimal mark itself.
	const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8", "de_DE"};
	for (const char* name : names) {
		// newlocale only tries to load the locale and does not switch to it, so a failed attempt
		// leaves the process as it was. The object is freed at once because the caller needs just
		// the name.
		locale_t l = newlocale(LC_NUMERIC_MASK, name, (locale_t) 0);
		if (l) {
			freelocale(l);
			return name;
		}
	}
	std::string command = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
	if (std::system(command.c_str()) != 0) {
		*why = "no locale with a decimal comma is installed, and localedef could not make one";
		return std::string();
	}
	// LOCPATH makes the C library look for locales in `dir`. It changes the environment of the
	// whole process, which is acceptable because this runs in the child alone.
	setenv("LOCPATH", dir.c_str(), 1);
	// A successful localedef does not prove that the library can load the result, so the locale is
	// tried once more before its name is returned.
	locale_t l = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", (locale_t) 0);
	if (!l) {
		*why = "localedef made a locale that newlocale cannot load";
		return std::string();
	}
	freelocale(l);
	return "de_DE.UTF-8";
}

// Has to differ from the other statuses of the child: 0 for a pass, 1 for wrong fields and 2 for a
// failed write to the pipe.
const int skipStatus = 77;

// Runs in a child process: switching the whole process to another locale (and
// the C library's locale data it keeps loaded) must not reach the other tests.
int readUnderCommaLocale(const std::string& path, const std::string& dir, std::string* message) {
	std::string name = commaLocale(dir, message);
	if (name.empty())
		return skipStatus;
	// This switches the C functions, such as strtod; the std::locale::global call below does the
	// same for C++ streams created from then on. A reader could depend on either one.
	if (!std::setlocale(LC_ALL, name.c_str())) {
		*message = "setlocale refused " + name;
		return skipStatus;
	}
	std::locale::global(std::locale(name.c_str()));
	// The name does not guarantee the decimal mark. With a point here the test would pass without
	// having tested anything, so it is skipped instead.
	if (std::string(std::localeconv()->decimal_point) != ",") {
		*message = name + " has no decimal comma";
		return skipStatus;
	}

	std::vector<OstrelControl> controls;
	ostreltest::printedBy([&] { controls = OstrelParser::getOstrelControlVector(path); });

	// Created after the switch, so this stream, like those inside `field`, prints 0.5 as "0,5".
	// For that reason the range and the value are compared as floats below, and only fields made
	// of whole numbers are compared as texts.
	std::ostringstream failures;
	if (controls.size() != 2)
		failures << controls.size() << " records instead of 2; ";
	else {
		const OstrelControl& slider = controls[0];
		// A conversion that follows the locale stops at the point and reads "0.5" and "0.001" as
		// 0, which these two comparisons catch.
		if (slider.range[2] != 0.5f || slider.range[4] != 0.001f)
			failures << "range " << field(slider, "range") << "; ";
		if (slider.value != 0.25f)
			failures << "value " << slider.value << "; ";
		// 1.5 is truncated to 1, as it would be without the switch; for the colour below, 0.9
		// gives 0 and 2.5 gives 2.
		if (field(slider, "bounds") != "1 2 3 4")
			failures << "bounds " << field(slider, "bounds") << "; ";
		if (field(slider, "colour") != "0 2 3 4")
			failures << "colour " << field(slider, "colour") << "; ";
		if (field(controls[1], "size") != "300 200")
			failures << "size " << field(controls[1], "size") << "; ";
	}
	*message = failures.str();
	// An empty message stands for success, so every check that fails must write something into the
	// stream.
	return message->empty() ? 0 : 1;
}

TEST_F(ReaderTest, NumbersReadTheSameUnderACommaLocale) {
	std::string path = writeSection("rslider range(0, 1, 0.5, 1, 0.001) value(0.25) bounds(1.5, 2, 3, 4) "
	                                "colour(0.9, 2.5, 3, 4)\nform size(300, 200)\n");
	std::string dir = ostreltest::makeTempDir("locale");
	int pipeEnds[2];
	// The child's memory is a copy, so its message can reach the parent only through this pipe;
	// the exit status alone could not say which field was wrong.
	ASSERT_EQ(pipe(pipeEnds), 0);
	fflush(nullptr);
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		close(pipeEnds[0]);
		std::string message;
		int status = readUnderCommaLocale(path, dir, &message);
		if (write(pipeEnds[1], message.data(), message.size()) < 0)
			status = 2;
		_exit(status);
	}
	// The parent must close its own write end first. While that is open, read never reports the
	// end of the data, and the loop below would wait forever.
	close(pipeEnds[1]);
	std::string message;
	char buffer[512];
	ssize_t n;
	// Reads until the child has closed its end, and does so before waitpid: a child blocked on a
	// full pipe would never exit if the parent waited for it first.
	while ((n = read(pipeEnds[0], buffer, sizeof(buffer))) > 0)
		message.append(buffer, (size_t) n);
	close(pipeEnds[0]);
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status)) << "the reader crashed under a comma locale";
	// A machine without a suitable locale skips the test and shows the reason from the pipe. This
	// is checked after WIFEXITED, so a crash cannot pass for a skip.
	if (WEXITSTATUS(status) == skipStatus)
		GTEST_SKIP() << message;
	EXPECT_EQ(WEXITSTATUS(status), 0) << "under a comma locale: " << message;
}

} // namespace
