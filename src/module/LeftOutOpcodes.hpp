// The opcodes of Csound's libraries that this build leaves out, and how an
// orchestra that fails to compile is found to use one. Csound itself says no
// more than "syntax error" for a name it does not know.
#pragma once
#include <string>
#include <vector>

/** A library of opcodes the plug-in's Csound does not carry, and why. */
struct OstrelLeftOutLibrary {
	/** The library as Csound's users know it: "fluid", "STK", "OSC". */
	const char* name;
	/** Why it is left out, as "needs FluidSynth" or "loads VST plug-ins from disk". */
	const char* why;
};

/** One opcode of a left-out library. */
struct OstrelLeftOutOpcode {
	std::string name;
	const OstrelLeftOutLibrary* library;
};

/** Every left-out opcode, grouped by library. Any thread. */
const std::vector<OstrelLeftOutOpcode>& ostrelLeftOutOpcodes();

/** Where an orchestra uses a left-out opcode. */
struct OstrelLeftOutUse {
	const OstrelLeftOutOpcode* opcode = NULL;
	/** The line of the text it is on, from 1. */
	int line = 0;
};

/** The first left-out opcode `text` uses as an opcode: a whole word of the orchestra (the <CsInstruments> section
of a .csd, else the whole text) outside ;, // and block comments and strings, that is no name of an instrument
and none the text gives a label, a macro or an opcode of its own, and no variable being assigned. Its opcode is NULL
when there is none. For after a compile failed, never on the audio path: it allocates. Any thread. */
OstrelLeftOutUse ostrelFindLeftOutOpcode(const std::string& text);

/** What the status line says of the first left-out opcode `text` uses, as
`line 12: "fluidEngine" is not in this build of Csound (fluid: needs FluidSynth)`; "" when it uses none. */
std::string ostrelLeftOutOpcodeNote(const std::string& text);

/** ostrelLeftOutOpcodeNote() of the file at `path`; "" when it cannot be read or is past OSTREL_SOURCE_MAX_BYTES
(never read then). Not on the audio path. */
std::string ostrelLeftOutOpcodeNoteOfFile(const std::string& path);
