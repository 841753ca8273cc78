#include "OstrelParser.hpp"
#include "OstrelPrint.hpp"
#include "platform/Files.hpp"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <fstream>
#include <iostream>
#include <iterator>
#include <locale>
#include <sstream>

// The colour parser's buffer: the residue of every colour parsed so far by this
// copy of the plug-in (each loaded copy has its own), which lets a colour
// written with fewer than four numbers take the missing components from the
// one before it.
static int colourArray[4] = {255, 255, 255, 255};

namespace {

// The words whose presence in a type word makes a record (the panel shows
// only the exact words of the kinds below).
const char* const controlWords[] = {"slider", "button", "checkbox", "groupbox", "form", "image",
                                    "light", "cvinput", "cvoutput", "combobox", "label", "screw"};

const OstrelControlKind controlKinds[] = {
	{"form", false, false, OstrelNumbering::NONE},
	{"label", false, false, OstrelNumbering::NONE},
	{"groupbox", false, false, OstrelNumbering::NONE},
	{"image", false, false, OstrelNumbering::NONE},
	{"cvinput", false, false, OstrelNumbering::CV_INPUT},
	{"cvoutput", false, false, OstrelNumbering::CV_OUTPUT},
	{"light", false, true, OstrelNumbering::LIGHT},
	{"screw", false, false, OstrelNumbering::NONE},
	{"rslider", true, false, OstrelNumbering::PARAMETER},
	{"button", true, false, OstrelNumbering::PARAMETER},
	{"checkbox", true, false, OstrelNumbering::PARAMETER},
	{"combobox", true, false, OstrelNumbering::PARAMETER},
};

const char* const blankAndTab = " \t";

bool isWhiteSpace(char c) {
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

NVGcolor rgba(int r, int g, int b, int a) {
	return nvgRGBA((unsigned char) r, (unsigned char) g, (unsigned char) b, (unsigned char) a);
}

// A component keeps its lowest 8 bits: 256 gives 0 and -1 gives 255.
unsigned char lowByte(int component) {
	return (unsigned char) (unsigned int) component;
}

int truncateToInt(double value) {
	if (value >= 2147483648.0)
		return INT_MAX;
	if (value <= -2147483649.0)
		return INT_MIN;
	return (int) value;
}

float toFloat(double value) {
	if (value > FLT_MAX)
		return FLT_MAX;
	if (value < -FLT_MAX)
		return -FLT_MAX;
	return (float) value;
}

// Numbers that do not parse read as 0; that is the whole of the error handling.
double decimalOrZero(const std::string& text) {
	double result;
	OstrelParser::readDecimal(text, result);
	return result;
}

// The first `wanted` at or after `from` that stands outside a quoted text, or
// npos. A double quote opens a quoted text only when a later one closes it: a
// quote left open protects nothing, so a line missing its closing quote reads
// as it would without quote pairing.
std::string::size_type findOutsideQuotes(const std::string& text, char wanted, std::string::size_type from) {
	for (std::string::size_type k = from; k < text.size(); k++) {
		if (text[k] == wanted)
			return k;
		if (text[k] == '"') {
			std::string::size_type closing = text.find('"', k + 1);
			if (closing == std::string::npos)
				return text.find(wanted, k + 1);
			k = closing;
		}
	}
	return std::string::npos;
}

// The commas of text[start, end) that stand outside quoted texts. Quotes are
// paired from `quotesFrom` (at or before `start`) on, so a span that begins just
// after an opening quote is still read as inside it.
std::vector<std::string::size_type> commasOutsideQuotes(const std::string& text, std::string::size_type quotesFrom,
                                                         std::string::size_type start, std::string::size_type end) {
	std::vector<std::string::size_type> commas;
	for (std::string::size_type comma = findOutsideQuotes(text, ',', quotesFrom); comma < end;
	     comma = findOutsideQuotes(text, ',', comma + 1)) {
		if (comma >= start)
			commas.push_back(comma);
	}
	return commas;
}

// The pieces of text[start, end) between the given commas, empty ones dropped.
std::vector<std::string> piecesBetween(const std::string& text, std::string::size_type start, std::string::size_type end,
                                       const std::vector<std::string::size_type>& commas) {
	std::vector<std::string> pieces;
	for (size_t i = 0; i <= commas.size(); i++) {
		std::string::size_type pieceEnd = i < commas.size() ? commas[i] : end;
		if (pieceEnd > start)
			pieces.push_back(text.substr(start, pieceEnd - start));
		start = pieceEnd + 1;
	}
	return pieces;
}

// The pieces between the commas outside quotes, empty ones dropped.
std::vector<std::string> splitAtCommas(const std::string& text) {
	return piecesBetween(text, 0, text.size(), commasOutsideQuotes(text, 0, 0, text.size()));
}

// The argument of an identifier found at `position`: from just after its opening
// parenthesis to the first ")" after it outside quotes, or to the end of the line.
std::string argumentUpToParenthesis(const std::string& line, std::string::size_type position,
                                    const std::string& identifier) {
	std::string::size_type start = position + identifier.size();
	std::string::size_type close = findOutsideQuotes(line, ')', start);
	if (close == std::string::npos)
		return line.substr(start);
	return line.substr(start, close - start);
}

std::string argumentOf(const std::string& line, const std::string& identifier) {
	return argumentUpToParenthesis(line, line.find(identifier), identifier);
}

// Every double quote taken out, wherever it stands.
std::string withoutQuotes(std::string text) {
	text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
	return text;
}

NVGcolor colourFrom(const std::string& name, const std::string& line) {
	int* c = OstrelParser::getColourFromText(name, line);
	return nvgRGBA(lowByte(c[0]), lowByte(c[1]), lowByte(c[2]), lowByte(c[3]));
}

// The colour identifiers in the order the reader applies them; each one reads
// through the shared colour buffer, so the order decides what a short colour
// takes from the one before it.
struct ColourIdentifier {
	const char* name;
	NVGcolor OstrelControl::*field;
};
const ColourIdentifier colourIdentifiers[] = {
	{"colour", &OstrelControl::colour},           {"outlinecolour", &OstrelControl::outlineColour},
	{"colour:0", &OstrelControl::colour0},        {"colour:1", &OstrelControl::colour1},
	{"textcolour", &OstrelControl::textColour},   {"trackercolour", &OstrelControl::trackerColour},
	{"fontcolour", &OstrelControl::fontColour},
};

// The text argument is expected in quotes: the character after the parenthesis
// and the one before the closing parenthesis are taken to be the quotes and
// skipped. Unquoted or cut-off forms only shift what is taken, never past the
// line: a line ending right after "text(" and "text(x)" both give an empty text.
// Quotes pair from the character after the parenthesis on, so a "," or ")"
// inside a quoted text is part of it. Returns the texts: one, or the pieces
// between the commas outside quotes (trimmed, those empty without their quotes
// dropped); *several tells which.
std::vector<std::string> textArguments(const std::string& line, bool* several) {
	const std::string identifier = " text(";
	std::vector<std::string> texts;
	*several = false;
	std::string::size_type open = line.find(identifier) + identifier.size();
	std::string::size_type start = open + 1;
	if (start >= line.size()) {
		texts.push_back(std::string());
		return texts;
	}
	// The skipped character is never the closing parenthesis, even when it is one.
	std::string::size_type close = findOutsideQuotes(line, ')', line[open] == ')' ? start : open);
	std::string::size_type end = close == std::string::npos ? line.size() : close - 1;
	if (close == start)
		end = start;
	std::vector<std::string::size_type> commas = commasOutsideQuotes(line, open, start, end);
	if (commas.empty()) {
		texts.push_back(withoutQuotes(line.substr(start, end - start)));
		return texts;
	}
	*several = true;
	for (const std::string& piece : piecesBetween(line, start, end, commas)) {
		std::string text = withoutQuotes(piece);
		if (!text.empty())
			texts.push_back(OstrelParser::trim(text, blankAndTab));
	}
	return texts;
}

void applyText(OstrelControl& control, const std::string& line) {
	bool several = false;
	std::vector<std::string> texts = textArguments(line, &several);
	if (!several) {
		// A record whose defaults give no entry gets the text as its first one.
		if (control.items.empty())
			control.items.push_back(texts[0]);
		else
			control.items[0] = texts[0];
	}
	else
		control.items.insert(control.items.end(), texts.begin(), texts.end());
	if (control.type == "combobox") {
		float n = (float) control.items.size();
		float range[5] = {0.f, n, 0.f, 1.f, 1.f};
		control.range.assign(range, range + 5);
	}
}

// Size is the one conversion that can fail (no integer where one is expected);
// a failed width or height keeps the value it had, 0 for "not set".
void applySize(OstrelControl& control, const std::string& line) {
	const std::string identifier = " size(";
	std::string argument = line.substr(line.find(identifier) + identifier.size());
	std::string::size_type comma = argument.find(',');
	int width, height;
	if (OstrelParser::readInteger(argument.substr(0, comma), width))
		control.size[0] = width;
	if (OstrelParser::readInteger(comma == std::string::npos ? argument : argument.substr(comma + 1), height))
		control.size[1] = height;
}

void applyBounds(OstrelControl& control, const std::string& line) {
	std::vector<std::string> pieces = splitAtCommas(argumentOf(line, " bounds("));
	for (size_t i = 0; i < pieces.size() && i < 4; i++)
		control.bounds[i] = truncateToInt(decimalOrZero(pieces[i]));
}

void applyRange(OstrelControl& control, const std::string& line) {
	std::vector<std::string> pieces = splitAtCommas(argumentOf(line, " range("));
	for (size_t i = 0; i < pieces.size() && i < 5; i++)
		control.range[i] = toFloat(decimalOrZero(pieces[i]));
}

} // namespace

OstrelControl::OstrelControl(std::string type) :
	colour(rgba(0, 0, 0, 0)),
	trackerColour(rgba(0, 0, 0, 0)),
	outlineColour(rgba(0, 0, 0, 0)),
	fontColour(rgba(0, 0, 0, 0)),
	textColour(rgba(0, 0, 0, 0)),
	colour0(rgba(0, 0, 0, 0)),
	colour1(rgba(0, 0, 0, 0)),
	bounds(4),
	range(5),
	size(2, 0),
	corners(3),
	value(0.f),
	isParameter(false),
	isLight(false),
	channels(1) {
	bounds[0] = 0;
	bounds[1] = 0;
	bounds[2] = 100;
	bounds[3] = 100;
	range[0] = 0.f;
	range[1] = 1.f;
	range[2] = 0.f;
	range[3] = 1.f;
	range[4] = 0.01f;

	// Parameters and CV ports start on a channel named after their word, so
	// that an unnamed one still reaches Csound somewhere the author can find.
	if (const OstrelControlKind* kind = OstrelParser::findControlKind(type)) {
		isParameter = kind->isParameter;
		isLight = kind->isLight;
		if (kind->isParameter || kind->numbering == OstrelNumbering::CV_INPUT || kind->numbering == OstrelNumbering::CV_OUTPUT)
			channel = type + "_";
	}

	if (type == "rslider") {
		colour = rgba(220, 220, 220, 255);
		trackerColour = rgba(0, 128, 0, 255);
		outlineColour = rgba(25, 25, 25, 255);
		textColour = rgba(255, 255, 255, 255);
		bounds[2] = 80;
		bounds[3] = 80;
		items.push_back("");
	}
	else if (type == "button") {
		colour1 = rgba(30, 30, 30, 255);
		colour0 = rgba(20, 20, 20, 255);
		textColour = rgba(255, 255, 255, 255);
		fontColour = rgba(255, 255, 255, 255);
		bounds[2] = 80;
		bounds[3] = 30;
		range[4] = 1.f;
	}
	else if (type == "checkbox") {
		colour1 = rgba(147, 210, 0, 255);
		colour0 = rgba(20, 20, 20, 255);
		textColour = rgba(255, 255, 255, 255);
		fontColour = rgba(255, 255, 255, 255);
		bounds[2] = 80;
		bounds[3] = 30;
		range[4] = 1.f;
		items.push_back("");
		value = 0.f;
	}
	else if (type == "label") {
		colour = rgba(255, 255, 255, 0);
		fontColour = rgba(255, 255, 255, 255);
		bounds[2] = 80;
		bounds[3] = 30;
		items.push_back("");
	}
	else if (type == "combobox") {
		colour = rgba(20, 20, 20, 255);
		fontColour = rgba(0, 255, 0, 255);
		bounds[2] = 80;
		bounds[3] = 30;
		range[0] = 1.f;
		range[1] = 2.f;
		range[2] = 1.f;
		value = 1.f;
	}
	else if (type == "groupbox") {
		colour = rgba(255, 255, 255, 0);
		fontColour = rgba(255, 255, 255, 255);
		outlineColour = rgba(255, 255, 255, 255);
		bounds[2] = 80;
		bounds[3] = 30;
		items.push_back("Groupbox");
	}
	else if (type == "image") {
		colour = rgba(255, 255, 255, 255);
		outlineColour = rgba(255, 255, 255, 255);
		bounds[2] = 80;
		bounds[3] = 30;
	}
	else if (type == "light") {
		colour = rgba(255, 0, 0, 255);
		outlineColour = rgba(255, 255, 255, 255);
		bounds[2] = 80;
		bounds[3] = 30;
	}
	else if (type == "form") {
		colour = rgba(20, 20, 20, 255);
	}
	else if (type == "cvinput" || type == "cvoutput") {
		colour = rgba(20, 20, 20, 255);
		fontColour = rgba(0, 0, 0, 255);
		outlineColour = rgba(180, 180, 180, 255);
		items.push_back("");
	}
	else if (type == "screw") {
		items.push_back("");
	}
}

std::vector<OstrelControl> OstrelParser::getOstrelControlVector(std::string path, bool echo) {
	std::vector<OstrelControl> controls;
	// Opening a FIFO blocks until something writes to it, and a device may
	// never end: only a regular file is opened.
	if (ostrelFileStatus(path).kind != OstrelFileKind::Regular)
		return controls;
	std::ifstream file;
	ostrelOpenInputStream(file, path);
	if (!file.is_open())
		return controls;
	return getControlsFromStream(file, echo);
}

namespace {
// A stream over text held elsewhere, read in place: std::istringstream would
// copy the whole orchestra to read its interface section.
struct TextInPlace : std::streambuf {
	explicit TextInPlace(const std::string& text) {
		char* begin = const_cast<char*>(text.data());
		setg(begin, begin, begin + text.size());
	}
};
} // namespace

std::vector<OstrelControl> OstrelParser::getOstrelControlVectorFromText(const std::string& text, bool echo) {
	TextInPlace buffer(text);
	std::istream in(&buffer);
	return getControlsFromStream(in, echo);
}

std::vector<OstrelControl> OstrelParser::getControlsFromStream(std::istream& in, bool echo) {
	std::vector<OstrelControl> controls;
	std::string limitMessage;
	for (const OstrelSectionLine& line : getSectionLines(in, &limitMessage)) {
		if (echo)
			ostrelPrint(line.text + "\n");
		if (line.makesRecord)
			controls.push_back(getControlFromLine(line.text));
	}
	if (echo && !limitMessage.empty())
		ostrelPrint(limitMessage + "\n", rack::logger::WARN_LEVEL);
	return controls;
}

namespace {

// One line of at most `budget` bytes, its line feed counted: false at the end
// of the stream with nothing read, and *cut when the budget ended first.
bool readBoundedLine(std::istream& in, std::string& text, size_t budget, bool* cut) {
	text.clear();
	*cut = false;
	std::streambuf* buffer = in.rdbuf();
	const int end = std::char_traits<char>::eof();
	for (size_t taken = 0;; taken++) {
		int c = !buffer ? end : taken < budget ? buffer->sbumpc() : buffer->sgetc();
		if (c == end) {
			in.setstate(std::ios::eofbit);
			return taken > 0;
		}
		*cut = taken >= budget;
		if (*cut || c == '\n')
			return true;
		text += (char) c;
	}
}

const std::string byteOrderMark = "\xEF\xBB\xBF";

std::string sectionLimitMessage(int lastLine, bool byBytes) {
	std::ostringstream message;
	message << "The interface section is cut after line " << lastLine << ": it reaches the reader's limit of "
	        << (byBytes ? std::to_string(OSTREL_SECTION_MAX_BYTES) + " bytes" : std::to_string(OSTREL_SECTION_MAX_LINES) + " lines")
	        << " before a line holding \"</\" ends it, and the lines after it make no controls; end the section "
	        << "sooner (<CsOptions> ... </CsOptions> right after the control lines).";
	return message.str();
}

} // namespace

std::vector<OstrelSectionLine> OstrelParser::getSectionLines(std::istream& in, std::string* limitMessage) {
	std::vector<OstrelSectionLine> lines;
	if (limitMessage)
		limitMessage->clear();
	std::string text;
	size_t bytesLeft = OSTREL_SECTION_MAX_BYTES;
	bool cut = false;
	while (readBoundedLine(in, text, bytesLeft, &cut)) {
		if (cut || (int) lines.size() == OSTREL_SECTION_MAX_LINES) {
			if (limitMessage)
				*limitMessage = sectionLimitMessage((int) lines.size(), cut);
			break;
		}
		bytesLeft -= std::min(bytesLeft, text.size() + 1);
		// Editors on Windows may start a UTF-8 file with a byte-order mark;
		// it belongs to no line's text.
		if (lines.empty() && text.compare(0, byteOrderMark.size(), byteOrderMark) == 0)
			text.erase(0, byteOrderMark.size());
		OstrelSectionLine line;
		line.number = (int) lines.size() + 1;
		// The end test comes first, so a comment holding "</" still ends the section.
		line.endsSection = text.find("</") != std::string::npos;
		line.isComment = !line.endsSection && !text.empty() && text[0] == ';';
		line.makesRecord = !line.endsSection && !line.isComment && isControlTypeWord(getTypeWord(withoutComment(text)));
		line.text.swap(text);
		lines.push_back(std::move(line));
		if (lines.back().endsSection)
			break;
	}
	return lines;
}

OstrelControl OstrelParser::getControlFromLine(const std::string& text, bool holdDefault) {
	const std::string line = withoutComment(text);
	std::string typeWord = getTypeWord(line);
	OstrelControl control(typeWord);
	control.type = typeWord;
	// The order matters where two identifiers write one field: "text(" sets a
	// combobox's range, and a later "range(" overwrites it entry by entry.
	if (hasIdentifier(line, "caption"))
		control.caption = getParameter(line, "caption(");
	if (hasIdentifier(line, "text"))
		applyText(control, line);
	if (hasIdentifier(line, "channel"))
		control.channel = getParameter(line, " channel(");
	if (hasIdentifier(line, "file"))
		control.file = getParameter(line, " file(");
	for (const ColourIdentifier& colour : colourIdentifiers) {
		if (hasIdentifier(line, colour.name))
			control.*colour.field = colourFrom(std::string(" ") + colour.name, line);
	}
	if (hasIdentifier(line, "bounds"))
		applyBounds(control, line);
	if (hasIdentifier(line, "size"))
		applySize(control, line);
	if (hasIdentifier(line, "range"))
		applyRange(control, line);
	if (hasIdentifier(line, "value"))
		control.value = toFloat(decimalOrZero(getParameter(line, " value(")));
	if (hasIdentifier(line, "corners")) {
		int corners;
		readInteger(getParameter(line, " corners("), corners);
		control.corners = corners;
	}
	const OstrelControlKind* kind = findControlKind(typeWord);
	const bool isJack = kind && (kind->numbering == OstrelNumbering::CV_INPUT || kind->numbering == OstrelNumbering::CV_OUTPUT);
	if (isJack && hasIdentifier(line, "channels"))
		control.channels = readChannelCount(getParameter(line, " channels("));
	// A parameter starts and resets at its default, so one outside the range
	// would hand Csound a value the control cannot take: range(20, 20000)
	// keeps the default of 0 otherwise.
	if (holdDefault && control.isParameter && control.range[0] <= control.range[1])
		control.range[2] = std::min(std::max(control.range[2], control.range[0]), control.range[1]);
	return control;
}

std::string OstrelParser::getParameter(std::string line, std::string identifier) {
	std::string::size_type position = line.find(identifier);
	if (position == std::string::npos)
		return std::string();
	std::string rest = line.substr(position + identifier.size());
	std::string::size_type close = findOutsideQuotes(rest, ')', 0);
	if (close != std::string::npos)
		rest.erase(close);
	return withoutQuotes(rest);
}

std::string OstrelParser::withoutComment(const std::string& line) {
	std::string::size_type semicolon = findOutsideQuotes(line, ';', 0);
	return semicolon == std::string::npos ? line : line.substr(0, semicolon);
}

std::string OstrelParser::trim(const std::string& text, const std::string& characters) {
	std::string::size_type first = text.find_first_not_of(characters);
	if (first == std::string::npos)
		return std::string();
	std::string::size_type last = text.find_last_not_of(characters);
	return text.substr(first, last - first + 1);
}

int* OstrelParser::getColourFromText(std::string name, std::string line) {
	std::string key = name + "(";
	std::string::size_type position = line.find(key);
	// Only the reader calls this, and only when the key occurs; anything else leaves the buffer alone.
	if (position == std::string::npos)
		return colourArray;
	std::vector<std::string> pieces = splitAtCommas(argumentUpToParenthesis(line, position, key));
	for (size_t i = 0; i < pieces.size() && i < 4; i++)
		colourArray[i] = truncateToInt(decimalOrZero(pieces[i]));
	return colourArray;
}

std::vector<OstrelControl> OstrelParser::getAudioChannels(std::vector<OstrelControl> controls, std::string type) {
	std::vector<OstrelControl> result;
	std::copy_if(controls.begin(), controls.end(), std::back_inserter(result),
	             [&type](const OstrelControl& control) { return control.type == type; });
	return result;
}

std::string OstrelParser::getTypeWord(const std::string& line) {
	std::string::size_type blank = line.find(' ');
	if (blank == std::string::npos)
		return std::string();
	return line.substr(0, blank);
}

bool OstrelParser::isControlTypeWord(const std::string& typeWord) {
	for (const char* word : controlWords)
		if (typeWord.find(word) != std::string::npos)
			return true;
	return false;
}

const std::vector<OstrelControlKind>& OstrelParser::getControlKinds() {
	static const std::vector<OstrelControlKind> kinds(controlKinds, controlKinds + sizeof(controlKinds) / sizeof(controlKinds[0]));
	return kinds;
}

const OstrelControlKind* OstrelParser::findControlKind(const std::string& typeWord) {
	for (const OstrelControlKind& kind : controlKinds)
		if (typeWord == kind.word)
			return &kind;
	return NULL;
}

bool OstrelParser::hasIdentifier(const std::string& line, const std::string& name) {
	return line.find(" " + name + "(") != std::string::npos;
}

const std::vector<std::string>& OstrelParser::getIdentifierNames() {
	static const char* const names[] = {"caption", "text", "channel", "file", "colour", "outlinecolour",
	                                    "colour:0", "colour:1", "textcolour", "trackercolour", "fontcolour",
	                                    "bounds", "size", "range", "value", "corners", "channels"};
	static const std::vector<std::string> list(names, names + sizeof(names) / sizeof(names[0]));
	return list;
}

int OstrelParser::readChannelCount(const std::string& argument, bool* asWritten) {
	double written = 0.0;
	const bool isNumber = readDecimal(argument, written);
	const int count = std::min(std::max(truncateToInt(written), 1), (int) rack::engine::PORT_MAX_CHANNELS);
	if (asWritten)
		*asWritten = isNumber && written == (double) count;
	return count;
}

bool OstrelParser::readDecimal(const std::string& text, double& result) {
	result = 0.0;
	std::string::size_type i = 0;
	while (i < text.size() && isWhiteSpace(text[i]))
		i++;
	std::string::size_type start = i;
	if (i < text.size() && (text[i] == '+' || text[i] == '-'))
		i++;
	std::string::size_type digits = 0;
	while (i < text.size() && isDigit(text[i])) {
		i++;
		digits++;
	}
	if (i < text.size() && text[i] == '.') {
		i++;
		while (i < text.size() && isDigit(text[i])) {
			i++;
			digits++;
		}
	}
	if (digits == 0)
		return false;
	// An exponent counts only with at least one digit: "1e" is 1 followed by text.
	if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
		std::string::size_type j = i + 1;
		if (j < text.size() && (text[j] == '+' || text[j] == '-'))
			j++;
		if (j < text.size() && isDigit(text[j])) {
			while (j < text.size() && isDigit(text[j]))
				j++;
			i = j;
		}
	}
	// The classic locale reads a point as the decimal mark whatever the process
	// locale says, and rounds correctly, which a hand-made conversion would not.
	std::istringstream stream(text.substr(start, i - start));
	stream.imbue(std::locale::classic());
	double value = 0.0;
	stream >> value;
	if (stream.fail()) {
		// The text is a well-formed number here, so a failure is a magnitude beyond the double range.
		bool negative = text[start] == '-';
		value = negative ? -DBL_MAX : DBL_MAX;
	}
	result = value;
	return true;
}

bool OstrelParser::readInteger(const std::string& text, int& result) {
	result = 0;
	std::string::size_type i = 0;
	while (i < text.size() && isWhiteSpace(text[i]))
		i++;
	bool negative = false;
	if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
		negative = text[i] == '-';
		i++;
	}
	if (i >= text.size() || !isDigit(text[i]))
		return false;
	// Accumulate the magnitude with one step of headroom, then hold it to the 32-bit range.
	long long magnitude = 0;
	const long long limit = (long long) INT_MAX + 1;
	while (i < text.size() && isDigit(text[i])) {
		if (magnitude <= limit)
			magnitude = magnitude * 10 + (text[i] - '0');
		i++;
	}
	if (negative)
		result = magnitude >= limit ? INT_MIN : (int) -magnitude;
	else
		result = magnitude >= INT_MAX ? INT_MAX : (int) magnitude;
	return true;
}
