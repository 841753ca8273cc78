// The checks of ostrelrack inspect: what a careful author may want to know
// about the lines the reader takes, read from the same lines and records. Each
// check adds warnings and never changes what the reader returns. All of them
// together take time in proportion to the file's size.
#pragma once
#include "OstrelParser.hpp"
#include "module/Layout.hpp"

#include <string>
#include <vector>

namespace inspect {

struct Warning {
	int line;
	std::string text;
	/** A hint says what may be a mistake where the text cannot tell (a channel the orchestra may build at run time);
	--strict does not count it. */
	bool hint = false;
};

struct SourceFile {
	/** Why the module refuses the file before Csound sees it; empty when it does not. */
	std::string refusal;
	/** The lines of the interface section, as the reader hands them out; entry i is line i + 1. */
	std::vector<OstrelSectionLine> lines;
	/** The reader's message when the section reached its limits, else empty. */
	std::string limitMessage;
	/** The text below the interface section. */
	std::string orchestra;
	/** The file's line number of the orchestra's first line. */
	int orchestraLine = 1;
	/** When the interface section runs on into the orchestra (no line holding "</" comes before <CsInstruments>), the
	line of <CsInstruments>, where the orchestra starts, and `orchestra` is read from there; else 0. */
	int runOnLine = 0;
};

/** Finds where the interface section of `source` runs on into the orchestra, and reads the orchestra from there. */
void findRunOn(SourceFile& source);

/** The one warning of a section that runs on into the orchestra, naming the fix. */
void checkRunOn(const SourceFile& source, std::vector<Warning>& warnings);

/** A text as it would be written in a quoted string, so that blanks, tabs and carriage returns at its ends show. */
std::string asQuoted(const std::string& text);

/** The control word nearest to `word` (a few letters apart at most), or "" when none is near. */
std::string nearestControlWord(const std::string& word);

/** A line that looks like a control (a word, a blank, an identifier the reader knows) but whose type word the reader
does not know, so that it makes no record. */
void checkUnknownTypeWord(const OstrelSectionLine& line, std::vector<Warning>& warnings);

/** The mistakes a line can hold on its own: a box outside the panel of `panelWidth` px, a combobox with no entries,
a value(...) other than the parameter's default (a combobox's values that show one entry agree), numbers with letters
after them, a minimum above the maximum, a parenthesis left open, a control without its channel, quotes that are not
plain double quotes. */
void checkLineMistakes(int number, const std::string& line, const OstrelControl& control, int panelWidth,
                       std::vector<Warning>& warnings);

/** Channels that two records share, and names that a polyphonic jack's channels take from another record, each
warned about on the later record's line. */
void checkChannels(const std::vector<OstrelControl>& controls, const std::vector<int>& lines, std::vector<Warning>& warnings);

/** A hint for every record whose channel the orchestra never names: not in quotes, nor as the whole of a {{...}}
string, nor as a text a sprintf or sprintfk format with some fixed text in it can make ("step%d" makes "step1"); a
polyphonic jack is named when any of its names is. Records without channel(...) are warned about by
checkLineMistakes instead. */
void checkOrchestraMentions(const SourceFile& source, const std::vector<OstrelControl>& controls,
                            const std::vector<int>& lines, std::vector<Warning>& warnings);

/** Controls drawn over the middle of one before them (a button with a combobox's bounds), which can then be neither
seen nor used there; each covered control is warned about once, on the line of the first that covers it. Only
controls with a widget that shows a value or takes a cable count: parameters, jacks and lights; a light covers none,
since it takes no clicks and one on a button's middle makes a lit button. `layout` is the controls' own. */
void checkOverlaps(const std::vector<OstrelControl>& controls, const OstrelLayout& layout, const std::vector<int>& lines,
                   std::vector<Warning>& warnings);

/** A light whose channel the orchestra's code only reads, and a cvinput whose channel (or polyphonic names) it only
writes, or names only in a comment: where every use its text shows is the wrong way, none handed on otherwise. */
void checkChannelDirections(const SourceFile& source, const std::vector<OstrelControl>& controls,
                            const std::vector<int>& lines, std::vector<Warning>& warnings);

/** A .csd whose score starts no instrument (and whose orchestra schedules none) leaves the module silent. A file
that #includes another may start them there, and is not warned about. */
void checkScore(const SourceFile& source, std::vector<Warning>& warnings);

/** Channels the orchestra reads or writes as another kind than they are: a jack's (an audio channel) at k-rate or
i-rate, a parameter's or a light's (a control channel) at a-rate, either as a string; and a channel of no record that
the orchestra uses as two kinds. Only what the text shows: a chnget into a variable, chnget:k(...) and its like, a
chnset of a variable, a number, a string or an expression of variables, chnmix and chnclear, chnexport; each warned
about on the orchestra's line. */
void checkChannelRates(const SourceFile& source, const std::vector<OstrelControl>& controls, const std::vector<int>& lines,
                       std::vector<Warning>& warnings);

/** The panel's width in px as the panel builder takes it: the last form's size(...) width, else 120. */
int panelWidthOf(const std::vector<OstrelControl>& controls);

} // namespace inspect

namespace inspect {

/** What the module says of a file when it is added: the file is laid out as a plug-in folder, loaded through the
stand-in host and the module constructed, so Csound compiles the orchestra exactly as the module does. */
struct CompileResult {
	/** The plug-in loaded and the module was made; else `error` says why. */
	bool loaded = false;
	/** Csound compiled the orchestra and the module runs it. */
	bool compiled = false;
	std::string error;
	/** The module's warnings to the host's log, in order (Csound's first error among them). */
	std::vector<std::string> messages;
	/** When the file does not compile and its orchestra uses an opcode this build of Csound leaves out, the note
	naming it (as the module's status line gives it); else "". */
	std::string leftOutOpcode;
};

/** Compiles `csd` as the module does. Everything Csound, the reader and the module print meanwhile goes to standard
error, whichever stream they print on. Call with no host app made. */
CompileResult compileAsTheModuleDoes(const std::string& csd);

} // namespace inspect
