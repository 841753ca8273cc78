#include "LeftOutOpcodes.hpp"
#include "SourceFile.hpp"
#include "../platform/Files.hpp"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <unordered_map>

namespace {

// A left-out library and its opcodes, blank-separated.
struct LibraryOpcodes {
	OstrelLeftOutLibrary library;
	const char* opcodes;
};

// Csound's own tree: the libraries that need a program, a device or a library
// from outside, or load code from disk.
const LibraryOpcodes OWN_TREE[] = {
	{{"control", "needs Tcl/Tk's wish program"}, "control setctrl button checkbox flashtxt"},
	{{"joystick", "needs a joystick device"}, "joystick"},
	{{"ladspa", "loads LADSPA and DSSI plug-ins from disk"}, "dssiinit dssiactivate dssiaudio dssictls dssilist dssisynth dssinote dssievent"},
	{{"OSC", "needs liblo"}, "OSCsend_lo OSCinit OSCinitM OSClisten OSCcount"},
};

// Csound's separate collection of plug-ins, each built on a library of its own.
const LibraryOpcodes PLUGINS_COLLECTION[] = {
	{{"fluid", "needs FluidSynth"},
	 "fluidEngine fluidLoad fluidProgramSelect fluidNote fluidCCi fluidCCk fluidControl fluidOut fluidAllOut fluidSetInterpMethod fluidInfo"},
	{{"STK", "needs the Synthesis ToolKit"},
	 "STKBandedWG STKBeeThree STKBlowBotl STKBlowHole STKBowed STKBrass STKClarinet STKDrummer STKFlute STKFMVoices STKHevyMetl "
	 "STKMandolin STKModalBar STKMoog STKPercFlut STKPlucked STKResonate STKRhodey STKSaxofony STKShakers STKSimple STKSitar "
	 "STKStifKarp STKTubeBell STKVoicForm STKWhistle STKWurley"},
	{{"faust", "needs the Faust compiler's library"}, "faustaudio faustcompile faustctl faustdsp faustgen faustplay"},
	{{"python", "needs Python"},
	 "pyinit pyrun pyruni pylrun pylruni pyrunt pylrunt pyexec pyexeci pylexec pylexeci pyexect pylexect "
	 "pyeval pyevali pyleval pylevali pyevalt pylevalt pyassign pyassigni pylassign pylassigni pyassignt pylassignt "
	 "pycall pycall1 pycall2 pycall3 pycall4 pycall5 pycall6 pycall7 pycall8 "
	 "pycalli pycall1i pycall2i pycall3i pycall4i pycall5i pycall6i pycall7i pycall8i "
	 "pycallt pycall1t pycall2t pycall3t pycall4t pycall5t pycall6t pycall7t pycall8t pycalln pycallni "
	 "pylcall pylcall1 pylcall2 pylcall3 pylcall4 pylcall5 pylcall6 pylcall7 pylcall8 "
	 "pylcalli pylcall1i pylcall2i pylcall3i pylcall4i pylcall5i pylcall6i pylcall7i pylcall8i "
	 "pylcallt pylcall1t pylcall2t pylcall3t pylcall4t pylcall5t pylcall6t pylcall7t pylcall8t pylcalln pylcallni"},
	{{"image", "needs libpng"}, "imageload imagecreate imagesize imagegetpixel imagesetpixel imagesave imagefree"},
	{{"websocket", "needs libwebsockets"}, "websocket"},
	{{"HDF5", "needs the HDF5 library"}, "hdf5read hdf5write"},
	{{"Jack", "needs the JACK audio server"},
	 "JackoInit JackoInfo JackoFreewheel JackoOn JackoAudioInConnect JackoAudioOutConnect JackoMidiInConnect JackoMidiOutConnect "
	 "JackoAudioIn JackoAudioOut JackoMidiOut JackoNoteOut JackoTransport"},
	{{"Ableton Link", "needs the Ableton Link library"},
	 "link_create link_enable link_is_enabled link_tempo_set link_tempo_get link_beat_get link_metro link_beat_request "
	 "link_beat_force link_peers"},
	{{"chua", "needs Boost"}, "chuap"},
	{{"wiimote", "needs the wiiuse library and a Wii Remote"}, "wiiconnect wiidata wiirange wiisend"},
	{{"p5glove", "needs a P5 glove and its library"}, "p5gconnect p5gdata"},
	{{"vst4cs", "loads VST plug-ins from disk"},
	 "vstinit vstaudio vstaudiog vstmidiout vstparamset vstparamget vstnote vstinfo vstbankload vstprogset vstedit vsttempo"},
};

template <size_t N>
void addOpcodes(const LibraryOpcodes (&libraries)[N], std::vector<OstrelLeftOutOpcode>* opcodes) {
	for (const LibraryOpcodes& entry : libraries) {
		std::istringstream names(entry.opcodes);
		std::string name;
		while (names >> name)
			opcodes->push_back(OstrelLeftOutOpcode{name, &entry.library});
	}
}

const std::unordered_map<std::string, const OstrelLeftOutOpcode*>& opcodesByName() {
	static const std::unordered_map<std::string, const OstrelLeftOutOpcode*> byName = [] {
		std::unordered_map<std::string, const OstrelLeftOutOpcode*> names;
		for (const OstrelLeftOutOpcode& opcode : ostrelLeftOutOpcodes())
			names.emplace(opcode.name, &opcode);
		return names;
	}();
	return byName;
}

bool isWordStart(char c) { return std::isalpha((unsigned char) c) || c == '_'; }
bool isWordChar(char c) { return std::isalnum((unsigned char) c) || c == '_'; }

// Reads an orchestra's words, passing over comments and strings, and counting lines.
class WordReader {
public:
	WordReader(const std::string& text, size_t begin, size_t end) : text(text), at(begin), end(end) {
		line = 1 + (int) std::count(text.begin(), text.begin() + (long) begin, '\n');
	}

	/** The next word at [*first, *last), on line *wordLine; *startsLine when nothing but blanks comes before it
	on its line. False at the end. */
	bool next(size_t* first, size_t* last, int* wordLine, bool* startsLine) {
		while (at < end) {
			const char c = text[at];
			if (c == '\n') {
				line++;
				lineStarted = false;
				at++;
			}
			else if (c == ';' || opens("//")) {
				at = std::min(end, text.find('\n', at));
			}
			else if (opens("/*")) {
				passOver(at + 2, "*/");
			}
			else if (opens("{{")) {
				passOver(at + 2, "}}");
			}
			else if (c == '"') {
				passOverString();
			}
			else if (isWordStart(c)) {
				*first = at;
				while (at < end && isWordChar(text[at]))
					at++;
				*last = at;
				*wordLine = line;
				*startsLine = !lineStarted;
				lineStarted = true;
				return true;
			}
			else {
				// A number's letters ("0dbfs", "1e3") and a macro's name after "$" are no words of their own.
				if (c == '$' || std::isdigit((unsigned char) c) || c == '.') {
					at++;
					while (at < end && (isWordChar(text[at]) || text[at] == '.'))
						at++;
				}
				else {
					at++;
				}
				if (!std::isspace((unsigned char) c))
					lineStarted = true;
			}
		}
		return false;
	}

	/** Where the first character from `from` on that is no blank stands (a line end is none). */
	size_t afterBlanks(size_t from) const {
		while (from < end && (text[from] == ' ' || text[from] == '\t'))
			from++;
		return from;
	}

	/** The character at i; 0 past the text read. */
	char charAt(size_t i) const { return i < end ? text[i] : 0; }

	/** Passes over the rest of the current line. */
	void skipLine() { at = std::min(end, text.find('\n', at)); }

private:
	bool opens(const char* pair) const { return at + 1 < end && text[at] == pair[0] && text[at + 1] == pair[1]; }

	// Up to and past `closing`, or to the end.
	void passOver(size_t from, const char* closing) {
		size_t close = text.find(closing, from);
		close = close == std::string::npos || close + 2 > end ? end : close + 2;
		line += (int) std::count(text.begin() + (long) at, text.begin() + (long) close, '\n');
		lineStarted = true;
		at = close;
	}

	// A string ends at its unescaped closing quote, or at its line's end.
	void passOverString() {
		at++;
		while (at < end && text[at] != '"' && text[at] != '\n')
			at += text[at] == '\\' && at + 1 < end && text[at + 1] != '\n' ? 2 : 1;
		if (at < end && text[at] == '"')
			at++;
		lineStarted = true;
	}

	const std::string& text;
	size_t at, end;
	int line = 1;
	bool lineStarted = false;
};

// The span of text that is orchestra: the <CsInstruments> element of a .csd, else the whole text.
void orchestraSpan(const std::string& text, size_t* begin, size_t* end) {
	static const char opening[] = "<CsInstruments>";
	const size_t open = text.find(opening);
	*begin = open == std::string::npos ? 0 : open + sizeof(opening) - 1;
	const size_t close = open == std::string::npos ? std::string::npos : text.find("</CsInstruments>", *begin);
	*end = close == std::string::npos ? text.size() : close;
}

} // namespace

const std::vector<OstrelLeftOutOpcode>& ostrelLeftOutOpcodes() {
	static const std::vector<OstrelLeftOutOpcode> opcodes = [] {
		std::vector<OstrelLeftOutOpcode> all;
		addOpcodes(OWN_TREE, &all);
		addOpcodes(PLUGINS_COLLECTION, &all);
		return all;
	}();
	return opcodes;
}

OstrelLeftOutUse ostrelFindLeftOutOpcode(const std::string& text) {
	const std::unordered_map<std::string, const OstrelLeftOutOpcode*>& byName = opcodesByName();
	size_t begin, end;
	orchestraSpan(text, &begin, &end);
	WordReader reader(text, begin, end);
	std::vector<OstrelLeftOutUse> uses;
	// Names the text gives its own opcodes, macros and labels: a use of one is no use of the left-out opcode.
	std::set<std::string> ownNames;
	size_t first, last;
	int line;
	bool startsLine;
	while (reader.next(&first, &last, &line, &startsLine)) {
		const std::string word = text.substr(first, last - first);
		const bool defines = first > begin && text[first - 1] == '#' && (word == "define" || word == "undef");
		if ((startsLine && word == "opcode") || defines) {
			size_t nameFirst, nameLast;
			int nameLine;
			bool nameStartsLine;
			if (reader.next(&nameFirst, &nameLast, &nameLine, &nameStartsLine) && nameLine == line)
				ownNames.insert(text.substr(nameFirst, nameLast - nameFirst));
			if (!defines)
				reader.skipLine();
			continue;
		}
		// An instrument's header names instruments, not opcodes.
		if (startsLine && word == "instr") {
			reader.skipLine();
			continue;
		}
		auto found = byName.find(word);
		if (found == byName.end())
			continue;
		const size_t after = reader.afterBlanks(last);
		if (startsLine && reader.charAt(after) == ':') {
			ownNames.insert(word);
			continue;
		}
		if (reader.charAt(after) == '=' && reader.charAt(after + 1) != '=')
			continue;
		OstrelLeftOutUse use;
		use.opcode = found->second;
		use.line = line;
		uses.push_back(use);
	}
	for (const OstrelLeftOutUse& use : uses) {
		if (!ownNames.count(use.opcode->name))
			return use;
	}
	return OstrelLeftOutUse();
}

std::string ostrelLeftOutOpcodeNote(const std::string& text) {
	const OstrelLeftOutUse use = ostrelFindLeftOutOpcode(text);
	if (!use.opcode)
		return "";
	return "line " + std::to_string(use.line) + ": \"" + use.opcode->name + "\" is not in this build of Csound (" + use.opcode->library->name + ": " +
	       use.opcode->library->why + ")";
}

std::string ostrelLeftOutOpcodeNoteOfFile(const std::string& path) {
	const OstrelSourceText text = ostrelReadSource(path);
	return text ? ostrelLeftOutOpcodeNote(*text) : "";
}
