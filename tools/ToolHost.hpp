// What the tools share: finding the built plug-in, laying out plug-in folders
// for a lone .csd, and loading an instrument through the stand-in host.
#pragma once
#include <rack.hpp>
#include "module/OstrelModuleState.hpp"
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tools {

/** The stand-in host's plug-in folder built next to this program ($OSTREL_PLUGIN_DIR overrides it). */
std::string builtPluginDir();

/** name with every character a slug may not hold replaced by '_' ("instrument" if nothing is left). */
std::string slugFromName(const std::string& name);

/** Reads text, all of it, as a finite decimal number (a point for the decimal mark whatever the locale). */
bool parseNumber(const std::string& text, double* value);
/** Reads text as a whole number from 0 to 1,000,000. */
bool parseIndex(const std::string& text, int* value);

/** Copies each (from, to) pair's file, making to's folders, in order; before each file asks carryOn (when
given) whether to go on. Returns false with *error set when a copy fails ("cannot copy FROM to
TO: why") or carryOn says to stop ("stopped ..."), leaving what is copied so far. */
bool copyFiles(const std::vector<std::pair<std::string, std::string>>& copies, const std::function<bool()>& carryOn,
               std::string* error);

/** Lays out an installable plug-in folder dest: the built plugin.so and res/, a
manifest whose plug-in and module slugs are both name, and csdPath copied as
name + ".csd". The files are copied one by one, asking carryOn (when given)
between them whether to go on. Returns false with *error set on failure, or
when carryOn said to stop. */
bool layOutPluginFolder(const std::string& csdPath, const std::string& name, const std::string& dest, std::string* error,
                        const std::function<bool()>& carryOn = nullptr);

/** A loaded instrument: its plug-in and model, and the temporary folder made for a lone .csd. */
struct Instrument {
	rack::plugin::Plugin* plugin = nullptr;
	rack::plugin::Model* model = nullptr;
	std::string folder;
	std::string tempRoot;
	/** What the user gave, the .csd or the plug-in folder: messages name it, never the temporary folder. */
	std::string source;
	/** The module's own state, through the plug-in's exported query; NULL if the plug-in has none. */
	OstrelModuleStateFunction moduleState = nullptr;
};

/** The .csd the instrument plays: target itself when it is a file, else the plug-in folder's <slug>.csd. */
std::string instrumentCsd(const std::string& target, const Instrument& instrument);

/** Whether paths a and b name one file: the same file (device and inode) where both exist, else the same place once
made absolute with every existing symbolic link resolved. "./x.csd", a link to x.csd and a hard link all match x.csd. */
bool samePath(const std::string& a, const std::string& b);

/** An output a command is asked to write: the option that names it and its path ("" when not asked for). */
struct OutputPath {
	std::string option;
	std::string path;
};

/** "" when no output path is the instrument's csd or another output's path; else the message that refuses them. */
std::string refuseOutputPaths(const std::string& csd, const std::vector<OutputPath>& outputs);

/** openInstrument, then refuseOutputPaths against the instrument's .csd, for a command that writes `outputs`.
Returns 0 with the instrument open; else, with the message on standard error after "ostrelrack COMMAND: " and the
instrument closed, 1 when it cannot be loaded and 2 when an output path is refused. APP must exist. */
int openInstrumentWriting(const std::string& command, const std::string& target, const std::vector<OutputPath>& outputs,
                          Instrument* instrument);

/** Loads a plug-in folder, or a .csd through a temporary folder named after
the file, with the file's own folder on Csound's search folders (INCDIR, SSDIR,
SFDIR, SADIR, MFDIR, after what the environment names) until closeInstrument,
so that its includes and sound files are found beside it as in place. APP must
exist. Returns false with *error set on failure. */
bool openInstrument(const std::string& pluginDirOrCsd, Instrument* instrument, std::string* error);
/** Unloads the plug-in, removes the temporary folder and puts Csound's search folders back. */
void closeInstrument(Instrument* instrument);

/** Writes out every message of Csound's that the loaded plug-in has queued; nothing while no instrument is open. On
the thread that steps the engine, between steps: a tool's run has no deadline, so what an orchestra prints waits for
no writer thread. */
void flushQueuedMessages();

/** Whether what a panel notes of its own making (knob captions between rows of plus signs, a form's width, an
image's file text) reaches standard output, as it does in a host. openInstrument turns it off: a tool's standard
output is its own, and --verbose turns it on again. */
void showPanelNotes(const Instrument& instrument, bool shown);

/** Lets the module's first compile run on the constructing thread for as long as Csound takes: a tool bounds it
itself (StallGuard), with a limit of its own, and so never mistakes a slow compile for a failed one. Returns the
deadline a module added to a patch has (infinity when the plug-in does not say). */
double compileWithoutDeadline(const Instrument& instrument);

/** Where a command's own text goes, apart from what Csound and the module print. With dataOnStdout, standard
output is kept for the command's data alone (dataFd()) and everything else printed to it goes to standard error;
with quiet, everything else printed to either goes nowhere, and std::cerr (the command's summary and messages)
still reaches the terminal. Restores both streams when destroyed. */
class ToolStreams {
public:
	ToolStreams(bool quiet, bool dataOnStdout);
	~ToolStreams();
	ToolStreams(const ToolStreams&) = delete;
	ToolStreams& operator=(const ToolStreams&) = delete;
	/** The descriptor of the standard output the command was started with, -1 without dataOnStdout. */
	int dataFd() const { return data; }
	/** The descriptor the command's messages go to. */
	int messageFd() const { return messages >= 0 ? messages : 2; }

private:
	int data = -1, messages = -1, savedOut = -1, savedErr = -1;
	std::streambuf* cerrBuffer = nullptr;
	std::unique_ptr<std::streambuf> messageBuffer;
};

/** How a stall guard words a step that does not return: the option that sets its limit ("" for none the command
takes), and what becomes of the command's work. */
struct StallWording {
	std::string stepOption = "--step-limit";
	std::string abandoned = "The run is abandoned; its outputs are incomplete";
};

/** Bounds the two things a tool waits for inside Csound: the first compile, and each performance step. A thread
watches a clock that the guarded code advances; when one compile or step runs past its limit, the guard writes a
message, removes the instrument's temporary folder and ends the process with status 3, leaving the stuck thread
behind (Csound cannot be interrupted safely). */
class StallGuard {
public:
	static const int STATUS = 3;
	StallGuard(std::string command, int messageFd, std::string tempRoot, double compileLimit, double stepLimit,
	           StallWording wording = StallWording());
	~StallGuard();
	StallGuard(const StallGuard&) = delete;
	StallGuard& operator=(const StallGuard&) = delete;
	void compileBegins() { phase.store(COMPILE); clock.fetch_add(1, std::memory_order_release); }
	void compileEnds() { clock.fetch_add(1, std::memory_order_release); phase.store(STEPS); }
	/** Around each stretch of stepping; `sample` is the first sample it plays. Cheap enough for every sample. */
	void stepBegins(int64_t sample) {
		at.store(sample, std::memory_order_relaxed);
		clock.fetch_add(1, std::memory_order_release);
	}
	void stepEnds() { clock.fetch_add(1, std::memory_order_release); }
	/** Inside a stretch begun by stepBegins(): the step of `sample` begins, the one before it having ended. Two
	plain stores, for every frame of a block; the clock has no other writer while steps run. */
	void stepMoves(int64_t sample) {
		at.store(sample, std::memory_order_relaxed);
		clock.store(clock.load(std::memory_order_relaxed) + 2, std::memory_order_release);
	}

private:
	enum Phase { COMPILE, STEPS };
	std::string command, tempRoot;
	StallWording wording;
	int messageFd;
	double compileLimit, stepLimit;
	std::atomic<int> phase{COMPILE};
	std::atomic<uint64_t> clock{0};
	std::atomic<int64_t> at{0};
	std::atomic<bool> stopping{false};
	std::thread watcher;
	void watch();
	[[noreturn]] void giveUp(Phase stuck, double seconds);
};

/** The limits a tool puts on a compile and a step, by default, in seconds. */
const double DEFAULT_COMPILE_LIMIT = 60;
const double DEFAULT_STEP_LIMIT = 10;

/** Reads a limit in seconds for option (above 0, at most a day); false with *error set otherwise. */
bool parseLimit(const std::string& option, const std::string& text, double* limit, std::string* error);

} // namespace tools
