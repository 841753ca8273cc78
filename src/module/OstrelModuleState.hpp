// The module's state as the command-line tools see it. The tools load plugin.so
// as the host does and reach the module only through the host API and this one
// exported query, so both sides read the struct from this declaration.
#pragma once
#include "../platform/Export.hpp"

#include <cstdint>

namespace rack {
namespace engine {
struct Module;
}
} // namespace rack


/** What a tool that reaches the module only through the host API can ask of it. A plain value; the query fills it. */
struct OstrelModuleState {
	/** Samples per Csound block, read back after a successful compile; 0 before. */
	int ksmps;
	/** 0 while Csound runs: the compile result, then the latest performance step's. */
	int csoundResult;
	/** Performance steps run so far. */
	int64_t blocksPerformed;
	/** Csound's 0dBFS level. */
	float zeroDBFS;
	/** Init errors Csound reported for the instance that plays (a note whose init pass failed does not play). */
	int initErrors;
	/** Performance errors Csound reported for the instance that plays (each aborts its note). */
	int perfErrors;
};

/** The name under which the plug-in exports its state query, for dlsym. */
#define OSTREL_MODULE_STATE_SYMBOL "ostrelrackModuleState"

/** The type of the exported query: fills *state and returns 1 when module is an OstrelRackModule, else 0. */
typedef int (*OstrelModuleStateFunction)(rack::engine::Module* module, OstrelModuleState* state);

/** Exported for the command-line tools, which load plugin.so as the host does:
fills *state and returns 1 when module is an OstrelRackModule, else 0. Call it on the thread that owns the module
while the engine is not stepping it. */
OSTREL_EXPORT int ostrelrackModuleState(rack::engine::Module* module, OstrelModuleState* state);

/** The name under which the plug-in exports the setting of the compile deadline, for dlsym. */
#define OSTREL_SET_COMPILE_DEADLINE_SYMBOL "ostrelrackSetCompileDeadline"

/** The type of the exported setting. */
typedef double (*OstrelSetCompileDeadlineFunction)(double seconds);

/** Exported for the command-line tools: how long adding a module waits for its compile, in seconds, from the next
module on (infinity compiles on the constructing thread and waits as long as Csound takes). Call it between
constructions. Returns the deadline it replaces. */
OSTREL_EXPORT double ostrelrackSetCompileDeadline(double seconds);

/** The name under which the plug-in exports the writing out of Csound's queued messages, for dlsym. */
#define OSTREL_FLUSH_MESSAGES_SYMBOL "ostrelrackFlushMessages"

/** The type of the exported flush. */
typedef void (*OstrelFlushMessagesFunction)();

/** Exported for the command-line tools: writes out every message of Csound's that the plug-in queued so far, before
a tool moves its standard streams. Not on the engine thread. */
OSTREL_EXPORT void ostrelrackFlushMessages();

/** The name under which the plug-in exports the switch to an offline run's messages, for dlsym. */
#define OSTREL_MESSAGES_OFFLINE_SYMBOL "ostrelrackMessagesOffline"

/** The type of the exported switch. */
typedef void (*OstrelMessagesOfflineFunction)();

/** Exported for the command-line tools, whose engine steps with no deadline: from now on none of Csound's messages is
dropped; one that finds the plug-in's queue full is written at once, on the thread that steps the engine. */
OSTREL_EXPORT void ostrelrackMessagesOffline();

/** The name under which the plug-in exports the switch to the panel's notes, for dlsym. */
#define OSTREL_SHOW_PANEL_NOTES_SYMBOL "ostrelrackShowPanelNotes"

/** The type of the exported switch. */
typedef void (*OstrelShowPanelNotesFunction)(int shown);

/** Exported for the command-line tools, whose standard output is their own: with shown 0, what panels made from now
on note of their making (knob captions between rows of plus signs, a form's width, an image's file text) goes to the
log alone; with 1, to standard output as well, as in a host. On the interface thread. */
OSTREL_EXPORT void ostrelrackShowPanelNotes(int shown);
