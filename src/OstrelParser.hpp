// The interface description: one record per control line at the head of a
// .csd file, the reader that turns those lines into the control list, its value
// parsers, and the channel queries the module runs on the list.
#pragma once
#include <rack.hpp>

#include <istream>
#include <string>
#include <vector>

/** The most lines, and bytes, the reader takes as the interface section: a file whose section (the lines before the
first one holding "</") runs longer is read up to the last whole line within both limits, and no further. A real
panel takes a few hundred lines; the limits keep a file without an end to its section from costing the host's
memory and time. */
static const int OSTREL_SECTION_MAX_LINES = 10000;
static const int OSTREL_SECTION_MAX_BYTES = 1 << 20;

/** Which of the module's lists a control kind takes its id from. Ids of each numbering are handed out by counting
the records of that numbering from 0 in file order (OstrelLayout, in src/module/Layout.hpp, does). */
enum class OstrelNumbering { NONE, PARAMETER, CV_INPUT, CV_OUTPUT, LIGHT };

/** One control kind of the panel: a type word the panel turns into a widget, and how the module treats it. */
struct OstrelControlKind {
	/** The type word, compared exactly (case-sensitive, whole word). */
	const char* word;
	/** The control is a host parameter whose value is sent to its channel. */
	bool isParameter;
	/** The module reads a light level from the control's channel. */
	bool isLight;
	/** The list the control takes its id from. */
	OstrelNumbering numbering;
};

/** One control of the panel, as one line of the interface section describes it.

A plain value type: every field is public and owned by the record (strings and
vectors included), and copying a record copies all of them, so a widget's copy
is independent of the control list it came from.

Construction gives every record the common defaults and then the defaults of
its type word, compared exactly (case-sensitive, whole word). Fields that no
type default sets get these values, chosen so that they never paint anything
the author did not ask for:
- a colour that the type word does not set is transparent black (0, 0, 0, 0):
  every widget draws only colours its own type sets, so an unset colour can at
  most be reported (by `ostrelrack inspect`), never appear on the panel as a
  colour nobody chose;
- `size` is 0, 0 until the line has `size(...)`; a width of 0 (or less) means
  "not set" and leaves the panel at its default width.
Every integer the reader stores (bounds, corners, size, colour components) is
held to the 32-bit range, and every float (range, value) to the finite float
range, so no text can make a field infinite, NaN or undefined.

Records are built by OstrelParser::getOstrelControlVector during module
construction and read afterwards; none of this type has thread affinity.
*/
struct OstrelControl {
	/** Fill of the control's body or background; `colour(...)`. */
	NVGcolor colour;
	/** Value sector of the rotary slider; `trackercolour(...)`. */
	NVGcolor trackerColour;
	/** Outline and rim; `outlinecolour(...)`. */
	NVGcolor outlineColour;
	/** Texts drawn inside a control (button, checkbox, combobox, label, group box); `fontcolour(...)`. */
	NVGcolor fontColour;
	/** Caption beside a control (rotary slider); `textcolour(...)`. */
	NVGcolor textColour;
	/** Fill of a button or checkbox whose value is 0; `colour:0(...)`. */
	NVGcolor colour0;
	/** Fill of a button or checkbox whose value is not 0; `colour:1(...)`. */
	NVGcolor colour1;
	/** x, y, width, height in panel pixels; always exactly 4 entries. */
	std::vector<int> bounds;
	/** Minimum, maximum, default, a carried fourth value, increment; always exactly 5 entries. */
	std::vector<float> range;
	/** Width, then height, as written in `size(...)`; always exactly 2 entries.
	The panel builder reads the width of "form" records as millimetres. 0, 0 when the line has no `size(...)`; a
	width or height that is not an integer keeps its 0, and one beyond the 32-bit range is held at its limit. */
	std::vector<int> size;
	/** Corner radius of the image widget's rectangle, in pixels. */
	int corners;
	/** Initial value written to the control's channel when Csound starts. */
	float value;
	/** Name of the control's Csound channel. */
	std::string channel;
	/** Text of `caption(...)`. */
	std::string caption;
	/** The line's type word exactly as written; every other part dispatches on it by exact comparison. */
	std::string type;
	/** Text entries: a caption is entry 0, a button's off and on texts are 0 and 1, a combobox lists its choices. */
	std::vector<std::string> items;
	/** Set exactly for the kinds whose table entry says so ("rslider", "button", "checkbox" and "combobox"): the
	control is a host parameter. */
	bool isParameter;
	/** Set exactly for the kinds whose table entry says so ("light"): the module reads a light level from the channel. */
	bool isLight;
	/** Text of `file(...)`, quotes removed: the image widget's file name. */
	std::string file;
	/** Channels a CV jack carries, 1 to rack::engine::PORT_MAX_CHANNELS (16); `channels(n)`. 1 when the line has
	none, and for every record that is not a "cvinput" or "cvoutput" whatever it says: only jacks are polyphonic. */
	int channels;

	/** Common defaults, then the defaults of `type`. Does not store `type` in the field: the reader does. */
	OstrelControl(std::string type);
};

/** One line of the interface section as the reader sees it. */
struct OstrelSectionLine {
	/** 1-based line number in the file. */
	int number;
	/** The line without its line feed; a carriage return before the line feed stays part of it. Line 1 is also
	without the UTF-8 byte-order mark (EF BB BF) a file may start with. */
	std::string text;
	/** The line makes a record: not a comment, not the end of the section, and its type word (read from the line
	without its comment, see OstrelParser::withoutComment) is a control word. */
	bool makesRecord;
	/** The line starts with ";" (and does not end the section). */
	bool isComment;
	/** The line holds "</" and ends the section; it is the last line handed out and makes no record. */
	bool endsSection;
};

/** The interface section reader and its helpers; static functions only.

The colour parser keeps one buffer of four components (each loaded copy of the
plug-in has its own, as it has its own of every static), so reads must not
overlap: call these on one thread at a time (the module calls the reader on the
thread that constructs it). Nothing here throws on any input text; numbers are
read the same whatever the process locale.
*/
struct OstrelParser {
	OstrelParser() = delete;

	/** Reads the interface section of the file at `path`: every line up to and including the first one containing
	"</", or to the end of the file. Returns one record per qualifying line, in file order.
	Writes every line read to standard output (the line, a new line, flushed), then, for a section past the limits,
	the reader's message about it. A file that cannot be opened, or that is not a regular file (a folder, a FIFO, a
	device: never opened, so reading never blocks), gives an empty list and writes nothing. Uses and updates the
	colour buffer. `echo` false writes nothing at all: for a reading the module does not make (the
	browser's preview, a look at a file before loading it). */
	static std::vector<OstrelControl> getOstrelControlVector(std::string path, bool echo = true);
	/** The same for a file's whole text held in memory (an orchestra saved in a patch), read in place, never copied. */
	static std::vector<OstrelControl> getOstrelControlVectorFromText(const std::string& text, bool echo = true);
	/** The same for the text of `in`, from where it stands. */
	static std::vector<OstrelControl> getControlsFromStream(std::istream& in, bool echo = true);

	/** Reads the lines of the interface section from `in`: every line up to and including the first one containing
	"</", or to the end of the stream, each with its number and role, and never more than OSTREL_SECTION_MAX_LINES
	lines or OSTREL_SECTION_MAX_BYTES bytes (line feeds included). When a limit stops it, *limitMessage (if given)
	says so and where the section was cut; otherwise it is left empty. The stream is left just after the last line
	handed out, or within the line the limit cut. Echoes nothing. */
	static std::vector<OstrelSectionLine> getSectionLines(std::istream& in, std::string* limitMessage = NULL);

	/** The record that the line `text` makes (the line must be one that makes a record), read from the line without
	its comment (see withoutComment). With `holdDefault`, as the reader does it, a parameter's default (range entry 2)
	outside its range is held to the nearest end of min..max (a range whose minimum exceeds its maximum is left as
	written); without it the default stays as written, for a tool that reports the difference. Uses and updates the colour buffer. */
	static OstrelControl getControlFromLine(const std::string& text, bool holdDefault = true);

	/** The text after the first occurrence of `identifier` in `line`, cut before the first ")" that follows outside a
	quoted text, with every double quote removed; blanks are kept. Empty when `identifier` does not occur. A double
	quote opens a quoted text only when a later one on the line closes it. */
	static std::string getParameter(std::string line, std::string identifier);

	/** `line` up to its comment: a ";" outside a quoted text starts one, which runs to the end of the line. A ";"
	inside quotes is text. */
	static std::string withoutComment(const std::string& line);

	/** `text` without the leading and trailing characters that occur in `characters`. */
	static std::string trim(const std::string& text, const std::string& characters);

	/** Parses the numbers of the colour identifier `name` (a blank, then the name without its parenthesis, as in
	" colour") in `line` into the colour buffer: the first up to four comma-separated numbers overwrite entries
	0, 1, ... in order; entries without a number keep what earlier calls left (the buffer starts at 255, 255, 255,
	255 and is never reset). Components are full integers, truncated toward zero and held to the 32-bit range.
	Returns the buffer's first entry; read all four before the next call. Not reentrant. */
	static int* getColourFromText(std::string name, std::string line);

	/** Copies of the records of `controls` whose `type` equals `type` exactly, in list order. */
	static std::vector<OstrelControl> getAudioChannels(std::vector<OstrelControl> controls, std::string type);

	// The reader's line rules, shared with the tools so that what they report matches what the reader does.

	/** The text before the first blank of `line`; empty when the line has no blank or starts with one. */
	static std::string getTypeWord(const std::string& line);
	/** Whether a type word makes a record: it contains one of the control words ("slider", "button", ...). Looser
	than the table of control kinds: "vslider" makes a record that no widget shows. */
	static bool isControlTypeWord(const std::string& typeWord);
	/** The control kinds, one per type word the panel shows, in the order `ostrelrack inspect` lists them. */
	static const std::vector<OstrelControlKind>& getControlKinds();
	/** The kind whose word equals `typeWord` exactly, or NULL when the panel has no widget for it. */
	static const OstrelControlKind* findControlKind(const std::string& typeWord);
	/** Whether the reader sees identifier `name` (without parenthesis) on `line`: a blank, the name and "(". */
	static bool hasIdentifier(const std::string& line, const std::string& name);
	/** The names of every identifier the reader knows, without parenthesis, in the order it applies them. */
	static const std::vector<std::string>& getIdentifierNames();

	/** The channel count that the argument of `channels(...)` gives: the number truncated toward zero and held to
	1..rack::engine::PORT_MAX_CHANNELS, 1 for a text that does not start with a number. `asWritten` tells whether the
	text was a whole number in that range already. */
	static int readChannelCount(const std::string& argument, bool* asWritten = NULL);

	/** Reads a decimal number from the start of `text` (leading white space skipped; sign, digits, point and
	exponent; no hexadecimal, infinity or NaN), independent of the locale. Returns false and sets 0 when the text
	does not start with a number. A magnitude beyond the double range saturates to the largest double. */
	static bool readDecimal(const std::string& text, double& result);
	/** Reads a base-10 integer from the start of `text` (leading white space and a sign allowed, stops at the first
	non-digit). Returns false and sets 0 when there are no digits. Saturates at the 32-bit limits. */
	static bool readInteger(const std::string& text, int& result);
};
