// ostrelrack inspect: what the plug-in's reader makes of a file's interface
// section, and what a careful author may want to know about it. The records
// come from the reader itself; the warnings come from a second look at the same
// lines and never change what the reader returns.
#include "commands.hpp"
#include "InspectChecks.hpp"
#include "OstrelParser.hpp"
#include "module/Layout.hpp"
#include "module/Parameters.hpp"
#include "module/SourceFile.hpp"

#include <jansson.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <locale>
#include <sstream>
#include <sys/stat.h>
#include <unordered_set>

using inspect::asQuoted;
using inspect::SourceFile;
using inspect::Warning;

namespace {

const char* const usageText =
	"usage: ostrelrack inspect [--strict] [--json] [--compile] FILE.csd\n"
	"\n"
	"Reads the interface section of FILE.csd with the plug-in's own reader and prints\n"
	"one line per control, then warnings, each with its line number. Each parameter,\n"
	"jack and light is numbered as run's --param J and --input K and the plot count\n"
	"them: \"parameter 0\", \"input 0\", \"output 0\", \"light 0\".\n"
	"\n"
	"  --json    print only a JSON array of the records on standard output, every\n"
	"            field under its own name, colours as four integers 0-255; the\n"
	"            reader's echo and the warnings go to standard error. Texts that\n"
	"            are not UTF-8 are shown with each byte as the Latin-1 character\n"
	"            of that value.\n"
	"  --strict  exit with status 1 when there is any warning. Hints (a channel\n"
	"            the orchestra's text never names, which it may build as it\n"
	"            runs) do not count.\n"
	"  --compile also compile the orchestra as the module does when it is added\n"
	"            (through the stand-in host), and play its first second with\n"
	"            its jacks unplugged: Csound's messages go to standard error,\n"
	"            and what the module tells the host's log follows the warnings,\n"
	"            as \"FILE: error: ...\" when Csound does not compile the file\n"
	"            (status 1, with or without --strict) and as warnings when it\n"
	"            does, Csound's first init or performance error among them.\n"
	"\n"
	"The colour buffer starts fresh (255, 255, 255, 255), as in a new host, so the\n"
	"records are those the first module of a host would get.\n"
	"Exit status: 0; 1 with warnings under --strict, or an orchestra that does not\n"
	"compile under --compile; 2 for bad usage or an unreadable file; 3 when a\n"
	"performance step under --compile has not returned after 10 s.\n";

// A word as it is when it holds only printable characters and no blank, else quoted.
std::string shownWord(const std::string& word) {
	bool plain = !word.empty();
	for (unsigned char c : word)
		plain = plain && c > 0x20 && c < 0x7f && c != '"';
	return plain ? word : asQuoted(word);
}

// At most `limit` bytes of a text, for quoting part of a line in a message.
std::string excerpt(const std::string& text, size_t limit = 32) {
	if (text.size() <= limit)
		return asQuoted(text);
	return asQuoted(text.substr(0, limit)) + "...";
}

// The type words the panel turns into widgets, for a message: "form, label, ...".
std::string widgetTypeList() {
	std::string list;
	for (const OstrelControlKind& kind : OstrelParser::getControlKinds())
		list += (list.empty() ? "" : ", ") + std::string(kind.word);
	return list;
}

// A float for a message as an author would write it: the fewest decimals that
// read back as the same float (20000, 0.01), else nine significant digits.
std::string shortestText(float value) {
	std::ostringstream s;
	s.imbue(std::locale::classic());
	for (int decimals = 0; decimals <= 6 && std::fabs(value) < 1e9f; decimals++) {
		s.str("");
		s << std::fixed << std::setprecision(decimals) << (double) value;
		double d;
		if (OstrelParser::readDecimal(s.str(), d) && (float) d == value)
			return s.str();
	}
	s.str("");
	s << std::defaultfloat << std::setprecision(9) << (double) value;
	return s.str();
}

// "; did you mean rslider?" when a known type word is near `word`, else "".
std::string nearestSuggestion(const std::string& word) {
	std::string nearest = inspect::nearestControlWord(word);
	return nearest.empty() ? "" : "; did you mean " + nearest + "?";
}

bool isKnownIdentifier(const std::string& name) {
	for (const std::string& known : OstrelParser::getIdentifierNames()) {
		if (name == known)
			return true;
	}
	return false;
}

std::string lowerCase(std::string text) {
	for (char& c : text) {
		if (c >= 'A' && c <= 'Z')
			c = (char) (c - 'A' + 'a');
	}
	return text;
}

bool isNameCharacter(char c) {
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':';
}

bool readSource(const std::string& path, SourceFile& source, std::string& error) {
	// Checked before opening, by the module's own rules: opening a FIFO would
	// block until a writer comes.
	struct stat status;
	if (stat(path.c_str(), &status) != 0) {
		error = "cannot read " + path + ": " + std::strerror(errno);
		return false;
	}
	bool regular = false;
	source.refusal = ostrelSourceRefusal(path, &regular);
	if (!regular) {
		error = source.refusal;
		return false;
	}
	std::ifstream in(path, std::ios::in | std::ios::binary);
	if (!in.is_open()) {
		error = "cannot read " + path + ": " + std::strerror(errno);
		return false;
	}
	source.lines = OstrelParser::getSectionLines(in, &source.limitMessage);
	source.orchestraLine = (int) source.lines.size() + 1;
	std::string line;
	std::ostringstream orchestra;
	// A file the module refuses on its size is never read whole here either.
	while (status.st_size <= OSTREL_SOURCE_MAX_BYTES && std::getline(in, line))
		orchestra << line << "\n";
	if (in.bad()) {
		error = "cannot read " + path + ": " + std::strerror(errno);
		return false;
	}
	source.orchestra = orchestra.str();
	inspect::findRunOn(source);
	return true;
}

// The numbers of the lines the reader makes records of, in the reader's own order.
std::vector<int> recordLines(const SourceFile& source) {
	std::vector<int> numbers;
	for (const OstrelSectionLine& line : source.lines) {
		if (line.makesRecord)
			numbers.push_back(line.number);
	}
	return numbers;
}

// Lines that look like controls but make none: indented, or with no blank after the type word.
void checkIgnoredLine(const OstrelSectionLine& sectionLine, std::vector<Warning>& warnings) {
	if (sectionLine.makesRecord || sectionLine.isComment || sectionLine.endsSection)
		return;
	const int number = sectionLine.number;
	const std::string line = OstrelParser::withoutComment(sectionLine.text);
	std::string::size_type start = line.find_first_not_of(" \t");
	if (start == std::string::npos)
		return;
	std::string::size_type end = line.find_first_of(" \t(", start);
	std::string word = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
	if (!OstrelParser::isControlTypeWord(word))
		return;
	if (line[0] == ' ')
		warnings.push_back({number, "this line makes no control: it starts with a blank, so it has no type word"});
	else if (line.find(' ') == std::string::npos)
		warnings.push_back({number, "this line makes no control: no blank follows the type word " + asQuoted(word) +
		                                (line.find('\t') != std::string::npos ? " (a tab does not separate it)"
		                                                                      : " (a line needs one)")});
}

// Every "name(" outside quoted texts, after the type word: names the reader
// does not know, known ones it cannot see, and repeats it ignores.
void checkIdentifiers(int number, const std::string& line, std::vector<Warning>& warnings) {
	std::string::size_type typeEnd = line.find(' ');
	std::unordered_set<std::string> seen;
	bool inQuotes = false;
	for (std::string::size_type k = typeEnd; k < line.size(); k++) {
		if (line[k] == '"')
			inQuotes = !inQuotes;
		if (line[k] != '(' || inQuotes)
			continue;
		std::string::size_type j = k;
		while (j > typeEnd && isNameCharacter(line[j - 1]))
			j--;
		std::string name = line.substr(j, k - j);
		if (name.empty())
			continue;
		if (!isKnownIdentifier(name)) {
			std::string text = asQuoted(name + "(") + " is not an identifier the reader knows; it is ignored";
			for (const std::string& known : OstrelParser::getIdentifierNames()) {
				if (lowerCase(name) == known) {
					text += " (names are case-sensitive: " + asQuoted(known + "(") + ")";
					break;
				}
			}
			warnings.push_back({number, text});
		}
		else if (line[j - 1] != ' ') {
			warnings.push_back({number, asQuoted(line.substr(j - 1, k - j + 2)) +
			                                ": no blank precedes the identifier, so the reader does not see it"});
		}
		else {
			if (!seen.insert(name).second)
				warnings.push_back({number, "a second " + asQuoted(name + "(") +
				                                " on the line is ignored; only the first one counts"});
		}
	}
}

// "size(" reads its argument from the rest of the line, not cut at ")": say so
// when that takes the height from somewhere the author did not mean.
void checkSize(int number, const std::string& line, std::vector<Warning>& warnings) {
	if (!OstrelParser::hasIdentifier(line, "size"))
		return;
	std::string argument = line.substr(line.find(" size(") + 6);
	std::string::size_type comma = argument.find(',');
	std::string::size_type close = argument.find(')');
	int width, height;
	if (!OstrelParser::readInteger(argument.substr(0, comma), width))
		warnings.push_back({number, "size(...): the width " + excerpt(argument.substr(0, comma)) +
		                                " does not start with an integer, so it stays 0 (not set)"});
	if (comma == std::string::npos)
		return;
	std::string heightText = argument.substr(comma + 1);
	bool isInteger = OstrelParser::readInteger(heightText, height);
	if (close != std::string::npos && comma > close) {
		warnings.push_back({number, "size(...) holds one number, so its height is read after the next comma on the "
		                            "line, from " + excerpt(heightText) +
		                                (isInteger ? ", and becomes " + std::to_string(height)
		                                           : ", which is no integer, so the height stays 0")});
	}
	else if (!isInteger)
		warnings.push_back({number, "size(...): the height " + excerpt(heightText) +
		                                " does not start with an integer, so it stays 0"});
}

// The reader holds a parameter's default to its range: say so, with the
// default as written, where that moved it.
void checkDefault(int number, const std::string& line, const OstrelControl& control, std::vector<Warning>& warnings) {
	if (!control.isParameter)
		return;
	// Read again without the hold; the colour buffer this moves is read no more.
	const OstrelControl written = OstrelParser::getControlFromLine(line, false);
	const float asWritten = written.range[2];
	if (asWritten == control.range[2])
		return;
	warnings.push_back({number, "the default " + shortestText(asWritten) + " lies outside the range " +
	                                shortestText(control.range[0]) + " to " + shortestText(control.range[1]) +
	                                ", so the control starts and resets at " + shortestText(control.range[2]) +
	                                " instead; give range(min, max, default) a default inside the range"});
}

// "channels(" counts only on a jack and only as a whole number from 1 to 16:
// say where the reader ignored it or held it to that range.
void checkChannelCount(int number, const std::string& line, const OstrelControl& control, std::vector<Warning>& warnings) {
	if (!OstrelParser::hasIdentifier(line, "channels"))
		return;
	const OstrelControlKind* kind = OstrelParser::findControlKind(control.type);
	if (!kind || (kind->numbering != OstrelNumbering::CV_INPUT && kind->numbering != OstrelNumbering::CV_OUTPUT)) {
		warnings.push_back({number, "channels(...) is ignored here: only cvinput and cvoutput jacks carry channels"});
		return;
	}
	const std::string argument = OstrelParser::getParameter(line, " channels(");
	bool asWritten = false;
	const int count = OstrelParser::readChannelCount(argument, &asWritten);
	if (asWritten)
		return;
	warnings.push_back({number, "channels(" + OstrelParser::trim(argument, " \t") + ") is not a whole number from 1 to " +
	                                std::to_string(rack::engine::PORT_MAX_CHANNELS) + ", so the jack carries " +
	                                std::to_string(count) + (count == 1 ? " channel" : " channels")});
}

std::vector<Warning> findWarnings(const SourceFile& source, const std::vector<OstrelControl>& controls, const OstrelLayout& layout,
                                  const std::vector<int>& lines) {
	std::vector<Warning> warnings;
	// The lines of a section that runs on into the orchestra are orchestra lines, which checkRunOn says.
	auto inOrchestra = [&source](int line) { return source.runOnLine > 0 && line >= source.runOnLine; };
	inspect::checkRunOn(source, warnings);
	for (const OstrelSectionLine& line : source.lines) {
		if (inOrchestra(line.number))
			continue;
		checkIgnoredLine(line, warnings);
		inspect::checkUnknownTypeWord(line, warnings);
	}
	if (!source.limitMessage.empty())
		warnings.push_back({(int) source.lines.size(), source.limitMessage});
	const int panelWidth = inspect::panelWidthOf(controls);

	bool unplacedSaid = false;
	for (size_t r = 0; r < controls.size(); r++) {
		const OstrelControl& control = controls[r];
		int number = lines[r];
		if (inOrchestra(number))
			continue;
		// The reader ignores a comment at the end of the line, and so do the checks.
		const std::string line = OstrelParser::withoutComment(source.lines[(size_t) number - 1].text);

		if (!OstrelParser::findControlKind(control.type)) {
			warnings.push_back({number, "the type word " + asQuoted(control.type) +
			                                " makes a record, but the panel has no widget for it (widgets: " +
			                                widgetTypeList() + ")" + nearestSuggestion(control.type)});
		}
		checkIdentifiers(number, line, warnings);
		inspect::checkLineMistakes(number, line, control, panelWidth, warnings);
		checkSize(number, line, warnings);
		if (control.type == "button" && control.items.size() < 2) {
			warnings.push_back({number, "the button has " + std::to_string(control.items.size()) +
			                                " text(s); it shows text 0 when off and text 1 when on, so give it "
			                                "two: text(\"off\", \"on\")"});
		}
		if (control.type == "form" && !OstrelParser::hasIdentifier(line, "size")) {
			warnings.push_back({number, "the form has no size(...), so it sets no width and the panel keeps its "
			                            "default width of 120 px"});
		}
		if (layout.slots[r].numbering == OstrelNumbering::PARAMETER && layout.slots[r].id < 0 && !unplacedSaid) {
			unplacedSaid = true;
			warnings.push_back({number, "this is parameter control " + std::to_string(OSTREL_PARAMETER_COUNT + 1) +
			                                "; the module has only " + std::to_string(OSTREL_PARAMETER_COUNT) +
			                                " parameters, so this one and every later one has none"});
		}
		checkDefault(number, line, control, warnings);
		checkChannelCount(number, line, control, warnings);
	}
	inspect::checkChannels(controls, lines, warnings);
	inspect::checkOverlaps(controls, layout, lines, warnings);
	inspect::checkChannelDirections(source, controls, lines, warnings);
	inspect::checkOrchestraMentions(source, controls, lines, warnings);
	inspect::checkChannelRates(source, controls, lines, warnings);
	inspect::checkScore(source, warnings);
	std::stable_sort(warnings.begin(), warnings.end(),
	                 [](const Warning& a, const Warning& b) { return a.line < b.line; });
	return warnings;
}

std::string texts(const std::vector<std::string>& items) {
	if (items.empty())
		return "no texts";
	std::string out = "texts";
	for (const std::string& item : items)
		out += " " + asQuoted(item);
	return out;
}

// "parameter 2", "input 0" and the like: the record's id in its kind's list (its slot in the layout the module,
// run's --param J and --input K, and the plot share), as run's options and the plot name it.
std::string numberedAs(const OstrelLayout::Slot& slot) {
	const OstrelNumbering numbering = slot.numbering;
	const int id = slot.id;
	std::string parameter = "no", light = "no", jack;
	if (numbering == OstrelNumbering::PARAMETER)
		parameter = id >= 0 ? std::to_string(id) : "none (past the module's " + std::to_string(OSTREL_PARAMETER_COUNT) + ")";
	else if (numbering == OstrelNumbering::LIGHT)
		light = std::to_string(id);
	else if (numbering == OstrelNumbering::CV_INPUT || numbering == OstrelNumbering::CV_OUTPUT)
		jack = (numbering == OstrelNumbering::CV_INPUT ? "  input " : "  output ") + std::to_string(id);
	return "parameter " + parameter + "  light " + light + jack;
}

void printRecords(const std::string& path, const std::vector<OstrelControl>& controls, const OstrelLayout& layout,
                  const std::vector<int>& lines) {
	std::cout << "\n" << path << ": " << controls.size() << (controls.size() == 1 ? " control" : " controls") << "\n";
	for (size_t r = 0; r < controls.size(); r++) {
		const OstrelControl& c = controls[r];
		std::cout << "line " << lines[r] << ": " << shownWord(c.type) << "  bounds " << c.bounds[0] << " " << c.bounds[1]
		          << " " << c.bounds[2] << " " << c.bounds[3] << "  channel " << asQuoted(c.channel) << "  "
		          << texts(c.items) << "  " << numberedAs(layout.slots[r])
		          << (c.channels > 1 ? "  channels " + std::to_string(c.channels) : "") << "\n";
	}
}

// JSON strings must be UTF-8; a text that is not is given byte by byte as Latin-1.
json_t* jsonText(const std::string& text) {
	json_t* s = json_stringn(text.data(), text.size());
	if (s)
		return s;
	std::string utf8;
	for (unsigned char c : text) {
		if (c < 0x80)
			utf8 += (char) c;
		else {
			utf8 += (char) (0xc0 | (c >> 6));
			utf8 += (char) (0x80 | (c & 0x3f));
		}
	}
	return json_stringn(utf8.data(), utf8.size());
}

// The shortest decimal that reads back as the same float, so 0.01 prints as 0.01.
json_t* jsonReal(float value) {
	for (int precision = 1; precision <= 9; precision++) {
		std::ostringstream s;
		s.imbue(std::locale::classic());
		s << std::setprecision(precision) << (double) value;
		double d;
		if (OstrelParser::readDecimal(s.str(), d) && (float) d == value)
			return json_real(d);
	}
	return json_real(value);
}

json_t* jsonColour(const NVGcolor& colour) {
	json_t* a = json_array();
	for (int i = 0; i < 4; i++)
		json_array_append_new(a, json_integer(std::lround(colour.rgba[i] * 255.f)));
	return a;
}

json_t* jsonInts(const std::vector<int>& values) {
	json_t* a = json_array();
	for (int v : values)
		json_array_append_new(a, json_integer(v));
	return a;
}

json_t* jsonRecord(const OstrelControl& c) {
	// The type first, for the reader's eye; then every field in declaration order.
	json_t* o = json_object();
	json_object_set_new(o, "type", jsonText(c.type));
	json_object_set_new(o, "colour", jsonColour(c.colour));
	json_object_set_new(o, "trackerColour", jsonColour(c.trackerColour));
	json_object_set_new(o, "outlineColour", jsonColour(c.outlineColour));
	json_object_set_new(o, "fontColour", jsonColour(c.fontColour));
	json_object_set_new(o, "textColour", jsonColour(c.textColour));
	json_object_set_new(o, "colour0", jsonColour(c.colour0));
	json_object_set_new(o, "colour1", jsonColour(c.colour1));
	json_object_set_new(o, "bounds", jsonInts(c.bounds));
	json_t* range = json_array();
	for (float v : c.range)
		json_array_append_new(range, jsonReal(v));
	json_object_set_new(o, "range", range);
	json_object_set_new(o, "size", jsonInts(c.size));
	json_object_set_new(o, "corners", json_integer(c.corners));
	json_object_set_new(o, "value", jsonReal(c.value));
	json_object_set_new(o, "channel", jsonText(c.channel));
	json_object_set_new(o, "caption", jsonText(c.caption));
	json_t* items = json_array();
	for (const std::string& item : c.items)
		json_array_append_new(items, jsonText(item));
	json_object_set_new(o, "items", items);
	json_object_set_new(o, "isParameter", json_boolean(c.isParameter));
	json_object_set_new(o, "isLight", json_boolean(c.isLight));
	json_object_set_new(o, "file", jsonText(c.file));
	json_object_set_new(o, "channels", json_integer(c.channels));
	return o;
}

// One record per line, so that the array reads like the interface section it comes from.
void printJson(const std::vector<OstrelControl>& controls) {
	std::string out = "[";
	for (size_t r = 0; r < controls.size(); r++) {
		json_t* record = jsonRecord(controls[r]);
		char* text = json_dumps(record, JSON_PRESERVE_ORDER | JSON_REAL_PRECISION(9));
		out += (r ? ",\n  " : "\n  ") + std::string(text);
		std::free(text);
		json_decref(record);
	}
	out += controls.empty() ? "]\n" : "\n]\n";
	std::cout << out << std::flush;
}

// The module's compile of the file and what it said, after the warnings. False when the file does not compile.
bool reportCompile(const std::string& path, std::ostream& report, size_t* warningCount) {
	inspect::CompileResult result = inspect::compileAsTheModuleDoes(path);
	if (!result.loaded) {
		report << path << ": error: the module could not be made to compile the file: " << result.error << "\n";
		return false;
	}
	const char* kind = result.compiled ? ": warning: " : ": error: ";
	for (const std::string& message : result.messages)
		report << path << kind << message << "\n";
	if (!result.leftOutOpcode.empty())
		report << path << ": error: " << result.leftOutOpcode << "\n";
	if (result.compiled) {
		*warningCount = result.messages.size();
		report << path << ": Csound compiles the orchestra\n";
	}
	else if (result.messages.empty() && result.leftOutOpcode.empty())
		report << path << ": error: Csound could not compile the orchestra; its messages are on standard error\n";
	return result.compiled;
}

} // namespace

// The reader's records of the file. The reader echoes every line on standard
// output; with --json that belongs to the JSON alone, and the echo goes to
// standard error.
static std::vector<OstrelControl> readControls(const std::string& path, bool json) {
	std::streambuf* standardOutput = std::cout.rdbuf();
	if (json)
		std::cout.rdbuf(std::cerr.rdbuf());
	std::vector<OstrelControl> controls = OstrelParser::getOstrelControlVector(path);
	std::cout.flush();
	std::cout.rdbuf(standardOutput);
	return controls;
}

int inspectCommand(const std::vector<std::string>& args) {
	bool json = false;
	bool strict = false;
	bool compile = false;
	std::vector<std::string> files;
	bool optionsEnded = false;
	for (const std::string& arg : args) {
		if (!optionsEnded && (arg == "--help" || arg == "-h")) {
			std::cout << usageText;
			return 0;
		}
		else if (!optionsEnded && arg == "--json")
			json = true;
		else if (!optionsEnded && arg == "--strict")
			strict = true;
		else if (!optionsEnded && arg == "--compile")
			compile = true;
		else if (!optionsEnded && arg == "--")
			optionsEnded = true;
		else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
			std::cerr << "ostrelrack inspect: unknown option " << arg << "\n" << usageText;
			return 2;
		}
		else
			files.push_back(arg);
	}
	if (files.size() != 1) {
		std::cerr << "ostrelrack inspect: give exactly one file\n" << usageText;
		return 2;
	}
	const std::string& path = files[0];

	SourceFile source;
	std::string error;
	if (!readSource(path, source, error)) {
		std::cerr << "ostrelrack inspect: " << error << "\n";
		return 2;
	}

	std::vector<OstrelControl> controls = readControls(path, json);

	std::vector<int> lines = recordLines(source);
	if (lines.size() != controls.size()) {
		std::cerr << "ostrelrack inspect: " << path << " changed while it was read\n";
		return 2;
	}
	const OstrelLayout layout = OstrelLayout::of(controls);
	std::vector<Warning> warnings = findWarnings(source, controls, layout, lines);
	// A file the module refuses before Csound sees it (its message names the line).
	if (!source.refusal.empty())
		warnings.insert(warnings.begin(), Warning{0, source.refusal});

	std::ostream& report = json ? std::cerr : std::cout;
	if (json)
		printJson(controls);
	else {
		printRecords(path, controls, layout, lines);
		report << "\n";
	}
	size_t hints = 0;
	for (const Warning& w : warnings) {
		report << path << (w.line > 0 ? ":" + std::to_string(w.line) : std::string()) << (w.hint ? ": hint: " : ": warning: ")
		       << w.text << "\n";
		hints += w.hint;
	}
	report.flush();
	size_t moduleWarnings = 0;
	bool compileFailed = false;
	if (compile)
		compileFailed = !reportCompile(path, report, &moduleWarnings);
	const size_t total = warnings.size() - hints + moduleWarnings;
	if (!json) {
		report << (total == 0 ? std::string("no warnings") : std::to_string(total) + (total == 1 ? " warning" : " warnings"));
		if (hints > 0)
			report << ", " << hints << (hints == 1 ? " hint" : " hints");
		report << "\n";
	}
	report.flush();
	return compileFailed || (strict && total > 0) ? 1 : 0;
}
