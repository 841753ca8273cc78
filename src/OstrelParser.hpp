// The interface description: one record per control line at the head of a
// .csd file, the reader that turns those lines into the control list, its value
// parsers, and the channel queries the module runs on the list.
#pragma once
#include <rack.hpp>

#include <string>
#include <vector>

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
	/** Set exactly for "rslider", "button", "checkbox" and "combobox": the control is a host parameter. */
	bool isParameter;
	/** Set exactly for "light": the module reads a light level from the channel. */
	bool isLight;
	/** Text of `file(...)`, quotes removed: the image widget's file name. */
	std::string file;

	/** Common defaults, then the defaults of `type`. Does not store `type` in the field: the reader does. */
	OstrelControl(std::string type);
};

/** The interface section reader and its helpers; static functions only.

The colour parser keeps one buffer of four components for the whole process,
so reads must not overlap: call these on one thread at a time (the module calls
the reader on the thread that constructs it). Nothing here throws on any input
text; numbers are read the same whatever the process locale.
*/
struct OstrelParser {
	OstrelParser() = delete;

	/** Reads the interface section of the file at `path`: every line up to and including the first one containing
	"</", or to the end of the file. Returns one record per qualifying line, in file order.
	Writes every line read to standard output (the line, a new line, flushed). A file that cannot be opened gives an
	empty list and writes nothing. Uses and updates the process-wide colour buffer. */
	static std::vector<OstrelControl> getOstrelControlVector(std::string path);

	/** The text after the first occurrence of `identifier` in `line`, cut before the first ")" that follows, with every
	double quote removed; blanks are kept. Empty when `identifier` does not occur. */
	static std::string getParameter(std::string line, std::string identifier);

	/** `text` without the leading and trailing characters that occur in `characters`. */
	static std::string trim(const std::string& text, const std::string& characters);

	/** Parses the numbers of the colour identifier `name` (a blank, then the name without its parenthesis, as in
	" colour") in `line` into the process-wide buffer: the first up to four comma-separated numbers overwrite entries
	0, 1, ... in order; entries without a number keep what earlier calls left (the buffer starts at 255, 255, 255,
	255 and is never reset). Components are full integers, truncated toward zero and held to the 32-bit range.
	Returns the buffer's first entry; read all four before the next call. Not reentrant. */
	static int* getColourFromText(std::string name, std::string line);

	/** Copies of the records of `controls` whose `type` equals `type` exactly, in list order. */
	static std::vector<OstrelControl> getAudioChannels(std::vector<OstrelControl> controls, std::string type);

	// The reader's line rules, shared with the tools so that what they report matches what the reader does.

	/** The text before the first blank of `line`; empty when the line has no blank or starts with one. */
	static std::string getTypeWord(const std::string& line);
	/** Whether a type word makes a record: it contains one of the control words ("slider", "button", ...). */
	static bool isControlTypeWord(const std::string& typeWord);
	/** Whether the reader sees identifier `name` (without parenthesis) on `line`: a blank, the name and "(". */
	static bool hasIdentifier(const std::string& line, const std::string& name);
	/** The names of every identifier the reader knows, without parenthesis, in the order it applies them. */
	static const std::vector<std::string>& getIdentifierNames();

	/** Reads a decimal number from the start of `text` (leading white space skipped; sign, digits, point and
	exponent; no hexadecimal, infinity or NaN), independent of the locale. Returns false and sets 0 when the text
	does not start with a number. A magnitude beyond the double range saturates to the largest double. */
	static bool readDecimal(const std::string& text, double& result);
	/** Reads a base-10 integer from the start of `text` (leading white space and a sign allowed, stops at the first
	non-digit). Returns false and sets 0 when there are no digits. Saturates at the 32-bit limits. */
	static bool readInteger(const std::string& text, int& result);
};
