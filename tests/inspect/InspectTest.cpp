// ostrelrack inspect, run as authors run it: a separate process on a file.
#include <gtest/gtest.h>
#include <jansson.h>

#include "../parser/ParserTestSupport.hpp"
#include "AddressSanitizer.hpp"

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <sys/stat.h>

using namespace ostreltest;

namespace {

// What the reader echoes of a file: its lines up to the one that ends the section.
std::string echoedSection(const std::string& path) {
	// The section is taken to end at the first "</" wherever it stands, and the rest of that line
	// is kept: "form\n</CsOptions>\nx" gives "form\n</CsOptions>\n".
	std::string text = readFile(path);
	// With no "</", or no line end after it, find gives npos, npos + 1 wraps to 0 and the result
	// is empty. A fixture compared against this echo therefore needs a line end after its closing
	// tag.
	return text.substr(0, text.find('\n', text.find("</")) + 1);
}

// The arguments are handed on as one text, options and path together, so the caller puts each path
// that may need it through shellQuoted first.
ToolRun inspect(const std::string& arguments) {
	return runTool("inspect " + arguments);
}

// line number -> warning texts, from "FILE:LINE: warning: TEXT" lines (or "FILE:LINE: hint: TEXT" ones).
std::map<int, std::vector<std::string>> warningsIn(const std::string& output, const std::string& path,
                                                   const std::string& kind = "warning") {
	std::map<int, std::vector<std::string>> warnings;
	std::istringstream lines(output);
	std::string line;
	std::string prefix = path + ":";
	while (std::getline(lines, line)) {
		if (line.compare(0, prefix.size(), prefix) != 0)
			continue;
		const std::string marker = ": " + kind + ": ";
		std::string rest = line.substr(prefix.size());
		size_t at = rest.find(marker);
		if (at == std::string::npos || at == 0 || rest.find_first_not_of("0123456789") != at)
			continue;
		warnings[std::stoi(rest.substr(0, at))].push_back(rest.substr(at + marker.size()));
	}
	return warnings;
}

TEST(InspectTest, EachKindOfWarningNamesItsLineOnce) {
	std::string path = fixture("inspect/warnings.csd");
	ToolRun run = inspect(shellQuoted(path));
	EXPECT_EQ(run.status, 0) << run.err;
	const std::map<int, std::vector<std::string>> expected = {
		{1, {"the form has no size(...)"}},
		{3, {"the type word \"vslider\" makes a record, but the panel has no widget for it"}},
		{4, {"\",colour(\": no blank precedes the identifier, so the reader does not see it"}},
		{5, {"\"colours(\" is not an identifier the reader knows",
		     "the channel \"gain\" is also used by the parameter control rslider on line 4: both write it"}},
		{6, {"the button has 1 text(s)"}},
		{7, {"the channel \"gain\" is also used by the rslider on line 4"}},
		{9, {"a second \"channel(\" on the line is ignored"}},
		{10, {"this line makes no control: it starts with a blank"}},
		{11, {"this line makes no control: no blank follows the type word \"rslider\""}},
		{12, {"size(...) holds one number, so its height is read after the next comma on the line, from \" 40, 40)\", "
		      "and becomes 40"}},
	};
	std::map<int, std::vector<std::string>> found = warningsIn(run.out, path);
	for (const auto& e : expected) {
		ASSERT_EQ(found[e.first].size(), e.second.size()) << "line " << e.first << "\n" << run.out;
		for (size_t i = 0; i < e.second.size(); i++)
			EXPECT_NE(found[e.first][i].find(e.second[i]), std::string::npos) << "line " << e.first << ": " << found[e.first][i];
	}
	for (const auto& f : found)
		EXPECT_TRUE(expected.count(f.first)) << "unexpected warning on line " << f.first << ": " << f.second[0];
	// A channel the orchestra's text never names is a hint: the orchestra may build the name as it runs.
	const std::map<int, std::vector<std::string>> hints = warningsIn(run.out, path, "hint");
	ASSERT_EQ(hints.size(), 1u) << run.out;
	ASSERT_EQ(hints.begin()->first, 8) << run.out;
	EXPECT_NE(hints.begin()->second[0].find("the orchestra below the interface section never mentions \"unused\""),
	          std::string::npos) << hints.begin()->second[0];
	EXPECT_NE(run.out.find("\n11 warnings, 1 hint\n"), std::string::npos) << run.out;
}

TEST(InspectTest, ListsOneLinePerRecordAfterTheEcho) {
	std::string path = fixture("inspect/clean.csd");
	ToolRun run = inspect(shellQuoted(path));
	EXPECT_EQ(run.status, 0);
	// The reader's own echo comes first, up to the line that ends the section.
	std::string section = echoedSection(path);
	ASSERT_EQ(run.out.compare(0, section.size(), section), 0) << run.out;
	std::string listing = run.out.substr(section.size());
	EXPECT_EQ(listing,
	          "\n" + path + ": 4 controls\n"
	          "line 1: form  bounds 0 0 100 100  channel \"\"  no texts  parameter no  light no\n"
	          "line 3: rslider  bounds 20 50 80 80  channel \"tune\"  texts \"Tune\"  parameter 0  light no\n"
	          "line 4: cvinput  bounds 18 292 24 24  channel \"voct\"  texts \"\"  parameter no  light no  input 0\n"
	          "line 5: screw  bounds 0 0 15 15  channel \"\"  texts \"\"  parameter no  light no\n"
	          "\nno warnings\n");
}

// The listing numbers parameters, jacks and lights as run takes them: run's --input 1 and --param 1 reach the
// records the listing calls input 1 and parameter 1, which the orchestra adds into output 0.
TEST(InspectTest, ListingNumbersControlsAsRunTakesThem) {
	const std::string path = makeTempDir("inspect") + "/numbered.csd";
	writeFile(path, "form size(200, 380)\n"
	                "label bounds(10, 360, 60, 12), text(\"ids\")\n"
	                "rslider bounds(10, 10, 40, 40), channel(\"p0\")\n"
	                "cvinput bounds(10, 300, 24, 24), channel(\"a\")\n"
	                "light bounds(100, 10, 10, 10), channel(\"l0\")\n"
	                "checkbox bounds(60, 10, 40, 20), channel(\"p1\")\n"
	                "cvinput bounds(40, 300, 24, 24), channel(\"b\")\n"
	                "cvoutput bounds(70, 300, 24, 24), channel(\"out\"), channels(2)\n"
	                "light bounds(120, 10, 10, 10), channel(\"l1\")\n"
	                "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = 16\n0dbfs = 1\ninstr 1\n"
	                "aa chnget \"a\"\nab chnget \"b\"\nk0 chnget \"p0\"\nk1 chnget \"p1\"\nchnset ab + a(k1), \"out\"\n"
	                "chnset k0, \"l0\"\nchnset k1, \"l1\"\nendin\n</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n"
	                "</CsoundSynthesizer>\n");
	ToolRun listing = inspect("--strict " + shellQuoted(path));
	EXPECT_EQ(listing.status, 0) << listing.out;
	const struct {
		int line;
		const char* numbered;
	} expected[] = {
		{2, "parameter no  light no\n"},
		{3, "parameter 0  light no\n"},
		{4, "parameter no  light no  input 0\n"},
		{5, "parameter no  light 0\n"},
		{6, "parameter 1  light no\n"},
		{7, "parameter no  light no  input 1\n"},
		{8, "parameter no  light no  output 0  channels 2\n"},
		{9, "parameter no  light 1\n"},
	};
	for (const auto& e : expected) {
		const std::string start = "\nline " + std::to_string(e.line) + ": ";
		const size_t at = listing.out.find(start);
		ASSERT_NE(at, std::string::npos) << listing.out;
		const std::string line = listing.out.substr(at + 1, listing.out.find('\n', at + 1) - at);
		EXPECT_EQ(line.substr(line.size() - std::strlen(e.numbered)), e.numbered) << line;
	}
	ToolRun run = runTool("run " + shellQuoted(path) + " --samples 64 --input 1=dc:3 --param 1=1 --dump-outputs -");
	ASSERT_EQ(run.status, 0) << run.err;
	const std::string last = run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1);
	// Output 0 carries two channels; the orchestra writes the first.
	EXPECT_EQ(last, "63 4,0\n") << run.out.substr(0, 400);
}

// The same file with warnings gives 0 without --strict and 1 with it. The two cases with --json
// show that the output format leaves the status alone and that the options may come in either
// order.
TEST(InspectTest, StrictTurnsWarningsIntoStatusOne) {
	const struct {
		const char* file;
		const char* options;
		int status;
	} cases[] = {
		{"inspect/clean.csd", "--strict", 0},
		{"inspect/warnings.csd", "", 0},
		{"inspect/warnings.csd", "--strict", 1},
		{"inspect/warnings.csd", "--json --strict", 1},
		{"inspect/clean.csd", "--strict --json", 0},
	};
	for (const auto& c : cases) {
		ToolRun run = inspect(std::string(c.options) + " " + shellQuoted(fixture(c.file)));
		EXPECT_EQ(run.status, c.status) << c.options << " " << c.file;
	}
}

// Every instrument the project ships passes --strict, with no warning and no hint.
TEST(InspectTest, StrictPassesEveryShippedInstrument) {
	const std::string root = OSTREL_SOURCE_DIR;
	const char* const files[] = {"OstrelRack.csd", "examples/01-voice.csd", "examples/02-filter.csd",
	                             "examples/03-gate-sequencer.csd", "examples/04-dual-lfo.csd", "examples/05-poly-voice.csd"};
	for (const char* file : files) {
		ToolRun run = inspect("--strict " + shellQuoted(root + "/" + file));
		EXPECT_EQ(run.status, 0) << file << "\n" << run.out;
		const size_t summary = run.out.rfind('\n', run.out.size() - 2);
		EXPECT_EQ(run.out.substr(summary + 1), "no warnings\n") << file;
	}
}

// A file with a panel line on a channel "x" (and a polyphonic jack on "poly"), an orchestra and a score.
std::string csdWith(const std::string& section, const std::string& code, const std::string& score) {
	return "form size(120, 380)\n" + section + "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\n"
	       "instr 1\n" + code + "\nendin\n</CsInstruments>\n<CsScore>\n" + score + "\n</CsScore>\n</CsoundSynthesizer>\n";
}

// Channels and scores that a plain search for a quoted name, or for an i statement, does not find, in files that
// play as they should: none gives a warning, so --strict passes; a name the text cannot show at all is a hint.
TEST(InspectTest, ValidFormsTheTextHidesGiveNoWarning) {
	const std::string knob = "rslider bounds(10, 10, 60, 60), channel(\"step1\")\n";
	std::string manyConversions;
	for (int i = 0; i < 40; i++)
		manyConversions += "%s";
	const struct {
		const char* name;
		std::string section, code, score;
		const char* hint;
	} cases[] = {
		{"channel built by sprintfk", knob, "Sname sprintfk \"step%d\", 1\nkx chnget Sname", "i1 0 z", ""},
		{"channel built by sprintf with a precision", knob, "Sname sprintf \"st%sp%.0f\", \"e\", 1\nkx chnget Sname", "i1 0 z", ""},
		{"channel named by a {{...}} string", knob, "Sname = {{step1}}\nkx chnget Sname", "i1 0 z", ""},
		{"polyphonic jack read only as its second channel and its count",
		 "cvinput bounds(10, 300, 24, 24), channel(\"voct\"), channels(4)\n",
		 "a2 chnget \"voct.2\"\nkn chnget \"voct.channels\"", "i1 0 z", ""},
		{"polyphonic jack whose names a format makes", "cvoutput bounds(10, 300, 24, 24), channel(\"out\"), channels(2)\n",
		 "Sname sprintf \"out.%d\", 2\nchnset a(0), Sname", "i1 0 z", ""},
		{"score in an included file", knob, "kx chnget \"step1\"", "#include \"notes.sco\"", ""},
		{"instrument named by a macro", knob, "kx chnget \"step1\"", "#define VOICE #1#\ni $VOICE 0 z", ""},
		{"channel the text cannot show", knob, "Sname strcat \"st\", \"ep1\"\nkx chnget Sname", "i1 0 z",
		 "never mentions \"step1\" (a plain text search for the quoted name, or a sprintf format that makes it)"},
		{"a format with no fixed text shows nothing", knob, "Sname sprintf \"%s\", \"step1x\"\nkx chnget Sname", "i1 0 z",
		 "never mentions \"step1\""},
		{"a format that makes another name", knob, "Sname sprintfk \"step%dx\", 1\nkx chnget Sname", "i1 0 z",
		 "never mentions \"step1\""},
		// Tried one way after another, these conversions would split the long name in more ways than inspect could count.
		{"a format of many conversions and a long name", "rslider bounds(10, 10, 60, 60), channel(\"" + std::string(200, 'x') + "\")\n",
		 "Sname sprintf \"" + manyConversions + "!\", \"a\"\nkx chnget Sname", "i1 0 z", "never mentions \"xxxx"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const std::string path = makeTempDir("inspect") + "/valid.csd";
		writeFile(path, csdWith(c.section, c.code, c.score));
		ToolRun run = inspect("--strict " + shellQuoted(path));
		EXPECT_EQ(run.status, 0) << run.out;
		EXPECT_TRUE(warningsIn(run.out, path).empty()) << run.out;
		const std::map<int, std::vector<std::string>> hints = warningsIn(run.out, path, "hint");
		if (!*c.hint) {
			EXPECT_TRUE(hints.empty()) << run.out;
			continue;
		}
		ASSERT_EQ(hints.size(), 1u) << run.out;
		EXPECT_EQ(hints.begin()->first, 2);
		EXPECT_NE(hints.begin()->second[0].find(c.hint), std::string::npos) << hints.begin()->second[0];
		EXPECT_NE(run.out.find("\nno warnings, 1 hint\n"), std::string::npos) << run.out;
	}
}

// Inspects `path` and expects exactly one warning on each line of `expected`, holding its text, no other warning and
// no hint.
void expectWarnings(const std::string& path, const std::map<int, std::string>& expected) {
	ToolRun run = inspect(shellQuoted(path));
	EXPECT_EQ(run.status, 0) << run.out;
	const std::map<int, std::vector<std::string>> found = warningsIn(run.out, path);
	EXPECT_TRUE(warningsIn(run.out, path, "hint").empty()) << run.out;
	ASSERT_EQ(found.size(), expected.size()) << run.out;
	for (const auto& w : expected) {
		ASSERT_EQ(found.count(w.first), 1u) << "line " << w.first << "\n" << run.out;
		ASSERT_EQ(found.at(w.first).size(), 1u) << run.out;
		EXPECT_NE(found.at(w.first)[0].find(w.second), std::string::npos) << found.at(w.first)[0];
	}
}

// A file without a line holding "</" before <CsInstruments>: the reader takes the orchestra's lines for interface
// lines. One warning, on the <CsInstruments> line, says so and names the fix; the orchestra is read from there, so
// its channels are named and its uses checked, and its lines are not warned about as interface lines.
TEST(InspectTest, ASectionThatRunsOnIntoTheOrchestraIsOneWarningNamingTheFix) {
	const std::string head = "form size(120, 380)\nrslider bounds(10, 10, 60, 60), channel(\"k\")\n<CsoundSynthesizer>\n"
	                         "<CsInstruments>\ninstr 1\n";
	const std::string tail = "\nendin\n</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
	const std::string fix = "; put the lines <CsOptions> and </CsOptions> before <CsInstruments>";
	const struct {
		const char* name;
		std::string text;
		std::map<int, std::string> warnings;
	} cases[] = {
		{"no CsOptions", head + "kx chnget \"k\"" + tail,
		 {{4, "the interface section runs on into the orchestra: the reader reads the section up to the first line "
		      "holding \"</\", and the first is line 8, \"</CsInstruments>\", so it reads the orchestra's lines as "
		      "interface lines" + fix}}},
		{"an orchestra line that makes a record", head + "kbutton chnget \"k\"\nkx = kbutton * 2" + tail,
		 {{4, "so it reads the orchestra's lines as interface lines (making 1 record, of line 6)" + fix}}},
		{"a use of the wrong kind below", head + "ax chnget \"k\"" + tail,
		 {{4, "runs on into the orchestra"},
		  {6, "\"ax chnget \\\"k\\\"\" reads the rslider's channel \"k\" (line 2) as an audio channel"}}},
		{"no line ends the section", "form size(120, 380)\nrslider channel(\"k\")\n<CsInstruments>\ninstr 1\nkx chnget \"k\"\nendin\n",
		 {{3, "the interface section runs on into the orchestra: the reader reads the section up to the first line "
		      "holding \"</\", and none comes, so it reads to the end of the file and the orchestra's lines as interface "
		      "lines" + fix}}},
		{"CsOptions before the orchestra", "form size(120, 380)\nrslider bounds(10, 10, 60, 60), channel(\"k\")\n"
		 "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\ninstr 1\nkx chnget \"k\"" + tail, {}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const std::string path = makeTempDir("inspect") + "/runon.csd";
		writeFile(path, c.text);
		expectWarnings(path, c.warnings);
	}
}

// Controls drawn over one before them, and channels the orchestra uses only the wrong way: each case a section (from
// line 2) and the instrument's code, with the warnings it must give by line and nothing else.
TEST(InspectTest, HiddenControlsAndChannelsUsedTheWrongWayAreWarnedAbout) {
	const std::string readAB = "kx chnget \"a\"\nky chnget \"b\"";
	const struct {
		const char* name;
		std::string section, code;
		std::map<int, std::string> warnings;
	} cases[] = {
		{"a button with a combobox's bounds",
		 "combobox bounds(10, 64, 100, 22), channel(\"a\"), text(\"x\", \"y\")\nbutton bounds(10, 64, 100, 22), channel(\"b\"), text(\"0\", \"1\")\n",
		 readAB,
		 {{3, "the button has the same place and size as the combobox on line 2 (bounds(10, 64, 100, 22)), and is drawn over "
		      "it, so the combobox cannot be seen or used there; move one of them with bounds(x, y, width, height)"}}},
		{"a knob over a light's middle", "light bounds(30, 30, 12, 12), channel(\"a\")\nrslider bounds(10, 10, 60, 60), channel(\"b\")\n",
		 "chnset 1, \"a\"\nky chnget \"b\"", {{3, "the rslider covers the middle of the light on line 2 (bounds(30, 30, 12, 12))"}}},
		{"three in one place, each said once",
		 "rslider bounds(10, 10, 60, 60), channel(\"a\")\nrslider bounds(10, 10, 60, 60), channel(\"b\")\n"
		 "checkbox bounds(20, 20, 50, 50), channel(\"c\")\n",
		 readAB + "\nkz chnget \"c\"",
		 {{3, "the rslider has the same place and size as the rslider on line 2"},
		  {4, "the checkbox covers the middle of the rslider on line 3"}}},
		{"a light on a button's middle, a lit button",
		 "button bounds(10, 10, 40, 40), channel(\"a\"), text(\"0\", \"1\")\nlight bounds(25, 25, 10, 10), channel(\"b\")\n",
		 "kx chnget \"a\"\nchnset kx, \"b\"", {}},
		{"neighbours that touch", "rslider bounds(10, 10, 50, 50), channel(\"a\")\nrslider bounds(60, 10, 50, 50), channel(\"b\")\n", readAB, {}},
		{"a part of a knob under another", "rslider bounds(10, 10, 50, 50), channel(\"a\")\nrslider bounds(40, 10, 50, 50), channel(\"b\")\n", readAB, {}},
		{"decoration over a knob", "rslider bounds(10, 10, 60, 60), channel(\"a\")\nlabel bounds(10, 10, 60, 60), text(\"x\")\n"
		 "groupbox bounds(0, 0, 100, 100)\n", "kx chnget \"a\"", {}},
		// A jack takes its artwork's size, 24 px, whatever its bounds say.
		{"a jack's bounds larger than the jack", "rslider bounds(60, 60, 40, 40), channel(\"a\")\ncvinput bounds(10, 10, 100, 100), channel(\"b\")\n",
		 "kx chnget \"a\"\nay chnget \"b\"", {}},
		{"a jack on a jack", "cvinput bounds(10, 300, 24, 24), channel(\"a\")\ncvoutput bounds(20, 305, 24, 24), channel(\"b\")\n",
		 "ax chnget \"a\"\nchnset ax, \"b\"", {{3, "the cvoutput covers the middle of the cvinput on line 2"}}},
		{"a light named only in a comment", "light bounds(10, 10, 12, 12), channel(\"a\")\n", "; chnset 1, \"a\"",
		 {{2, "the orchestra's code never writes the light's channel \"a\" (only a comment names it), so the light stays dark"}}},
		{"a light written through a variable", "light bounds(10, 10, 12, 12), channel(\"a\")\n", "Sa = \"a\"\nchnset 1, Sa", {}},
		{"a light written by a name a format makes", "light bounds(10, 10, 12, 12), channel(\"lamp1\")\n",
		 "Sa sprintfk \"lamp%d\", 1\nkx chnget \"lamp1\"\nchnset kx, Sa", {}},
		{"a light read and written", "light bounds(10, 10, 12, 12), channel(\"a\")\n", "kx chnget \"a\"\nchnset kx * 0.5, \"a\"", {}},
		{"a cvinput the orchestra only writes", "cvinput bounds(10, 300, 24, 24), channel(\"a\")\n", "chnset a(0), \"a\"",
		 {{2, "the orchestra's code never reads the cvinput's channel \"a\" (it only writes it), so what is patched into the "
		      "jack goes nowhere; read it with ain chnget \"a\""}}},
		{"a cvinput cleared and mixed into", "cvinput bounds(10, 300, 24, 24), channel(\"a\")\n", "chnclear \"a\"\nchnmix a(0), \"a\"",
		 {{2, "never reads the cvinput's channel \"a\" (it only writes it)"}}},
		{"a cvinput read in a call", "cvinput bounds(10, 300, 24, 24), channel(\"a\")\n", "kx = k(chnget:a(\"a\"))", {}},
		{"a polyphonic cvinput read on its second channel", "cvinput bounds(10, 300, 24, 24), channel(\"a\"), channels(2)\n",
		 "chnset a(0), \"a\"\nax chnget \"a.2\"", {}},
		{"a cvinput handed to an opcode of the orchestra's own", "cvinput bounds(10, 300, 24, 24), channel(\"a\")\n",
		 "ax ReadJack \"a\"", {}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const std::string path = makeTempDir("inspect") + "/hidden.csd";
		writeFile(path, csdWith(c.section, c.code, "i1 0 z"));
		expectWarnings(path, c.warnings);
	}
}

TEST(InspectTest, MoreThanAThousandParametersWarnsOnceAtTheFirstOneTooMany) {
	// A channel each, since two parameter controls on one channel are warned about, and no size, since a control
	// drawn over another is.
	std::string text = "form size(120, 380)\n", orchestra;
	for (int i = 0; i < 1002; i++) {
		const std::string channel = "\"k" + std::to_string(i) + "\"";
		text += i == 500 ? "label text(\"half way\")\n" : "rslider bounds(0, 0, 0, 0), channel(" + channel + ")\n";
		orchestra += "chnget " + channel + "\n";
	}
	text += "</CsOptions>\n" + orchestra;
	std::string path = makeTempDir("inspect") + "/many.csd";
	writeFile(path, text);
	ToolRun run = inspect(shellQuoted(path));
	std::map<int, std::vector<std::string>> found = warningsIn(run.out, path);
	ASSERT_EQ(found.size(), 1u) << run.out.substr(run.out.size() > 2000 ? run.out.size() - 2000 : 0);
	// Line 1 is the form and line 502 the label, so the 1001st parameter is on line 1003.
	EXPECT_EQ(found.begin()->first, 1003);
	EXPECT_NE(found.begin()->second[0].find("parameter control 1001; the module has only 1000"), std::string::npos);
}

// Warnings about values and channels, each case one short section over an
// orchestra that names every channel; "" where the case must give none.
TEST(InspectTest, DefaultsOutsideTheRangeAndSharedParameterChannelsAreWarnedAbout) {
	// Line numbers count from the file's first line, a form before each section.
	const struct {
		const char* name;
		const char* section;
		int line;
		const char* warning;
	} cases[] = {
		{"DefaultBelowTheRange", "rslider channel(\"a\"), range(20, 20000)\n", 1,
		 "the default 0 lies outside the range 20 to 20000, so the control starts and resets at 20 instead"},
		{"DefaultAboveTheRange", "rslider channel(\"a\"), range(0, 1, 1.5)\n", 1,
		 "the default 1.5 lies outside the range 0 to 1, so the control starts and resets at 1 instead"},
		{"ComboboxDefaultBelowANewMinimum", "combobox channel(\"a\"), text(\"x\", \"y\"), range(1, 2)\n", 1,
		 "the default 0 lies outside the range 1 to 2"},
		{"DefaultInsideTheRange", "rslider channel(\"a\"), range(20, 20000, 440)\n", 1, ""},
		{"LabelRangeIsNoParameter", "label channel(\"a\"), range(20, 30)\n", 1, ""},
		{"TwoKnobsOnOneChannel", "rslider channel(\"a\")\nrslider bounds(0, 100, 80, 80), channel(\"a\")\n", 2,
		 "the channel \"a\" is also used by the parameter control rslider on line 2: both write it at every block, and "
		 "only the last one written reaches Csound"},
		{"KnobAndCheckboxOnOneChannel", "rslider channel(\"a\")\ncheckbox channel(\"a\")\n", 2,
		 "the channel \"a\" is also used by the parameter control rslider on line 2: both write it"},
		{"ButtonAfterAJackAndAKnob", "cvinput channel(\"a\")\nrslider bounds(0, 100, 80, 80), channel(\"b\")\nbutton bounds(0, 200, 80, 30), channel(\"b\"), text(\"0\", \"1\")\n",
		 3, "is also used by the parameter control rslider on line 3"},
		{"KnobAndLightAreNoPair", "rslider channel(\"a\")\nlight channel(\"a\")\n", 2,
		 "the channel \"a\" is also used by the rslider on line 2"},
		{"TwoLightsAreNoPair", "light channel(\"a\")\nlight bounds(0, 100, 80, 30), channel(\"a\")\n", 2, ""},
		{"ChannelsInRange", "cvinput channel(\"a\"), channels(16)\ncvoutput bounds(0, 100, 24, 24), channel(\"b\"), channels(1)\n", 1, ""},
		{"ChannelsAboveSixteen", "cvinput channel(\"a\"), channels(32)\n", 1,
		 "channels(32) is not a whole number from 1 to 16, so the jack carries 16 channels"},
		{"ChannelsZero", "cvoutput channel(\"a\"), channels(0)\n", 1,
		 "channels(0) is not a whole number from 1 to 16, so the jack carries 1 channel"},
		{"ChannelsNotANumber", "cvoutput channel(\"a\"), channels(\"poly\")\n", 1,
		 "channels(poly) is not a whole number from 1 to 16, so the jack carries 1 channel"},
		{"ChannelsNotWhole", "cvinput channel(\"a\"), channels(2.5)\n", 1,
		 "channels(2.5) is not a whole number from 1 to 16, so the jack carries 2 channels"},
		{"ChannelsOnAKnob", "rslider channel(\"a\"), channels(4)\n", 1,
		 "channels(...) is ignored here: only cvinput and cvoutput jacks carry channels"},
		{"KnobOnAPolyphonicJacksChannel", "cvinput channel(\"a\"), channels(4)\nrslider bounds(0, 100, 80, 80), channel(\"a.3\")\n", 2,
		 "the channel \"a.3\" is also channel 3 of the cvinput on line 2 (channels(4)); Csound takes a name as one kind "
		 "of channel only, so the jack's channels stop before it"},
		{"JackAfterAKnobOnItsCount", "rslider channel(\"a.channels\")\ncvoutput channel(\"a\"), channels(2)\n", 2,
		 "the channel \"a.channels\" is also the channel count of the cvoutput on line 3 (channels(2))"},
		{"NamesBeyondTheJacksChannels", "cvinput channel(\"a\"), channels(2)\nrslider bounds(0, 100, 80, 80), channel(\"a.3\")\n", 2, ""},
	};
	// The controls stand apart, and the orchestra writes "a" too, for the cases where it is a light's.
	const std::string orchestra = "</CsOptions>\nchnget \"a\"\nchnget \"b\"\nchnget \"a.3\"\nchnget \"a.channels\"\n"
	                              "chnset abs(0), \"a\"\n";
	for (const auto& c : cases) {
		std::string path = makeTempDir("inspect") + "/case.csd";
		writeFile(path, std::string("form size(120, 380)\n") + c.section + orchestra);
		ToolRun run = inspect(shellQuoted(path));
		EXPECT_EQ(run.status, 0) << c.name;
		std::map<int, std::vector<std::string>> found = warningsIn(run.out, path);
		if (!*c.warning) {
			EXPECT_TRUE(found.empty()) << c.name << ": " << (found.empty() ? "" : found.begin()->second[0]);
			continue;
		}
		ASSERT_EQ(found.size(), 1u) << c.name << "\n" << run.out;
		EXPECT_EQ(found.begin()->first, c.line + 1) << c.name;
		ASSERT_EQ(found.begin()->second.size(), 1u) << c.name;
		EXPECT_NE(found.begin()->second[0].find(c.warning), std::string::npos) << c.name << ": " << found.begin()->second[0];
	}
}

// The mistakes a new author makes, one per case on line 2 of a file that is
// otherwise clean: each is said on its own line with what it is, and --strict
// fails on each. The clean file itself gives no warning.
TEST(InspectTest, EachMistakeIsSaidOnItsLineAndStrictFailsOnIt) {
	const struct {
		const char* name;
		const char* line;
		const char* score;
		int at;
		const char* warning;
	} cases[] = {
		{"Clean", "rslider bounds(10, 10, 60, 60), channel(\"k\"), range(0, 50, 7)", "i1 0 z", 0, ""},
		{"MisspeltTypeWord", "rslidr bounds(10, 10, 60, 60), channel(\"k\")", "i1 0 z", 2,
		 "the type word \"rslidr\" is not one the reader knows, so this line makes no control; did you mean rslider?"},
		{"TypeWordInCapitals", "Rslider bounds(10, 10, 60, 60), channel(\"k\")", "i1 0 z", 2, "did you mean rslider?"},
		{"OutsideThePanel", "rslider bounds(120, 340, 70, 70), channel(\"k\")", "i1 0 z", 2,
		 "the rslider at 120, 340 reaches to 190, 410, outside the panel of 150 x 380 px"},
		{"JackOutsideThePanel", "cvinput bounds(140, 10, 24, 24), channel(\"k\")", "i1 0 z", 2,
		 "the cvinput at 140, 10 reaches to 164, 34, outside the panel of 150 x 380 px"},
		{"LetterInANumber", "rslider bounds(10, 10, 7O, 60), channel(\"k\")", "i1 0 z", 2,
		 "bounds(...): \"7O\" is not a number, so the reader takes 7 and ignores what follows it"},
		{"NoNumberAtAll", "rslider bounds(10, 10, 60, 60), channel(\"k\"), value(half)", "i1 0 z", 2,
		 "value(...): \"half\" is not a number, so the reader takes 0"},
		{"MinimumAboveMaximum", "rslider bounds(10, 10, 60, 60), channel(\"k\"), range(50, 0, 7)", "i1 0 z", 2,
		 "range(...): the minimum 50 is above the maximum 0; write the smaller first, range(0, 50, ...)"},
		{"ParenthesisLeftOpenBeforeAnother", "rslider bounds(10, 10, 60, 60 channel(\"k\")", "i1 0 z", 2,
		 "\"bounds(\" is not closed before \"channel(\", so the reader reads on into it; add the \")\""},
		{"ParenthesisLeftOpenAtTheEnd", "rslider bounds(10, 10, 60, 60), channel(\"k\"), text(\"Tune\"", "i1 0 z", 2,
		 "\"text(\" is not closed by the end of the line; add the \")\""},
		{"NoChannel", "rslider bounds(10, 10, 60, 60), text(\"Tune\")", "i1 0 z", 2,
		 "the rslider has no channel(\"...\"); give it channel(\"name\") with the name the orchestra uses"},
		{"LightWithoutChannel", "light bounds(10, 10, 12, 12)", "i1 0 z", 2,
		 "the light has no channel(\"...\"), so it reads none and stays dark"},
		{"SingleQuotes", "rslider bounds(10, 10, 60, 60), channel('k')", "i1 0 z", 2,
		 "channel('k'): single quotes are not quotes to the reader, which keeps them as part of the text; write plain "
		 "double quotes: channel(\"k\")"},
		{"CurlyQuotes", "rslider bounds(10, 10, 60, 60), channel(\xe2\x80\x9ck\xe2\x80\x9d)", "i1 0 z", 2,
		 "curly double quotes are not quotes to the reader"},
		{"ComboboxWithoutEntries", "combobox bounds(10, 10, 80, 20), channel(\"k\")", "i1 0 z", 2,
		 "the combobox has no entries, so it shows nothing whatever its value; give it text(\"first\", \"second\", ...)"},
		{"ValueOtherThanTheDefault", "rslider bounds(10, 10, 60, 60), channel(\"k\"), range(0, 50, 7), value(20)", "i1 0 z", 2,
		 "value(20) differs from the parameter's default 7: the module primes the channel with 20 for Csound's first block "
		 "only, and from the next one the parameter, which starts at its default, sends 7; make them agree, with the "
		 "default as range(...)'s third entry (range(0, 50, 20, ...)) or value(7)"},
		{"ButtonValueWithoutItsDefault", "button bounds(10, 10, 60, 30), channel(\"k\"), text(\"off\", \"on\"), value(1)", "i1 0 z",
		 2, "value(1) differs from the parameter's default 0"},
		{"ComboboxValueOnAnotherEntry", "combobox bounds(10, 10, 80, 20), channel(\"k\"), text(\"a\", \"b\"), value(2)", "i1 0 z",
		 2, "value(2) differs from the parameter's default 0"},
		{"ComboboxValueOnTheSameEntry", "combobox bounds(10, 10, 80, 20), channel(\"k\"), text(\"a\", \"b\"), value(1)", "i1 0 z",
		 0, ""},
		{"ValueAsTheDefault", "rslider bounds(10, 10, 60, 60), channel(\"k\"), range(0, 24, 12, 1, 1), value(12)", "i1 0 z", 0, ""},
		{"LightTheOrchestraOnlyReads", "light bounds(10, 10, 12, 12), channel(\"k\")", "i1 0 z", 2,
		 "the orchestra's code never writes the light's channel \"k\" (it only reads it), so the light stays dark; write its "
		 "brightness, 0 to 1, with chnset kvalue, \"k\""},
		{"ScoreWithoutEvent", "rslider bounds(10, 10, 60, 60), channel(\"k\")", "e", 11,
		 "the score starts no instrument and the orchestra schedules none, so the module stays silent; add an i "
		 "statement such as \"i 1 0 z\""},
	};
	for (const auto& c : cases) {
		std::string path = makeTempDir("inspect") + "/case.csd";
		// The orchestra reads the channel as its record makes it: a jack's at a-rate.
		const std::string read = std::string(c.line).rfind("cvinput", 0) == 0 ? "a1 chnget \"k\"" : "k1 chnget \"k\"";
		writeFile(path, std::string("form size(150, 380), colour(40, 40, 40)\n") + c.line +
		                    "\n<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\ninstr 1\n" + read + "\n"
		                    "endin\n</CsInstruments>\n<CsScore>\n" + c.score + "\n</CsScore>\n</CsoundSynthesizer>\n");
		ToolRun strict = inspect("--strict " + shellQuoted(path));
		std::map<int, std::vector<std::string>> found = warningsIn(strict.out, path);
		if (!*c.warning) {
			EXPECT_EQ(strict.status, 0) << c.name << "\n" << strict.out;
			EXPECT_TRUE(found.empty()) << c.name << ": " << (found.empty() ? "" : found.begin()->second[0]);
			continue;
		}
		EXPECT_EQ(strict.status, 1) << c.name << ": --strict must fail";
		ASSERT_EQ(found.size(), 1u) << c.name << "\n" << strict.out;
		ASSERT_EQ(found.begin()->second.size(), 1u) << c.name << ": one message for one mistake\n" << strict.out;
		EXPECT_EQ(found.begin()->first, c.at) << c.name;
		EXPECT_NE(found.begin()->second[0].find(c.warning), std::string::npos) << c.name << ": " << found.begin()->second[0];
	}
}

// header_slow.csd's header takes 6 s, past the module's own 4 s wait for a
// compile as it is added to a patch: --compile waits for it, as run does, and
// warns that a module would be silent meanwhile, where it said the file did
// not compile when the machine was slow.
TEST(InspectTest, CompileWaitsForASlowHeaderAndWarnsOfTheModulesWait) {
	const std::string csd = fixture("engine/header_slow.csd");
	ToolRun r = inspect("--compile " + shellQuoted(csd));
	EXPECT_EQ(r.status, 0) << r.out << r.err;
	EXPECT_NE(r.out.find(csd + ": Csound compiles the orchestra"), std::string::npos) << r.out;
#ifndef OSTREL_UNDER_ASAN
	// (The sanitizer build's module waits 40 s, longer than this header.)
	EXPECT_NE(r.out.find(": warning: Csound took 6."), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("s to compile this file; a module added to a patch waits 4 s for its compile and is silent "
	                     "until it ends"),
	          std::string::npos) << r.out;
	EXPECT_EQ(inspect("--compile --strict " + shellQuoted(csd)).status, 1) << "the warning counts under --strict";
#endif
}

// --compile compiles the orchestra as the module does: what the module tells
// the host's log comes after the warnings as errors, Csound's own messages go
// to standard error, and a file that does not compile fails with or without
// --strict.
TEST(InspectTest, CompileSaysWhatTheModuleSaysOfTheOrchestra) {
	// The text stops inside instr 1, before endin, so a case can slip in a line of orchestra code
	// between the two halves.
	const std::string section = "form size(120, 380), colour(40, 40, 40)\nrslider bounds(10, 10, 60, 60), channel(\"k\")\n"
	                            "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\n0dbfs = 1\ninstr 1\n"
	                            "k1 chnget \"k\"\n";
	const std::string score = "endin\n</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
	std::string dir = makeTempDir("inspect");
	writeFile(dir + "/good.csd", section + score);
	// amix is read on the right before anything has set it, which Csound refuses. The interface
	// section is the same as in the good file, so the orchestra alone makes the difference.
	writeFile(dir + "/broken.csd", section + "amix = amix + 1\n" + score);

	ToolRun good = inspect("--compile --strict " + shellQuoted(dir + "/good.csd"));
	EXPECT_EQ(good.status, 0) << good.out << good.err;
	EXPECT_NE(good.out.find(dir + "/good.csd: Csound compiles the orchestra\n"), std::string::npos) << good.out;
	// This searches all of standard output, the echoed section and the file's path included, so
	// neither may contain the word "error".
	EXPECT_EQ(good.out.find("error"), std::string::npos) << good.out;

	ToolRun broken = inspect("--compile " + shellQuoted(dir + "/broken.csd"));
	EXPECT_EQ(broken.status, 1) << "a file that does not compile fails without --strict too";
	// The prefix has no line number, unlike that of a warning, so warningsIn would not pick such a
	// line up.
	const std::string error = dir + "/broken.csd: error: ";
	EXPECT_NE(broken.out.find(error), std::string::npos) << broken.out;
	// The echo ends at </CsOptions>, before the instrument, so the name cannot come from there and
	// has to be in the error itself.
	EXPECT_NE(broken.out.find("amix"), std::string::npos) << "the module's first error names the variable\n" << broken.out;
	EXPECT_EQ(broken.out.find("Csound compiles"), std::string::npos);
	EXPECT_NE(broken.err.find("used before defined"), std::string::npos) << "Csound's own messages, on standard error";

	ToolRun interfaceOnly = inspect(shellQuoted(dir + "/broken.csd"));
	EXPECT_EQ(interfaceOnly.status, 0) << "without --compile the orchestra is not compiled";
	EXPECT_EQ(interfaceOnly.out.find(error), std::string::npos);
}

// A channel read or written as another kind than the module makes it is
// warned about on the orchestra's line, and only where the text shows the
// kind. Each orchestra is also played under --compile, so that Csound itself
// says which of them fail: every warned use makes a note fail, and every
// orchestra the check passes plays its first second without an error.
TEST(InspectTest, ChannelsUsedAsAnotherKindAreWarnedAboutWhereCsoundRefusesThem) {
	const std::string section = "cvinput bounds(10, 300, 24, 24), channel(\"in\")\n"
	                            "cvoutput bounds(60, 300, 24, 24), channel(\"out\")\n"
	                            "rslider bounds(10, 10, 60, 60), channel(\"knob\")\n"
	                            "light bounds(10, 80, 20, 20), channel(\"lamp\")\n"
	                            "cvinput bounds(40, 340, 24, 24), channel(\"voct\"), channels(4)\n"
	                            "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = 16\n0dbfs = 1\n"
	                            "instr 1\nkone init 1\nasig oscili 0.5, 440\n";
	const int first = 15;
	const std::string score = "\nendin\n</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
	const struct {
		const char* name;
		const char* code;
		int line;
		const char* warning;
		const char* csound;
	} cases[] = {
	    {"k-rate read of an input jack", "kx chnget \"in\"", 15,
	     "\"kx chnget \\\"in\\\"\" reads the cvinput's channel \"in\" (line 1) as a control channel, but it is an audio channel: "
	     "Csound refuses that use", "first performance error: instr 1, line 15: chnget.k: not initialised; that note was aborted"},
	    {"i-rate read of an input jack", "ix chnget \"in\"", 15, "reads the cvinput's channel \"in\" (line 1) as a control channel",
	     "first init error: instr 1, line 15: channel already exists with incompatible type"},
	    // Csound numbers the call inside an expression with the line after it.
	    {"k-rate read of an input jack in a call", "kx = chnget:k(\"in\") * 2", 15,
	     "reads the cvinput's channel \"in\" (line 1) as a control channel", "first performance error: instr 1, line "},
	    {"k-rate read of a polyphonic jack's second channel", "kx chnget \"voct.2\"", 15,
	     "reads channel 2 of the cvinput \"voct.2\" (line 5) as a control channel", "error: instr 1, line 15: "},
	    {"k-rate write of an output jack", "chnset kone, \"out\"", 15,
	     "writes the cvoutput's channel \"out\" (line 2) as a control channel, but it is an audio channel", "error: instr 1, line 15: "},
	    {"a number written to an output jack", "chnset 1, \"out\"", 15,
	     "writes the cvoutput's channel \"out\" (line 2) as a control channel", "error: instr 1, line 15: "},
	    {"a-rate read of a knob", "ax chnget \"knob\"", 15,
	     "reads the rslider's channel \"knob\" (line 3) as an audio channel, but it is a control channel", "error: instr 1, line 15: "},
	    {"a-rate write to a light", "chnset a(kone), \"lamp\"", 15,
	     "writes the light's channel \"lamp\" (line 4) as an audio channel, but it is a control channel", "error: instr 1, line 15: "},
	    {"a string written to a light", "chnset \"on\", \"lamp\"", 15,
	     "writes the light's channel \"lamp\" (line 4) as a string channel", "error: instr 1, line 15: "},
	    {"a channel of no record used as two kinds", "kx chnget \"shared\"\nchnset \"s\", \"shared\"", 16,
	     "\"chnset \\\"s\\\", \\\"shared\\\"\" uses the channel \"shared\" as a string channel, and line 15 as a control channel",
	     "first init error: instr 1, line 16: channel already exists with incompatible type"},
	    {"a-rate read of an input jack", "ax chnget \"in\"", 0, "", ""},
	    {"a-rate read of an input jack in a call", "ax = chnget:a(\"in\") * 2", 0, "", ""},
	    {"a-rate expression written to an output jack", "chnset asig * kone * 5, \"out\"", 0, "", ""},
	    {"k-rate read of a knob and write to a light", "kx chnget \"knob\"\nchnset kx * 0.5, \"lamp\"", 0, "", ""},
	    {"k-rate read of a polyphonic jack's count", "kx chnget \"voct.channels\"", 0, "", ""},
	    {"a-rate read of a polyphonic jack's fourth channel", "ax chnget \"voct.4\"", 0, "", ""},
	    {"a channel of no record used as one kind", "chnset kone, \"shared\"\nkx chnget \"shared\"", 0, "", ""},
	    {"uses in comments", "; kx chnget \"in\"\n/* chnset kone, \"out\" */", 0, "", ""},
	    {"a value whose kind a call makes", "chnset upsamp(kone), \"out\"", 0, "", ""},
	};
	const std::string dir = makeTempDir("rates");
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const std::string path = dir + "/rates.csd";
		writeFile(path, section + c.code + score);
		ToolRun run = inspect("--compile " + shellQuoted(path));
		EXPECT_EQ(run.status, 0) << run.out << run.err;
		std::map<int, std::vector<std::string>> found = warningsIn(run.out, path);
		for (const auto& f : found) {
			if (f.first < first)
				continue;
			ASSERT_EQ(f.first, c.line) << "unexpected warning: " << f.second[0];
			ASSERT_EQ(f.second.size(), 1u) << run.out;
			EXPECT_NE(f.second[0].find(c.warning), std::string::npos) << f.second[0];
		}
		if (c.line > 0) {
			EXPECT_TRUE(found.count(c.line)) << "no warning on line " << c.line << "\n" << run.out;
		}
		const std::string played = path + ": warning: Csound's first ";
		if (*c.csound)
			EXPECT_NE(run.out.find(c.csound, run.out.find(played)), std::string::npos) << run.out;
		else
			EXPECT_EQ(run.out.find(played), std::string::npos) << run.out;
		EXPECT_NE(run.out.find(path + ": Csound compiles the orchestra\n"), std::string::npos) << run.out;
	}
}

// Under --compile the module plays its first second: a step that never returns
// ends inspect at the step limit instead of holding it for ever.
TEST(InspectTest, CompileGivesUpOnAStepThatNeverReturns) {
	const std::string path = fixture("tools/step_forever.csd");
	auto start = std::chrono::steady_clock::now();
	ToolRun run = inspect("--compile " + shellQuoted(path));
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	EXPECT_EQ(run.status, 3) << run.out << run.err;
	EXPECT_NE(run.err.find("ostrelrack inspect: " + path + ": Csound's performance step at sample "), std::string::npos) << run.err;
	EXPECT_NE(run.err.find(" has not returned after 10 s: an instrument loops for ever at init or k-time. inspect stops here\n"),
	          std::string::npos) << run.err;
	EXPECT_LT(seconds, 40) << "inspect did not end near its limit";
}

// Status 2 keeps a run that could not look at a file apart from status 1, which stands for
// warnings under --strict or a failed compile. The cases cover a path that cannot be used as well
// as a wrong command line.
TEST(InspectTest, UnreadableFileAndBadUsageGiveStatusTwo) {
	std::string dir = makeTempDir("inspect");
	// Opening a FIFO would wait for a writer: inspect must refuse it unopened.
	const std::string fifo = dir + "/pipe.csd";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	// Shared by the three refusals below that depend on the kind of file. A missing file gives the
	// system's own reason instead.
	const std::string onlyRegular = "; the module reads its orchestra only from a regular .csd file";
	const struct {
		std::string arguments;
		std::string message;
	} cases[] = {
		{shellQuoted(dir + "/missing.csd"), "ostrelrack inspect: cannot read " + dir + "/missing.csd: No such file or directory"},
		{shellQuoted(dir), "ostrelrack inspect: " + dir + " is a folder, not a regular file" + onlyRegular},
		{shellQuoted(fifo), "ostrelrack inspect: " + fifo + " is a FIFO, not a regular file" + onlyRegular},
		{"/dev/zero", "ostrelrack inspect: /dev/zero is a device, not a regular file" + onlyRegular},
		{"", "ostrelrack inspect: give exactly one file"},
		{"--colour " + shellQuoted(fixture("inspect/clean.csd")), "ostrelrack inspect: unknown option --colour"},
	};
	for (const auto& c : cases) {
		ToolRun run = inspect(c.arguments);
		EXPECT_EQ(run.status, 2) << c.arguments;
		// Just the first line of standard error is compared, so more text may follow it. The
		// comparison is exact: a different path, or words put before the message, would fail.
		EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.message);
		EXPECT_EQ(run.out, "") << c.arguments;
	}
}

// Gives red, green, blue and alpha as 0 to 255, the form the JSON uses. NanoVG keeps each as a
// float from 0 to 1, and 40 / 255 * 255 may come out a little under 40; rounding gives 40 where a
// plain cast could give 39.
std::vector<int> colourBytes(const NVGcolor& c) {
	std::vector<int> b;
	for (int i = 0; i < 4; i++)
		b.push_back((int) std::lround(c.rgba[i] * 255.f));
	return b;
}

// Something that is not an array has size 0 for jansson and gives an empty vector. An element that
// is not an integer fails the test but counts as 0, so the caller's comparison still runs.
std::vector<int> intsOf(json_t* array) {
	std::vector<int> values;
	size_t i;
	json_t* v;
	json_array_foreach(array, i, v) {
		EXPECT_TRUE(json_is_integer(v));
		values.push_back((int) json_integer_value(v));
	}
	return values;
}

// The text is returned as the UTF-8 bytes jansson holds, so an accented letter is compared as two
// bytes.
std::string textOf(json_t* s) {
	EXPECT_TRUE(json_is_string(s));
	return std::string(json_string_value(s), json_string_length(s));
}

// The tool's JSON is compared with the records the reader makes of the same file in this process,
// field by field. That finds anything lost or altered in writing the JSON, but not a mistake both
// sides share, which is why a few literal values are checked at the end.
TEST(InspectTest, JsonRoundTripsEveryField) {
	std::string path = fixture("inspect/roundtrip.csd");
	ToolRun run = inspect("--json " + shellQuoted(path));
	ASSERT_EQ(run.status, 0) << run.err;

	json_error_t error;
	// jansson refuses text after the end of the array, so parsing also proves that standard output
	// holds the JSON and nothing else. The root is owned here and released at the end; the values
	// taken out of it are borrowed and must not be released.
	json_t* root = json_loads(run.out.c_str(), 0, &error);
	ASSERT_NE(root, nullptr) << "not JSON: " << error.text << " at line " << error.line << "\n" << run.out;
	ASSERT_TRUE(json_is_array(root));

	// The echo went to standard error, before the warnings.
	std::string section = echoedSection(path);
	EXPECT_EQ(run.err.compare(0, section.size(), section), 0) << run.err;

	// The same file read in this process from the buffer a fresh process starts with.
	parsertest::resetColourBuffer();
	std::vector<OstrelControl> controls = parsertest::readFile(path);
	// The loop below indexes the JSON array and the records with the same number, so the sizes
	// have to agree first. The fixed 8 guards against both sides being empty, and the spot checks
	// need records up to index 7.
	ASSERT_EQ(json_array_size(root), controls.size());
	ASSERT_EQ(controls.size(), 8u);

	// The complete set of keys. A field added to the JSON fails the size check in the loop until
	// it is named here, and it needs a comparison of its own there.
	const std::vector<std::string> fields = {"type", "colour", "trackerColour", "outlineColour", "fontColour",
	                                         "textColour", "colour0", "colour1", "bounds", "range", "size",
	                                         "corners", "value", "channel", "caption", "items", "isParameter",
	                                         "isLight", "file", "channels"};
	for (size_t r = 0; r < controls.size(); r++) {
		SCOPED_TRACE("record " + std::to_string(r) + " (" + controls[r].type + ")");
		const OstrelControl& c = controls[r];
		json_t* o = json_array_get(root, r);
		ASSERT_TRUE(json_is_object(o));
		// Equal size together with the presence of each name means that there is no unknown key.
		// Presence also matters for the flags further down, where a missing key would read as
		// false.
		EXPECT_EQ(json_object_size(o), fields.size());
		for (const std::string& f : fields)
			ASSERT_NE(json_object_get(o, f.c_str()), nullptr) << f;

		EXPECT_EQ(textOf(json_object_get(o, "type")), c.type);
		EXPECT_EQ(intsOf(json_object_get(o, "colour")), colourBytes(c.colour));
		EXPECT_EQ(intsOf(json_object_get(o, "trackerColour")), colourBytes(c.trackerColour));
		EXPECT_EQ(intsOf(json_object_get(o, "outlineColour")), colourBytes(c.outlineColour));
		EXPECT_EQ(intsOf(json_object_get(o, "fontColour")), colourBytes(c.fontColour));
		EXPECT_EQ(intsOf(json_object_get(o, "textColour")), colourBytes(c.textColour));
		EXPECT_EQ(intsOf(json_object_get(o, "colour0")), colourBytes(c.colour0));
		EXPECT_EQ(intsOf(json_object_get(o, "colour1")), colourBytes(c.colour1));
		EXPECT_EQ(intsOf(json_object_get(o, "bounds")), c.bounds);
		json_t* range = json_object_get(o, "range");
		// The size is checked by itself, since a sixth number would go unnoticed in a loop over
		// five.
		ASSERT_EQ(json_array_size(range), 5u);
		for (size_t i = 0; i < 5; i++)
			EXPECT_EQ((float) json_number_value(json_array_get(range, i)), c.range[i]) << "range " << i;
		EXPECT_EQ(intsOf(json_object_get(o, "size")), c.size);
		EXPECT_EQ(json_integer_value(json_object_get(o, "corners")), c.corners);
		// JSON numbers are read as doubles and the record holds a float. Narrowing to float first
		// allows an exact comparison: 0.1 printed in decimal and read as a double differs from
		// 0.1f, but becomes it again once narrowed.
		EXPECT_EQ((float) json_number_value(json_object_get(o, "value")), c.value);
		EXPECT_EQ(textOf(json_object_get(o, "channel")), c.channel);
		EXPECT_EQ(textOf(json_object_get(o, "caption")), c.caption);
		std::vector<std::string> items;
		size_t i;
		json_t* v;
		json_array_foreach(json_object_get(o, "items"), i, v) items.push_back(textOf(v));
		EXPECT_EQ(items, c.items);
		EXPECT_EQ(json_is_true(json_object_get(o, "isParameter")), c.isParameter);
		EXPECT_EQ(json_is_true(json_object_get(o, "isLight")), c.isLight);
		EXPECT_EQ(textOf(json_object_get(o, "file")), c.file);
		EXPECT_EQ(json_integer_value(json_object_get(o, "channels")), c.channels);
	}

	// Spot checks that the fixture reaches what it is meant to: a fresh buffer, carried components, odd texts.
	EXPECT_EQ(intsOf(json_object_get(json_array_get(root, 0), "colour")), (std::vector<int>{40, 40, 40, 255}));
	EXPECT_EQ(intsOf(json_object_get(json_array_get(root, 3), "colour")), (std::vector<int>{0, 255, 15, 16}));
	// A tab must be escaped inside a JSON string, so this caption shows that the escape is written
	// and read back as a single character.
	EXPECT_EQ(controls[1].caption, "tab\there");
	EXPECT_EQ(controls[4].caption, "Caf\xc3\xa9");
	// A negative number of corners is passed on as the reader took it, not raised to 0.
	EXPECT_EQ(controls[7].corners, -3);
	json_decref(root);
}

// The single byte E9 is no valid UTF-8 and would make the JSON unreadable. Taken as Latin-1 it is
// U+00E9, which comes out as the two bytes C3 A9.
TEST(InspectTest, JsonTextsThatAreNotUtf8ComeOutAsLatin1) {
	std::string path = makeTempDir("inspect") + "/latin1.csd";
	// The bare "</>" is enough to end the section, and keeps the file down to the one label.
	writeFile(path, "label text(\"Caf\xe9\")\n</>\n");
	ToolRun run = inspect("--json " + shellQuoted(path));
	json_error_t error;
	json_t* root = json_loads(run.out.c_str(), 0, &error);
	// jansson rejects invalid UTF-8, so a byte passed through unchanged would already fail here,
	// before the text is compared.
	ASSERT_NE(root, nullptr) << error.text << "\n" << run.out;
	json_t* items = json_object_get(json_array_get(root, 0), "items");
	EXPECT_EQ(textOf(json_array_get(items, 0)), "Caf\xc3\xa9");
	json_decref(root);
}

// A program reading the output gets a valid array even when there is nothing to list, without
// having to treat empty output as a case of its own.
TEST(InspectTest, JsonOfAnEmptySectionIsAnEmptyArray) {
	std::string path = makeTempDir("inspect") + "/empty.csd";
	writeFile(path, "</CsOptions>\n");
	ToolRun run = inspect("--json " + shellQuoted(path));
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(run.out, "[]\n");
	// Standard error holds the echo and nothing more: there are no warnings, and the "no warnings"
	// line of the plain listing is not printed here either.
	EXPECT_EQ(run.err, "</CsOptions>\n");
}

} // namespace
