#include "InspectChecks.hpp"
#include "module/Parameters.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace inspect {

namespace {

// The panel is always this high; its width comes from the form line.
const int PANEL_HEIGHT = 380;
// Stands in when no form record gives a width above zero.
const int DEFAULT_PANEL_WIDTH = 120;
// Jacks and screws take the size of their artwork (res/Port.svg, res/Screw.svg), whatever bounds(...) says.
const int JACK_SIZE = 24;
const int SCREW_SIZE = 15;

// Changes ASCII letters only, whatever the locale, so the bytes of a multi-byte character pass
// through untouched.
std::string lowerCase(std::string text) {
	for (char& c : text)
		if (c >= 'A' && c <= 'Z')
			c = (char) (c - 'A' + 'a');
	return text;
}

// Edits (insertions, deletions, substitutions, swaps of neighbours) from a to b.
size_t editDistance(const std::string& a, const std::string& b) {
	// d[i][j] is the distance between the first i characters of a and the first j of b. The extra
	// row and column stand for the empty prefix.
	std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
	// Reaching an empty text from i characters takes i deletions.
	for (size_t i = 0; i <= a.size(); i++)
		d[i][0] = i;
	// Reaching j characters from an empty text takes j insertions.
	for (size_t j = 0; j <= b.size(); j++)
		d[0][j] = j;
	for (size_t i = 1; i <= a.size(); i++) {
		for (size_t j = 1; j <= b.size(); j++) {
			size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
			// The cheapest of a deletion, an insertion, and a substitution that costs nothing when
			// the characters agree.
			d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
			// A swap of neighbours counts as one edit, not two substitutions: "scerw" to "screw"
			// is 1. It looks back two rows and columns, hence the test that i and j are above 1.
			if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
				d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
		}
	}
	return d[a.size()][b.size()];
}

// A type the parser does not know yields no kind, and so is of no numbering at all.
bool isKind(const OstrelControl& control, OstrelNumbering numbering) {
	const OstrelControlKind* kind = OstrelParser::findControlKind(control.type);
	return kind && kind->numbering == numbering;
}

bool isJack(const OstrelControl& control) {
	return isKind(control, OstrelNumbering::CV_INPUT) || isKind(control, OstrelNumbering::CV_OUTPUT);
}

// A number and nothing else: a sign, digits with at most one point, an exponent.
bool isWholeNumber(const std::string& text) {
	// An empty text is fine here: text[0] is then the terminating null, no digit is counted and
	// the result is false. `digits` leaves out the point, so "." alone is refused too.
	std::string::size_type i = text[0] == '+' || text[0] == '-' ? 1 : 0, digits = 0;
	bool point = false;
	// A second point ends the loop, so "1.2.3" stops at index 3, short of the end, and is refused.
	for (; i < text.size() && (std::isdigit((unsigned char) text[i]) || (text[i] == '.' && !point)); i++) {
		point = point || text[i] == '.';
		digits += text[i] != '.';
	}
	// An exponent is taken only when at least one digit follows its optional sign. For "1e-3" j
	// starts at 3 and i ends at 4, the full length; for "1e+" i stays on the "e" and the text is
	// refused.
	if (digits > 0 && i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E')) {
		std::string::size_type j = i + 1 + (text[i + 1] == '+' || text[i + 1] == '-');
		if (j < text.size() && std::isdigit((unsigned char) text[j])) {
			while (j < text.size() && std::isdigit((unsigned char) text[j]))
				j++;
			i = j;
		}
	}
	return digits > 0 && i == text.size();
}

// Whether `word` stands in `text` as a word of its own, not inside a longer name.
bool hasWord(const std::string& text, const std::string& word) {
	// The underscore counts as part of a name, so "event" is not found inside "event_i".
	auto isName = [](char c) { return std::isalnum((unsigned char) c) || c == '_'; };
	// A hit inside a longer name does not end the search; it goes on one character further.
	for (std::string::size_type at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
		const std::string::size_type after = at + word.size();
		if ((at == 0 || !isName(text[at - 1])) && (after == text.size() || !isName(text[after])))
			return true;
	}
	return false;
}

// Whether a score holds an i statement: "i" first on a line, then a number, a quoted name, a macro, an expression in
// brackets, a blank or a point.
bool hasEvent(const std::string& score) {
	for (std::string::size_type start = 0; start < score.size();) {
		std::string::size_type end = std::min(score.find('\n', start), score.size());
		std::string::size_type i = score.find_first_not_of(" \t", start);
		if (i < end && score[i] == 'i') {
			std::string::size_type next = score.find_first_not_of(" \t", i + 1);
			if (next < end && (std::isdigit((unsigned char) score[next]) || std::strchr("\".$[", score[next])))
				return true;
		}
		start = end + 1;
	}
	return false;
}

// Unknown types are left out, and so is the form, which sets the panel's own size. Bounds must
// hold four entries, as they are read without a length check.
void checkPanelBounds(int number, const OstrelControl& control, int panelWidth, std::vector<Warning>& warnings) {
	if (!OstrelParser::findControlKind(control.type) || control.type == "form")
		return;
	const std::vector<int>& b = control.bounds;
	// Kept in long long so that a position and a size near the limits of int do not overflow when
	// added below.
	long long w = b[2], h = b[3];
	if (isJack(control))
		w = h = JACK_SIZE;
	else if (control.type == "screw")
		w = h = SCREW_SIZE;
	const long long right = (long long) b[0] + w, bottom = (long long) b[1] + h;
	// Touching an edge is allowed: on a panel 120 px wide a jack at x = 96 reaches 120 and passes,
	// while one at 97 reaches 121 and is warned about.
	if (b[0] >= 0 && b[1] >= 0 && right <= panelWidth && bottom <= PANEL_HEIGHT)
		return;
	warnings.push_back({number, "the " + control.type + " at " + std::to_string(b[0]) + ", " + std::to_string(b[1]) +
	                                " reaches to " + std::to_string(right) + ", " + std::to_string(bottom) +
	                                ", outside the panel of " + std::to_string(panelWidth) + " x " +
	                                std::to_string(PANEL_HEIGHT) + " px; move it inside with bounds(x, y, width, height)"
	                                " or widen the form's size(...)"});
}

// The argument the reader takes for `name(`: up to the first ")" after it, or the end of the line.
std::string argumentOf(const std::string& line, const std::string& name) {
	// The blank in front keeps "colour" from matching inside "outlinecolour(".
	const std::string key = " " + name + "(";
	std::string::size_type start = line.find(key);
	if (start == std::string::npos)
		return std::string();
	start += key.size();
	std::string::size_type close = line.find(')', start);
	return line.substr(start, close == std::string::npos ? std::string::npos : close - start);
}

// Numbers with text after them ("7O" reads as 7) or no number at all ("x" reads as 0), in the identifiers that take
// numbers. size(...) and channels(...) without a number are said by their own checks; letters after one, here.
void checkNumbers(int number, const std::string& line, std::vector<Warning>& warnings) {
	static const char* const numeric[] = {"bounds", "range", "value", "corners", "channels", "size", "colour",
	                                      "outlinecolour", "colour:0", "colour:1", "textcolour", "trackercolour",
	                                      "fontcolour"};
	for (const char* name : numeric) {
		// Tested first because argumentOf gives an empty text both for a missing identifier and
		// for empty parentheses.
		if (!OstrelParser::hasIdentifier(line, name))
			continue;
		std::string argument = argumentOf(line, name);
		std::string::size_type start = 0;
		// Each round takes the piece up to the next comma. After the last piece start becomes size
		// + 1, which ends the loop, so `<=` still lets an empty argument or a trailing comma
		// through as one empty piece, skipped below.
		while (start <= argument.size()) {
			std::string::size_type comma = std::min(argument.find(',', start), argument.size());
			std::string piece = OstrelParser::trim(argument.substr(start, comma - start), " \t\r");
			start = comma + 1;
			// A "(" in the piece is an identifier read into an open one, which checkParentheses says.
			if (piece.empty() || isWholeNumber(piece) || piece.find('(') != std::string::npos)
				continue;
			double value = 0;
			// Tells a piece that begins with a number from one without any; the message words the
			// two cases differently, and `value` is shown only in the first.
			bool leading = OstrelParser::readDecimal(piece, value);
			if (!leading && (std::string(name) == "size" || std::string(name) == "channels"))
				continue;
			char shown[32];
			std::snprintf(shown, sizeof(shown), "%g", value);
			warnings.push_back({number, std::string(name) + "(...): " + asQuoted(piece) + " is not a number, so the reader " +
			                                (leading ? "takes " + std::string(shown) + " and ignores what follows it"
			                                         : "takes 0") +
			                                "; write the number alone (digits, a point, no letters)"});
		}
	}
}

// Looks only at a range(...) written on the line, never at a type's default range. Equal ends
// pass.
void checkRangeOrder(int number, const std::string& line, const OstrelControl& control, std::vector<Warning>& warnings) {
	if (!control.isParameter || !OstrelParser::hasIdentifier(line, "range") || control.range[0] <= control.range[1])
		return;
	char text[160];
	// The last two arguments are swapped on purpose to show the mended order: for range(10, 2,
	// ...) the message suggests range(2, 10, ...).
	std::snprintf(text, sizeof(text), "range(...): the minimum %g is above the maximum %g; write the smaller first, "
	              "range(%g, %g, ...)", control.range[0], control.range[1], control.range[1], control.range[0]);
	warnings.push_back({number, text});
}

// An identifier whose ")" does not come before the next identifier or the end of the line.
void checkParentheses(int number, const std::string& line, std::vector<Warning>& warnings) {
	// The scan starts at the first blank, after the type word. A line without a blank is not
	// scanned at all.
	std::string::size_type blank = line.find(' ');
	// Parentheses inside double quotes are text and neither open nor close anything.
	bool inQuotes = false;
	// The identifier still waiting for its ")", or empty when none is.
	std::string open;
	// Walks back from the "(" at k to the nearest separator and returns the name with the "("
	// included. The result is therefore never empty, which lets an empty `open` mean that nothing
	// is open.
	auto nameBefore = [&line](std::string::size_type k) {
		std::string::size_type j = k;
		while (j > 0 && line[j - 1] != ' ' && line[j - 1] != ',' && line[j - 1] != '\t' && line[j - 1] != ')')
			j--;
		return line.substr(j, k - j + 1);
	};
	for (std::string::size_type k = blank; blank != std::string::npos && k < line.size(); k++) {
		if (line[k] == '"')
			inQuotes = !inQuotes;
		if (inQuotes)
			continue;
		if (line[k] == ')')
			open.clear();
		else if (line[k] == '(') {
			// In "bounds(1, 2 range(0, 1)" the second "(" arrives while `open` is still "bounds(",
			// so the warning names "bounds(" and "range(".
			if (!open.empty()) {
				warnings.push_back({number, asQuoted(open) + " is not closed before " + asQuoted(nameBefore(k)) +
				                                ", so the reader reads on into it; add the \")\""});
				// One warning per line is enough, since what follows an open parenthesis can no
				// longer be told apart reliably.
				return;
			}
			open = nameBefore(k);
		}
	}
	if (!open.empty())
		warnings.push_back({number, asQuoted(open) + " is not closed by the end of the line; add the \")\""});
}

// Quote characters the reader does not take for quotes, with what to call them.
struct OtherQuote {
	// A quote may take several bytes, so it is held as a string and compared as a prefix, not as
	// one character.
	const char* bytes;
	const char* what;
};
const OtherQuote otherQuotes[] = {
	{"\xe2\x80\x9c", "curly double quotes"}, {"\xe2\x80\x9d", "curly double quotes"},
	{"\xe2\x80\x98", "curly single quotes"}, {"\xe2\x80\x99", "curly single quotes"},
	{"\xc2\xab", "angle quotes"},            {"\xc2\xbb", "angle quotes"},
	{"'", "single quotes"},                  {"`", "backquotes"},
};

// The quote a text starts with when that is not a plain double quote, else NULL.
const OtherQuote* otherQuoteAtStart(const std::string& text) {
	// A text shorter than the quote compares unequal, so an empty text gives NULL. The pointer
	// returned points into the static table and stays valid.
	for (const OtherQuote& quote : otherQuotes)
		if (text.compare(0, std::string(quote.bytes).size(), quote.bytes) == 0)
			return &quote;
	return nullptr;
}

void checkQuotes(int number, const std::string& line, std::vector<Warning>& warnings) {
	static const char* const texts[] = {"channel", "text", "caption", "file"};
	for (const char* name : texts) {
		if (!OstrelParser::hasIdentifier(line, name))
			continue;
		std::string argument = OstrelParser::trim(argumentOf(line, name), " \t");
		// One plain double quote anywhere in the argument is enough to leave it alone here.
		if (argument.empty() || argument.find('"') != std::string::npos)
			continue;
		const OtherQuote* found = otherQuoteAtStart(argument);
		if (!found)
			continue;
		// The message shows the argument with each listed quote replaced, so text('Gain') is
		// answered with text("Gain").
		std::string mended = argument;
		for (const OtherQuote& quote : otherQuotes) {
			const std::string bytes = quote.bytes;
			// Ends because the plain double quote put in is not itself in the table, so every
			// round removes one match.
			for (std::string::size_type at; (at = mended.find(bytes)) != std::string::npos;)
				mended.replace(at, bytes.size(), "\"");
		}
		warnings.push_back({number, std::string(name) + "(" + argument + "): " + found->what +
		                                " are not quotes to the reader, which keeps them as part of the text; write "
		                                "plain double quotes: " + name + "(" + mended + ")"});
	}
}

// Concerns only records that use a channel: parameters, lights and jacks. Lights get their own
// message, as one without a channel stays dark, while the others fall back to the name already in
// control.channel.
void checkChannelGiven(int number, const std::string& line, const OstrelControl& control, std::vector<Warning>& warnings) {
	const bool reads = control.isParameter || control.isLight || isJack(control);
	// A channel( the reader cannot see for want of a blank is warned about as such.
	if (!reads || line.find("channel(") != std::string::npos)
		return;
	if (control.isLight)
		warnings.push_back({number, "the light has no channel(\"...\"), so it reads none and stays dark; give it "
		                            "channel(\"name\") with the name the orchestra writes"});
	else
		warnings.push_back({number, "the " + control.type + " has no channel(\"...\"); give it channel(\"name\") with "
		                            "the name the orchestra uses (without one it takes the name " +
		                                asQuoted(control.channel) + ")"});
}

// The Csound names a polyphonic jack takes besides its own: "name.2" to "name.N", then "name.channels", each with
// what it is for a message.
std::vector<std::pair<std::string, std::string>> polyphonicNames(const OstrelControl& jack) {
	std::vector<std::pair<std::string, std::string>> names;
	// With one channel a jack uses just its own name, so there is nothing more to reserve.
	if (jack.channels <= 1 || !isJack(jack) || jack.channel.empty())
		return names;
	// Counting starts at 2 because the first channel goes by the jack's own name. A jack "in" with
	// 3 channels gives "in.2", "in.3" and then "in.channels".
	for (int c = 2; c <= jack.channels; c++)
		names.push_back({jack.channel + "." + std::to_string(c), "channel " + std::to_string(c)});
	names.push_back({jack.channel + ".channels", "the channel count"});
	return names;
}

// The first record on a channel, the first parameter on it and the first whose type differs from the first's.
struct ChannelUse {
	// Indexes into the controls vector; its size stands for "none".
	size_t first, parameter, otherType;
};

// `use` is null when record r is the first on its channel. Records of one type that are not
// parameters may share a channel without a warning, as long as no other type is on it.
void checkSharedChannel(const std::vector<OstrelControl>& controls, const std::vector<int>& lines, size_t r,
                        const ChannelUse* use, std::vector<Warning>& warnings) {
	const OstrelControl& control = controls[r];
	const size_t none = controls.size();
	size_t parameter = use && control.isParameter ? use->parameter : none;
	// Finds the earliest record whose type differs from this one's. If the first record has the
	// same type as this one, whatever differs from the first differs from this one too, so the
	// stored index serves.
	size_t otherType = !use ? none : controls[use->first].type != control.type ? use->first : use->otherType;
	if (parameter != none) {
		warnings.push_back({lines[r], "the channel " + asQuoted(control.channel) + " is also used by the parameter control " +
		                                  controls[parameter].type + " on line " + std::to_string(lines[parameter]) +
		                                  ": both write it at every block, and only the last one written reaches Csound"});
	}
	// Does not name the same record twice when the parameter warned about above is also the one of
	// another type.
	if (otherType != none && otherType != parameter) {
		warnings.push_back({lines[r], "the channel " + asQuoted(control.channel) + " is also used by the " +
		                                  controls[otherType].type + " on line " + std::to_string(lines[otherType])});
	}
}

// What Csound takes a channel for; it takes each name as one kind only.
enum class ChannelKind { UNKNOWN, AUDIO, CONTROL, STRING };

const char* kindWords(ChannelKind kind) {
	return kind == ChannelKind::AUDIO ? "an audio channel" : kind == ChannelKind::CONTROL ? "a control channel" : "a string channel";
}

bool isNameCharacter(char c) {
	return std::isalnum((unsigned char) c) || c == '_';
}

// The kind of channel a variable reads or writes: its type letter, after the "g" of a global ("kx", "gaMix", "SName",
// "p4"); UNKNOWN for a name of no such type.
ChannelKind variableKind(const std::string& name) {
	if (name.empty() || !(std::isalpha((unsigned char) name[0]) || name[0] == '_'))
		return ChannelKind::UNKNOWN;
	for (char c : name)
		if (!isNameCharacter(c))
			return ChannelKind::UNKNOWN;
	const size_t at = name.size() > 1 && name[0] == 'g' ? 1 : 0;
	if (name[at] == 'a')
		return ChannelKind::AUDIO;
	if (name[at] == 'k' || name[at] == 'i')
		return ChannelKind::CONTROL;
	if (name[at] == 'S')
		return ChannelKind::STRING;
	if (at == 0 && name[0] == 'p' && name.size() > 1 && name.find_first_not_of("0123456789", 1) == std::string::npos)
		return ChannelKind::CONTROL;
	return ChannelKind::UNKNOWN;
}

// The orchestra's code without its comments (";" and "//" to the end of the line, "/* ... */"), quoted texts kept
// whole, as lines: entry i is the file's line source.orchestraLine + i. It ends where the instruments end.
std::vector<std::string> orchestraCode(const SourceFile& source) {
	const std::string& text = source.orchestra;
	const size_t end = std::min({text.find("</CsInstruments>"), text.find("<CsScore"), text.size()});
	std::vector<std::string> lines(1);
	bool quoted = false, block = false;
	for (size_t i = 0; i < end; i++) {
		const char c = text[i];
		const char next = i + 1 < end ? text[i + 1] : '\0';
		if (c == '\n') {
			lines.emplace_back();
			quoted = false;
		}
		else if (block) {
			if (c == '*' && next == '/') {
				block = false;
				i++;
			}
		}
		else if (quoted) {
			lines.back() += c;
			if (c == '\\' && next != '\n' && next != '\0')
				lines.back() += text[++i];
			else if (c == '"')
				quoted = false;
		}
		else if (c == ';' || (c == '/' && next == '/')) {
			const size_t lineEnd = text.find('\n', i);
			i = (lineEnd == std::string::npos ? end : std::min(lineEnd, end)) - 1;
		}
		else if (c == '/' && next == '*') {
			block = true;
			i++;
		}
		else {
			lines.back() += c;
			quoted = c == '"';
		}
	}
	return lines;
}

// The position just past the ")" that closes the "(" at `open`, outside quotes; npos when none does.
size_t pastClosing(const std::string& text, size_t open) {
	int depth = 0;
	bool quoted = false;
	for (size_t i = open; i < text.size(); i++) {
		if (text[i] == '"')
			quoted = !quoted;
		else if (!quoted && text[i] == '(')
			depth++;
		else if (!quoted && text[i] == ')' && --depth == 0)
			return i + 1;
	}
	return std::string::npos;
}

// The arguments of a statement: its text split at the commas outside quotes, parentheses and brackets, each trimmed.
std::vector<std::string> splitArguments(const std::string& text) {
	std::vector<std::string> arguments(1);
	int depth = 0;
	bool quoted = false;
	for (char c : text) {
		if (c == '"')
			quoted = !quoted;
		else if (!quoted && (c == '(' || c == '['))
			depth++;
		else if (!quoted && (c == ')' || c == ']'))
			depth--;
		if (c == ',' && !quoted && depth == 0)
			arguments.emplace_back();
		else
			arguments.back() += c;
	}
	for (std::string& argument : arguments)
		argument = OstrelParser::trim(argument, " \t\r");
	return arguments;
}

// A quoted text with nothing else around it and no escape in it: "voct".
bool stringLiteral(const std::string& text, std::string* value) {
	if (text.size() < 2 || text.front() != '"' || text.back() != '"' || text.find_first_of("\"\\", 1) != text.size() - 1)
		return false;
	*value = text.substr(1, text.size() - 2);
	return true;
}

// The kind a call stands for when it is the whole of `text` and its name says it: chnget:a(...) and its like, and the
// conversions a(...), k(...) and i(...).
ChannelKind wholeCallKind(const std::string& text) {
	const size_t open = text.find('(');
	if (open == std::string::npos || pastClosing(text, open) != text.size())
		return ChannelKind::UNKNOWN;
	const std::string name = text.substr(0, open);
	if (name == "a" || name == "chnget:a")
		return ChannelKind::AUDIO;
	if (name == "k" || name == "i" || name == "chnget:k" || name == "chnget:i")
		return ChannelKind::CONTROL;
	return name == "chnget:S" ? ChannelKind::STRING : ChannelKind::UNKNOWN;
}

// The kind of channel a value writes: a string, a number, a call whose name says it, or an expression of variables
// and numbers alone (audio when a variable of it is). UNKNOWN where the text does not show it (other calls).
ChannelKind expressionKind(const std::string& text) {
	std::string literal;
	if (stringLiteral(text, &literal))
		return ChannelKind::STRING;
	if (!text.empty() && isWholeNumber(text))
		return ChannelKind::CONTROL;
	const ChannelKind called = wholeCallKind(text);
	if (called != ChannelKind::UNKNOWN || text.empty() || text.find_first_of("(\"{") != std::string::npos)
		return called;
	bool audio = false, control = false;
	for (size_t i = 0; i < text.size();) {
		if (std::isdigit((unsigned char) text[i]) || text[i] == '.') {
			// A number: its digits, point and exponent.
			while (i < text.size() && (isNameCharacter(text[i]) || text[i] == '.' ||
			                           ((text[i] == '+' || text[i] == '-') && (text[i - 1] == 'e' || text[i - 1] == 'E'))))
				i++;
			continue;
		}
		if (!isNameCharacter(text[i])) {
			i++;
			continue;
		}
		size_t start = i;
		while (i < text.size() && isNameCharacter(text[i]))
			i++;
		const ChannelKind kind = variableKind(text.substr(start, i - start));
		if (kind != ChannelKind::AUDIO && kind != ChannelKind::CONTROL)
			return ChannelKind::UNKNOWN;
		(kind == ChannelKind::AUDIO ? audio : control) = true;
	}
	return audio ? ChannelKind::AUDIO : control ? ChannelKind::CONTROL : ChannelKind::UNKNOWN;
}

// One use of a named channel in the orchestra's code.
struct OrchestraUse {
	std::string name;
	ChannelKind kind;
	/** The file's line, and the statement as written. */
	int line;
	std::string statement;
	/** "reads", "writes" or "uses" (chnexport). */
	const char* verb;
};

// Where `word` stands in `line` as a word of its own, outside quotes, from `from` on; npos when it does not.
size_t wordAt(const std::string& line, const std::string& word, size_t from = 0) {
	bool quoted = false;
	for (size_t i = 0; i < line.size(); i++) {
		if (line[i] == '"')
			quoted = !quoted;
		if (quoted || i < from || line.compare(i, word.size(), word) != 0)
			continue;
		const size_t after = i + word.size();
		if ((i == 0 || !isNameCharacter(line[i - 1])) && (after == line.size() || !isNameCharacter(line[after])))
			return i;
	}
	return std::string::npos;
}

// The uses of named channels on one line of code: the functional reads chnget:a("name") and its like, and one
// statement of the channel opcodes whose channel is a quoted name.
void usesOnLine(const std::string& code, int line, std::vector<OrchestraUse>& uses) {
	const std::string statement = OstrelParser::trim(code, " \t\r");
	std::string name;
	for (size_t at = wordAt(statement, "chnget"); at != std::string::npos; at = wordAt(statement, "chnget", at + 1)) {
		const size_t open = at + 8;
		if (statement.compare(at + 6, 1, ":") != 0 || open >= statement.size() || statement[open] != '(')
			continue;
		const size_t close = pastClosing(statement, open);
		const ChannelKind kind = wholeCallKind(statement.substr(at, close == std::string::npos ? std::string::npos : close - at));
		if (kind != ChannelKind::UNKNOWN && stringLiteral(splitArguments(statement.substr(open + 1, close - open - 2))[0], &name))
			uses.push_back({name, kind, line, statement, "reads"});
	}
	static const char* const opcodes[] = {"chnget", "chnset", "chnmix", "chnclear", "chnexport"};
	for (const char* opcode : opcodes) {
		const size_t at = wordAt(statement, opcode);
		const size_t after = at == std::string::npos ? at : statement.find_first_not_of(" \t", at + std::strlen(opcode));
		if (at == std::string::npos || (after != std::string::npos && (statement[after] == ':' || statement[after] == '(')))
			continue;
		const std::string outputs = OstrelParser::trim(statement.substr(0, at), " \t");
		const std::vector<std::string> arguments = splitArguments(statement.substr(at + std::strlen(opcode)));
		const std::string op = opcode;
		if ((op == "chnget" || op == "chnexport") && stringLiteral(arguments[0], &name))
			uses.push_back({name, variableKind(outputs), line, statement, op == "chnget" ? "reads" : "uses"});
		else if ((op == "chnset" || op == "chnmix") && arguments.size() >= 2 && stringLiteral(arguments[1], &name))
			uses.push_back({name, op == "chnmix" ? ChannelKind::AUDIO : expressionKind(arguments[0]), line, statement, "writes"});
		else if (op == "chnclear") {
			for (const std::string& argument : arguments)
				if (stringLiteral(argument, &name))
					uses.push_back({name, ChannelKind::AUDIO, line, statement, "writes"});
		}
		return;
	}
}

// A channel a record gives the module: its kind, the record, and what it is to the record for a message.
struct RecordChannel {
	ChannelKind kind;
	size_t record;
	std::string what;
};

// Every channel the records give the module, each with the first record that gives it: a jack's names are audio
// channels (but for a polyphonic jack's count), a parameter's and a light's are control channels.
std::unordered_map<std::string, RecordChannel> recordChannels(const std::vector<OstrelControl>& controls) {
	std::unordered_map<std::string, RecordChannel> channels;
	for (size_t r = 0; r < controls.size(); r++) {
		const OstrelControl& control = controls[r];
		if (control.channel.empty())
			continue;
		if (isJack(control)) {
			channels.insert({control.channel, {ChannelKind::AUDIO, r, "the " + control.type + "'s channel"}});
			for (const auto& name : polyphonicNames(control)) {
				const bool count = name.first == control.channel + ".channels";
				channels.insert({name.first, {count ? ChannelKind::CONTROL : ChannelKind::AUDIO, r, name.second + " of the " + control.type}});
			}
		}
		else if (control.isParameter || control.isLight) {
			channels.insert({control.channel, {ChannelKind::CONTROL, r, "the " + control.type + "'s channel"}});
		}
	}
	return channels;
}

// What to write instead, for a use of `used` kind on a channel of `wanted` kind.
std::string rateAdvice(const OrchestraUse& use, ChannelKind wanted) {
	const bool reads = std::string(use.verb) != "writes";
	const std::string quoted = asQuoted(use.name);
	if (use.kind == ChannelKind::STRING)
		return "it carries numbers; give it " + std::string(wanted == ChannelKind::AUDIO ? "an a-rate signal" : "a number");
	if (wanted == ChannelKind::AUDIO)
		return reads ? "read it at a-rate (an a-rate variable, or chnget:a(" + quoted + ")), and take k(...) of it where one value a block will do"
		             : "write an a-rate signal, such as a(kvalue) or upsamp(kvalue)";
	return reads ? "read it at k-rate (a k-rate variable, or chnget:k(" + quoted + "))" : "write a k-rate value, such as k(asignal)";
}

// The statement as a message quotes it: its start when it is long.
std::string quotedStatement(const std::string& statement) {
	return statement.size() > 48 ? asQuoted(statement.substr(0, 48)) + "..." : asQuoted(statement);
}


// One piece of a sprintf format: fixed text, or what a conversion makes.
struct FormatPiece {
	enum Kind { TEXT, INTEGER, HEX, DECIMAL, ANY, CHARACTER } kind;
	std::string text;
};

// The pieces of a sprintf format; false when it holds a conversion this does not know.
bool formatPieces(const std::string& format, std::vector<FormatPiece>& pieces) {
	for (size_t i = 0; i < format.size(); i++) {
		if (format[i] != '%' || (i + 1 < format.size() && format[i + 1] == '%')) {
			if (pieces.empty() || pieces.back().kind != FormatPiece::TEXT)
				pieces.push_back({FormatPiece::TEXT, ""});
			pieces.back().text += format[i];
			i += format[i] == '%';
			continue;
		}
		size_t j = format.find_first_not_of("-+ #0", i + 1);
		j = format.find_first_not_of("0123456789*.", j == std::string::npos ? format.size() : j);
		j = j == std::string::npos ? j : format.find_first_not_of("hlLqjzt", j);
		if (j == std::string::npos)
			return false;
		const char conversion = format[j];
		FormatPiece::Kind kind = std::strchr("diu", conversion)      ? FormatPiece::INTEGER
		                         : std::strchr("xXo", conversion)    ? FormatPiece::HEX
		                         : std::strchr("fFeEgGaA", conversion) ? FormatPiece::DECIMAL
		                         : conversion == 's'                 ? FormatPiece::ANY
		                         : conversion == 'c'                 ? FormatPiece::CHARACTER
		                                                             : FormatPiece::TEXT;
		if (kind == FormatPiece::TEXT)
			return false;
		pieces.push_back({kind, ""});
		i = j;
	}
	return true;
}

// Whether the pieces make the whole of `name`: the places in the name that each piece may end at, from the first
// piece to the last, so that a format of many conversions costs its pieces times the name's length squared.
bool piecesMake(const std::vector<FormatPiece>& pieces, const std::string& name) {
	std::vector<bool> ends(name.size() + 1, false);
	ends[0] = true;
	for (const FormatPiece& piece : pieces) {
		std::vector<bool> next(name.size() + 1, false);
		for (size_t at = 0; at <= name.size(); at++) {
			if (!ends[at])
				continue;
			if (piece.kind == FormatPiece::TEXT) {
				if (name.compare(at, piece.text.size(), piece.text) == 0)
					next[at + piece.text.size()] = true;
				continue;
			}
			if (piece.kind == FormatPiece::CHARACTER || piece.kind == FormatPiece::ANY) {
				for (size_t stop = at + (piece.kind == FormatPiece::CHARACTER); stop <= name.size(); stop++) {
					next[stop] = true;
					if (piece.kind == FormatPiece::CHARACTER)
						break;
				}
				continue;
			}
			// A number: its run of the characters it may hold, or any start of that run.
			const char* allowed = piece.kind == FormatPiece::INTEGER ? "0123456789"
			                      : piece.kind == FormatPiece::HEX   ? "0123456789abcdefABCDEF"
			                                                         : "0123456789.eE+-";
			size_t end = at + (at < name.size() && name[at] == '-');
			while (end < name.size() && std::strchr(allowed, name[end]))
				end++;
			for (size_t stop = at + 1; stop <= end; stop++)
				next[stop] = true;
		}
		ends.swap(next);
	}
	return ends[name.size()];
}

// Whether sprintf (or sprintfk) can make `name` of `format`: each %d a whole number, each %f a decimal, each %s any
// text. A format without fixed text ("%s") could make any name, and so tells nothing.
bool formatMakes(const std::string& format, const std::string& name) {
	std::vector<FormatPiece> pieces;
	if (!formatPieces(format, pieces))
		return false;
	bool fixed = false;
	for (const FormatPiece& piece : pieces)
		fixed = fixed || piece.kind == FormatPiece::TEXT;
	// Channel names are short; a long one is not looked for in formats.
	return fixed && name.size() <= 256 && piecesMake(pieces, name);
}

// The names the orchestra's text holds, as a search for them would find them: every text between two neighbouring
// double quotes, the whole of every {{...}} string, and the formats among them that may make others.
struct NamesInText {
	std::unordered_set<std::string> texts, braced;
	std::vector<std::string> formats;

	explicit NamesInText(const std::string& text) {
		for (std::string::size_type open = text.find('"'); open != std::string::npos;) {
			std::string::size_type close = text.find('"', open + 1);
			if (close == std::string::npos)
				break;
			add(text.substr(open + 1, close - open - 1));
			open = close;
		}
		for (std::string::size_type open = text.find("{{"); open != std::string::npos; open = text.find("{{", open)) {
			std::string::size_type close = text.find("}}", open + 2);
			if (close == std::string::npos)
				break;
			const std::string whole = OstrelParser::trim(text.substr(open + 2, close - open - 2), " \t\r\n");
			add(whole);
			braced.insert(whole);
			open = close + 2;
		}
	}

	void add(const std::string& found) {
		if (texts.insert(found).second && found.find('%') != std::string::npos)
			formats.push_back(found);
	}

	bool has(const std::string& name) const {
		return texts.count(name) || madeOtherwise(name);
	}

	/** Whether a {{...}} string or a format may give the name, where the code's quoted names cannot show its use. */
	bool madeOtherwise(const std::string& name) const {
		if (braced.count(name))
			return true;
		for (const std::string& format : formats)
			if (formatMakes(format, name))
				return true;
		return false;
	}
};


// Every use of a named channel in the orchestra's code, whose entry i is the file's line firstLine + i.
std::vector<OrchestraUse> orchestraUses(const std::vector<std::string>& code, int firstLine) {
	std::vector<OrchestraUse> uses;
	for (size_t i = 0; i < code.size(); i++) {
		if (code[i].find("chn") != std::string::npos)
			usesOnLine(code[i], firstLine + (int) i, uses);
	}
	return uses;
}

// How often each quoted text (without escapes) stands in the code.
std::unordered_map<std::string, size_t> quotedCounts(const std::vector<std::string>& code) {
	std::unordered_map<std::string, size_t> counts;
	for (const std::string& line : code) {
		for (size_t open = line.find('"'); open != std::string::npos;) {
			size_t close = line.find('"', open + 1);
			while (close != std::string::npos && line[close - 1] == '\\')
				close = line.find('"', close + 1);
			if (close == std::string::npos)
				break;
			counts[line.substr(open + 1, close - open - 1)]++;
			open = line.find('"', close + 1);
		}
	}
	return counts;
}

// A record's place on the panel in half pixels, so that its middle is whole: jacks take their artwork's size.
struct PanelBox {
	long long x, y, w, h;
	long long middleX() const { return x + w / 2; }
	long long middleY() const { return y + h / 2; }
	bool holds(long long px, long long py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

PanelBox panelBoxOf(const OstrelControl& control) {
	const std::vector<int>& b = control.bounds;
	const long long w = isJack(control) ? JACK_SIZE : b[2], h = isJack(control) ? JACK_SIZE : b[3];
	return {2LL * b[0], 2LL * b[1], 2 * w, 2 * h};
}

// The record's kind in a message: "the button", "the cvinput".
std::string theKind(const OstrelControl& control) {
	return "the " + control.type;
}

std::string shortNumber(float value) {
	char text[32];
	std::snprintf(text, sizeof(text), "%g", (double) value);
	return text;
}


void checkComboboxEntries(int number, const OstrelControl& control, std::vector<Warning>& warnings) {
	if (control.type == "combobox" && control.items.empty())
		warnings.push_back({number, "the combobox has no entries, so it shows nothing whatever its value; give it "
		                            "text(\"first\", \"second\", ...), one text per entry"});
}

// The combobox entry a value shows: values below 2 show the first, a value past the last entry the last.
size_t shownEntry(float value, size_t entries) {
	const float position = value - 1.f;
	return position >= (float) entries ? entries - 1 : position >= 1.f ? (size_t) position : 0;
}

// value(...) primes the channel for Csound's first block only; the parameter, which starts at its default, sends its
// own value from the next block on. A combobox's values that show one entry agree.
void checkValueAgrees(int number, const std::string& line, const OstrelControl& control, std::vector<Warning>& warnings) {
	if (!control.isParameter || !OstrelParser::hasIdentifier(line, "value") || control.range[0] > control.range[1])
		return;
	const float primed = control.value, sent = OstrelParameterBounds::of(control).hold(control.range[2]);
	if (primed == sent || (control.type == "combobox" && !control.items.empty() &&
	                       shownEntry(primed, control.items.size()) == shownEntry(sent, control.items.size())))
		return;
	warnings.push_back({number, "value(" + shortNumber(primed) + ") differs from the parameter's default " +
	                                shortNumber(sent) + ": the module primes the channel with " + shortNumber(primed) +
	                                " for Csound's first block only, and from the next one the parameter, which starts at "
	                                "its default, sends " + shortNumber(sent) + "; make them agree, with the default as "
	                                "range(...)'s third entry (range(" + shortNumber(control.range[0]) + ", " +
	                                shortNumber(control.range[1]) + ", " + shortNumber(primed) + ", ...)) or value(" +
	                                shortNumber(sent) + ")"});
}

} // namespace

std::string asQuoted(const std::string& text) {
	std::string out = "\"";
	// Read as unsigned so that bytes from 0x80 up are not taken for control characters; UTF-8 text
	// passes through unchanged.
	for (unsigned char c : text) {
		if (c == '"' || c == '\\') {
			out += '\\';
			out += (char) c;
		}
		else if (c == '\t')
			out += "\\t";
		else if (c == '\r')
			out += "\\r";
		else if (c < 0x20 || c == 0x7f) {
			// Room for a backslash, an "x", two hex digits and the null.
			char buf[8];
			std::snprintf(buf, sizeof(buf), "\\x%02x", c);
			out += buf;
		}
		else
			out += (char) c;
	}
	return out + "\"";
}

std::string nearestControlWord(const std::string& word) {
	// Keeps the distance table small on very long words, which are not near any type word anyway.
	if (word.size() > 40)
		return "";
	const std::string lower = lowerCase(word);
	// A third of the word's length, held between 1 and 3: a word of 5 letters may differ by 1
	// edit, one of 6 by 2, and one of 9 or more by 3.
	const size_t allowed = std::max<size_t>(1, std::min<size_t>(3, word.size() / 3));
	std::string nearest;
	// Starting one above the allowance makes the strict comparison below accept exactly `allowed`
	// edits. On a tie the kind listed first stays.
	size_t best = allowed + 1;
	for (const OstrelControlKind& kind : OstrelParser::getControlKinds()) {
		size_t distance = editDistance(lower, kind.word);
		// The distance is taken in lower case but the word itself is compared as written, so
		// "Screw" has distance 0 and still gets "screw" suggested, while a word that is already
		// right never gets itself.
		if (distance < best && kind.word != word) {
			best = distance;
			nearest = kind.word;
		}
	}
	return nearest;
}

void checkUnknownTypeWord(const OstrelSectionLine& line, std::vector<Warning>& warnings) {
	if (line.makesRecord || line.isComment || line.endsSection)
		return;
	const std::string text = OstrelParser::withoutComment(line.text);
	std::string::size_type start = text.find_first_not_of(" \t");
	if (start == std::string::npos || !std::isalpha((unsigned char) text[start]))
		return;
	std::string::size_type end = text.find_first_of(" \t(", start);
	std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
	for (char c : word)
		if (!std::isalnum((unsigned char) c) && c != '_')
			return;
	// Only a line that goes on like a control line: a known identifier after a blank.
	bool looksLikeControl = false;
	for (const std::string& name : OstrelParser::getIdentifierNames())
		looksLikeControl = looksLikeControl || OstrelParser::hasIdentifier(text, name);
	if (!looksLikeControl || OstrelParser::isControlTypeWord(word))
		return;
	std::string nearest = nearestControlWord(word);
	std::string known;
	for (const OstrelControlKind& kind : OstrelParser::getControlKinds())
		known += (known.empty() ? "" : ", ") + std::string(kind.word);
	warnings.push_back({line.number, "the type word " + asQuoted(word) + " is not one the reader knows, so this line "
	                                 "makes no control; " + (nearest.empty() ? "the type words are " + known
	                                                                        : "did you mean " + nearest + "?")});
}

void checkLineMistakes(int number, const std::string& line, const OstrelControl& control, int panelWidth,
                       std::vector<Warning>& warnings) {
	checkPanelBounds(number, control, panelWidth, warnings);
	checkComboboxEntries(number, control, warnings);
	checkValueAgrees(number, line, control, warnings);
	checkNumbers(number, line, warnings);
	checkRangeOrder(number, line, control, warnings);
	checkParentheses(number, line, warnings);
	checkChannelGiven(number, line, control, warnings);
	checkQuotes(number, line, warnings);
}

void checkChannels(const std::vector<OstrelControl>& controls, const std::vector<int>& lines, std::vector<Warning>& warnings) {
	// Filled as the loop goes, so at record r it knows only the records before it. A record is
	// entered after its own checks and so never clashes with itself.
	std::unordered_map<std::string, ChannelUse> uses;
	// Every name a polyphonic jack takes besides its own, with the first such jack and what the name is to it.
	std::unordered_map<std::string, std::pair<size_t, std::string>> taken;
	const size_t none = controls.size();
	for (size_t r = 0; r < controls.size(); r++) {
		const OstrelControl& control = controls[r];
		if (control.channel.empty())
			continue;
		auto use = uses.find(control.channel);
		// Sharing the very same name is one matter; the clashes with names derived from a
		// polyphonic jack, below, are another, and a record may be warned about for both.
		checkSharedChannel(controls, lines, r, use == uses.end() ? nullptr : &use->second, warnings);

		// The earliest record that clashes: a jack before that takes this name, or a record before on a name this
		// jack takes; at one record, the jack before comes first.
		size_t jack = none, other = none;
		std::string what;
		auto byJack = taken.find(control.channel);
		if (byJack != taken.end())
			jack = byJack->second.first;
		const std::vector<std::pair<std::string, std::string>> names = polyphonicNames(control);
		for (const auto& name : names) {
			auto earlier = uses.find(name.first);
			// Keeps the earliest such record, and only if it comes before the jack found above.
			// With a light on "a.2" first and then a jack "a" of 3 channels, `other` is the light
			// and `what` is "channel 2".
			if (earlier != uses.end() && earlier->second.first < std::min(other, jack)) {
				other = earlier->second.first;
				what = name.second;
			}
		}
		// The reverse case: the jack came first and this record took one of its names. When both
		// clashes exist, just the earlier one is reported.
		if (jack != none && jack <= other) {
			warnings.push_back({lines[r], "the channel " + asQuoted(control.channel) + " is also " + byJack->second.second +
			                                  " of the " + controls[jack].type + " on line " + std::to_string(lines[jack]) +
			                                  " (channels(" + std::to_string(controls[jack].channels) + ")); Csound takes "
			                                  "a name as one kind of channel only, so the jack's channels stop before it"});
		}
		else if (other != none) {
			warnings.push_back({lines[r], "the channel " + asQuoted(controls[other].channel) + " is also " + what + " of the " +
			                                  control.type + " on line " + std::to_string(lines[r]) + " (channels(" +
			                                  std::to_string(control.channels) + ")); Csound takes a name as one kind of "
			                                  "channel only, so the jack's channels stop before it"});
		}

		if (use == uses.end())
			uses[control.channel] = ChannelUse{r, control.isParameter ? r : none, none};
		else {
			// Set once and then left, so later warnings point to the first parameter on the
			// channel.
			if (use->second.parameter == none && control.isParameter)
				use->second.parameter = r;
			if (use->second.otherType == none && controls[use->second.first].type != control.type)
				use->second.otherType = r;
		}
		// insert leaves an existing entry alone, so the first jack to take a name keeps it.
		for (const auto& name : names)
			taken.insert({name.first, {r, name.second}});
	}
}

void checkOrchestraMentions(const SourceFile& source, const std::vector<OstrelControl>& controls,
                            const std::vector<int>& lines, std::vector<Warning>& warnings) {
	const NamesInText names(source.orchestra);
	for (size_t r = 0; r < controls.size(); r++) {
		const OstrelControl& control = controls[r];
		const std::string line = OstrelParser::withoutComment(source.lines[(size_t) lines[r] - 1].text);
		// Quotes that are not plain double quotes are said by checkQuotes.
		if (control.channel.empty() || !OstrelParser::hasIdentifier(line, "channel") ||
		    otherQuoteAtStart(OstrelParser::trim(control.channel, " \t")))
			continue;
		bool named = names.has(control.channel);
		for (const auto& name : polyphonicNames(control))
			named = named || names.has(name.first);
		if (named)
			continue;
		warnings.push_back({lines[r], "the orchestra below the interface section never mentions " + asQuoted(control.channel) +
		                                  " (a plain text search for the quoted name, or a sprintf format that makes it); it may still "
		                                  "build the name as it runs in a way no search sees (strcat, a name handed in)", true});
	}
}

void findRunOn(SourceFile& source) {
	for (size_t i = 0; i < source.lines.size(); i++) {
		const std::string text = OstrelParser::trim(source.lines[i].text, " \t\r");
		if (source.lines[i].endsSection || text.compare(0, 15, "<CsInstruments>") != 0)
			continue;
		std::string orchestra;
		for (size_t j = i; j < source.lines.size(); j++)
			orchestra += source.lines[j].text + "\n";
		source.orchestra = orchestra + source.orchestra;
		source.runOnLine = source.orchestraLine = source.lines[i].number;
		return;
	}
}

void checkRunOn(const SourceFile& source, std::vector<Warning>& warnings) {
	if (source.runOnLine == 0)
		return;
	const OstrelSectionLine& last = source.lines.back();
	std::string records;
	size_t count = 0;
	for (const OstrelSectionLine& line : source.lines) {
		if (line.number >= source.runOnLine && line.makesRecord)
			records += (count++ ? ", " : "") + std::to_string(line.number);
	}
	const std::string read = last.endsSection ? "the first is line " + std::to_string(last.number) + ", " +
	                                                asQuoted(OstrelParser::trim(last.text, " \t\r")) + ", so it reads"
	                                          : "none comes, so it reads to the end of the file and";
	warnings.push_back({source.runOnLine, "the interface section runs on into the orchestra: the reader reads the section "
	                                      "up to the first line holding \"</\", and " + read + " the orchestra's lines as "
	                                      "interface lines" + (count ? " (making " + std::to_string(count) +
	                                      (count == 1 ? " record, of line " : " records, of lines ") + records + ")" : "") +
	                                      "; put the lines <CsOptions> and </CsOptions> before <CsInstruments>"});
}

void checkScore(const SourceFile& source, std::vector<Warning>& warnings) {
	const std::string& text = source.orchestra;
	std::string::size_type end = text.find("</CsoundSynthesizer>");
	if (end == std::string::npos)
		return;
	// An orchestra may start its own instruments.
	static const char* const schedulers[] = {"schedule", "schedulek", "event_i", "event", "scoreline_i", "scoreline",
	                                         "alwayson", "schedkwhen", "schedwhen", "schedkwhennamed", "readscore", "turnon"};
	std::string::size_type score = text.find("<CsScore");
	const std::string orchestra = text.substr(0, score == std::string::npos ? end : score);
	for (const char* word : schedulers)
		if (hasWord(orchestra, word))
			return;
	// A file it includes (an orchestra's or a score's) may start them; inspect does not read it.
	if (text.find("#include") < end)
		return;
	if (score != std::string::npos) {
		std::string::size_type scoreEnd = text.find("</CsScore>", score);
		std::string body = text.substr(score, scoreEnd == std::string::npos ? end - score : scoreEnd - score);
		if (hasEvent(body.substr(std::min(body.size(), body.find('>') + 1))))
			return;
	}
	std::string::size_type at = score == std::string::npos ? end : score;
	const int line = source.orchestraLine + (int) std::count(text.begin(), text.begin() + (long) at, '\n');
	warnings.push_back({line, score == std::string::npos
	                              ? "the file has no <CsScore> and the orchestra schedules no instrument, so the module "
	                                "stays silent; add <CsScore> with an i statement such as \"i 1 0 z\" (z: for ever)"
	                              : "the score starts no instrument and the orchestra schedules none, so the module stays "
	                                "silent; add an i statement such as \"i 1 0 z\" (z: for ever) to <CsScore>"});
}

void checkChannelRates(const SourceFile& source, const std::vector<OstrelControl>& controls, const std::vector<int>& lines,
                       std::vector<Warning>& warnings) {
	const std::vector<OrchestraUse> uses = orchestraUses(orchestraCode(source), source.orchestraLine);
	const std::unordered_map<std::string, RecordChannel> records = recordChannels(controls);
	// The first use of each channel of no record, and whether two kinds of it were warned about.
	std::unordered_map<std::string, std::pair<const OrchestraUse*, bool>> firstUses;
	for (const OrchestraUse& use : uses) {
		if (use.kind == ChannelKind::UNKNOWN)
			continue;
		auto record = records.find(use.name);
		if (record != records.end()) {
			const RecordChannel& channel = record->second;
			if (use.kind != channel.kind)
				warnings.push_back({use.line, quotedStatement(use.statement) + " " + use.verb + " " + channel.what + " " +
				                                  asQuoted(use.name) + " (line " + std::to_string(lines[channel.record]) +
				                                  ") as " + kindWords(use.kind) + ", but it is " + kindWords(channel.kind) +
				                                  ": Csound refuses that use (\"channel already exists with incompatible "
				                                  "type\") and the note stops; " + rateAdvice(use, channel.kind)});
			continue;
		}
		auto first = firstUses.insert({use.name, {&use, false}}).first;
		const OrchestraUse& earlier = *first->second.first;
		if (earlier.kind == use.kind || first->second.second)
			continue;
		first->second.second = true;
		warnings.push_back({use.line, quotedStatement(use.statement) + " uses the channel " + asQuoted(use.name) + " as " +
		                                  kindWords(use.kind) + ", and line " + std::to_string(earlier.line) + " as " +
		                                  kindWords(earlier.kind) + ": Csound takes a name as one kind of channel only, so it "
		                                  "refuses whichever use comes second (\"channel already exists with incompatible "
		                                  "type\") and that note stops"});
	}
}


void checkOverlaps(const std::vector<OstrelControl>& controls, const OstrelLayout& layout, const std::vector<int>& lines,
                   std::vector<Warning>& warnings) {
	// Controls with a widget that shows a value or takes a cable; each is drawn over those before it.
	std::vector<size_t> shown;
	for (size_t r = 0; r < controls.size(); r++) {
		if (layout.slots[r].id >= 0)
			shown.push_back(r);
	}
	// The middles of the controls not yet covered, by cells of the panel, so that each control looks only at the
	// middles under it and a covered one is said once and leaves its cell.
	const long long CELL = 64;
	auto cellOf = [CELL](long long v) { return v >= 0 ? v / CELL : -((-v + CELL - 1) / CELL); };
	std::map<std::pair<long long, long long>, std::vector<size_t>> cells;
	for (size_t r : shown) {
		const PanelBox box = panelBoxOf(controls[r]);
		if (box.w <= 0 || box.h <= 0)
			continue;
		auto coverCell = [&](std::vector<size_t>& middles) {
			size_t kept = 0;
			for (size_t e : middles) {
				const PanelBox under = panelBoxOf(controls[e]);
				if (!box.holds(under.middleX(), under.middleY())) {
					middles[kept++] = e;
					continue;
				}
				const std::vector<int>& b = controls[e].bounds;
				const bool same = under.x == box.x && under.y == box.y && under.w == box.w && under.h == box.h;
				warnings.push_back({lines[r], theKind(controls[r]) + (same ? " has the same place and size as " : " covers the middle of ") +
				                                  theKind(controls[e]) + " on line " + std::to_string(lines[e]) + " (bounds(" +
				                                  std::to_string(b[0]) + ", " + std::to_string(b[1]) + ", " + std::to_string(b[2]) +
				                                  ", " + std::to_string(b[3]) + ")), and is drawn over it, so " + theKind(controls[e]) +
				                                  " cannot be seen or used there; move one of them with bounds(x, y, width, height)"});
			}
			middles.resize(kept);
		};
		const long long x0 = cellOf(box.x), x1 = cellOf(box.x + box.w - 1), y0 = cellOf(box.y), y1 = cellOf(box.y + box.h - 1);
		// A light takes no clicks, and one on a button's middle makes a lit button: it hides nothing.
		const bool covers = !controls[r].isLight;
		if (covers && (double) (x1 - x0 + 1) * (double) (y1 - y0 + 1) > (double) cells.size()) {
			for (auto& cell : cells) {
				const std::pair<long long, long long>& place = cell.first;
				if (place.first >= x0 && place.first <= x1 && place.second >= y0 && place.second <= y1)
					coverCell(cell.second);
			}
		}
		else if (covers) {
			for (long long cx = x0; cx <= x1; cx++)
				for (long long cy = y0; cy <= y1; cy++) {
					auto cell = cells.find({cx, cy});
					if (cell != cells.end())
						coverCell(cell->second);
				}
		}
		cells[{cellOf(box.middleX()), cellOf(box.middleY())}].push_back(r);
	}
}

void checkChannelDirections(const SourceFile& source, const std::vector<OstrelControl>& controls,
                            const std::vector<int>& lines, std::vector<Warning>& warnings) {
	const std::vector<std::string> code = orchestraCode(source);
	const std::unordered_map<std::string, size_t> quoted = quotedCounts(code);
	std::unordered_map<std::string, size_t> reads, writes;
	for (const OrchestraUse& use : orchestraUses(code, source.orchestraLine)) {
		if (std::string(use.verb) != "uses")
			(std::string(use.verb) == "reads" ? reads : writes)[use.name]++;
	}
	const NamesInText names(source.orchestra);
	auto count = [](const std::unordered_map<std::string, size_t>& counts, const std::string& name) {
		auto found = counts.find(name);
		return found == counts.end() ? (size_t) 0 : found->second;
	};
	for (size_t r = 0; r < controls.size(); r++) {
		const OstrelControl& control = controls[r];
		const bool light = control.isLight, input = isKind(control, OstrelNumbering::CV_INPUT);
		if ((!light && !input) || control.channel.empty())
			continue;
		std::vector<std::string> all = {control.channel};
		for (const auto& name : polyphonicNames(control))
			all.push_back(name.first);
		// Only where every use the code shows is the wrong way: a name it never shows at all is the hint's, and a
		// name it may make, or hands to something else (a variable, an opcode of its own), may be used either way.
		size_t named = 0, wrongWay = 0;
		bool made = false, inText = false;
		for (const std::string& name : all) {
			made = made || names.madeOtherwise(name);
			inText = inText || names.texts.count(name);
			named += count(quoted, name);
			wrongWay += count(light ? reads : writes, name);
		}
		if (made || !inText || named != wrongWay)
			continue;
		const std::string what = light ? "light" : "cvinput";
		const std::string only = wrongWay == 0 ? "only a comment names it" : light ? "it only reads it" : "it only writes it";
		warnings.push_back({lines[r], "the orchestra's code never " + std::string(light ? "writes" : "reads") + " the " + what +
		                                  "'s channel " + asQuoted(control.channel) + " (" + only + "), so " +
		                                  (light ? "the light stays dark; write its brightness, 0 to 1, with chnset kvalue, "
		                                         : "what is patched into the jack goes nowhere; read it with ain chnget ") +
		                                  asQuoted(control.channel)});
	}
}

int panelWidthOf(const std::vector<OstrelControl>& controls) {
	int width = DEFAULT_PANEL_WIDTH;
	// Goes through all the records without stopping, so a later form overrides an earlier one.
	for (const OstrelControl& control : controls)
		if (control.type == "form" && control.size[0] > 0)
			width = control.size[0];
	return width;
}

} // namespace inspect
