// The module: one running Csound instance, the control list of its .csd file,
// and the exchange between the host's parameters, ports and lights and
// Csound's channels. Its code is in several files, each for one job and the
// threads it runs on:
//   OstrelRackModule.cpp  construction, parameters, reload, status line (constructing and interface threads)
//   AudioPath.cpp         process() and everything it calls (the engine thread only), with its block
//                         conversions in OutputVoltages.hpp and PolyBlocks.hpp
//   Instance.cpp          one compiled instance and its channel links (compile threads)
//   SharedState.cpp       the state shared with the compile and service threads, with StatusLine.cpp
//                         (its wording), Compiles.cpp (the first and the rate compiles) and
//                         ServiceThread.cpp (the threads of this copy of the plug-in)
//   Messages.cpp          Csound's message sinks and the module's own lines (any thread)
//   StepGuard.cpp         Csound's exit jumps routed out of a step (engine and compile threads)
//   SourceFile.cpp        the .csd's refusals, its text read once, and its stamp (any thread)
//   Layout.cpp            each record's parameter, jack or light id, and the lists of each (any thread)
//   Parameters.cpp        the parameter count and bounds (any thread)
//   PatchCopy.cpp         the orchestra the patch carries, and the trust it waits for (interface thread)
#pragma once
#include "../plugin.hpp"
#include "../OstrelParser.hpp"
#include "../OstrelRackCompat.hpp"
#include "Instance.hpp"
#include "Layout.hpp"
#include "OstrelModuleState.hpp"
#include "OutputVoltages.hpp"
#include "Parameters.hpp"
#include "SharedState.hpp"

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

/** The text the host's tooltip shows for value v of a parameter of a record of type kind with text entries
texts: a combobox's chosen entry, a button's or checkbox's two texts (or "off" and "on"). False for other
kinds, which show the number. */
bool ostrelValueText(const std::string& kind, const std::vector<std::string>& texts, float v, std::string* text);

/** A parameter's description for the host's tooltip (ostrelValueText, else the number), on the host's quantity
Base: the plain one for knobs, the switch quantity (whose value texts Rack 2's parameter menu offers as choices)
for buttons, checkboxes and comboboxes. */
template <class Base>
struct OstrelQuantity : Base {
	/** The record's type word, and its text entries. */
	std::string kind;
	std::vector<std::string> texts;
	std::string getDisplayValueString() override {
		std::string text;
		return ostrelValueText(kind, texts, this->getValue(), &text) ? text : rack::engine::ParamQuantity::getDisplayValueString();
	}
};
typedef OstrelQuantity<rack::engine::ParamQuantity> OstrelParamQuantity;
typedef OstrelQuantity<ostrel::SwitchQuantity> OstrelSwitchQuantity;

struct OstrelRackModule : rack::engine::Module {
	/** Position inside the current block of the sample being exchanged. Engine thread. Beside what every sample
	reads of the running instance, which comes first in it. */
	int ksmpsIndex = 0;
	/** The instance that plays: its Csound (owned; NULL while no compile arrived, or after a jump ended the
	performance), its buffers and links. Engine thread once the module is set up; swapped whole with an
	instance a reload or a new rate compiled, at a block boundary. */
	OstrelInstance running;
	/** Performance steps run so far. Engine thread. */
	int64_t blocksPerformed = 0;
	/** The running instance's init and performance errors that the status line knows of. Engine thread. */
	int initErrorsSeen = 0;
	/** Set when an instance took over with the block being filled already in its Csound's buffers, so that the
	next block leaves its polyphonic inputs' rows alone. Engine thread. */
	bool inputBlockCarried = false;
	/** One record per line of the interface section, in file order, and their layout, made as the file was read:
	the parameter, jack and light of each; replaced together by a reload. Interface thread. */
	std::vector<OstrelControl> controls;
	OstrelLayout layout;

	/** How long the constructor waits for its compile, in seconds: OSTREL_COMPILE_DEADLINE_SECONDS unless a
	program sets another limit. Infinity compiles on the constructing thread itself and waits as long as
	Csound takes, for programs that must not cut a compile short (rendering a file that loads large
	tables) or that watch what the constructing thread allocates; such a program's modules also destroy their
	Csound on the thread that deletes them, where the others hand it to a thread of its own. Set it between
	constructions. */
	static double compileDeadlineSeconds;

	/** Parameters configured from the file, the first ones of params. Interface thread. */
	int configuredParameters = 0;
	/** When watchFile() last looked at the file, and the modification time (ns) and size it saw then. Interface thread. */
	std::chrono::steady_clock::time_point lastFileLook;
	int64_t fileStamp[2] = {-1, -1};
	/** The control list, its layout and the text of the reload being compiled, and when its compile started.
	Interface thread. */
	std::vector<OstrelControl> reloadControls;
	OstrelLayout reloadLayout;
	OstrelSourceText reloadText;
	std::chrono::steady_clock::time_point reloadStarted;

	/** The file the reload being compiled reads (or the one its copy came from), and whether its text is a copy
held in memory rather than the file's. Interface thread. */
	std::string reloadPath;
	bool reloadIsCopy = false;

	/** Whether the version that plays is the copy a patch carried rather than its file, and why the file does not
	play (the status line's notice). Interface thread. */
	bool playsCopy = false;
	std::string copyNotice;
	/** Whether the module watches its file for changes: not while it plays a copy made on another machine. */
	bool watchesFile = true;
	/** A copy a patch carried that has not run on this machine: nothing of it runs until the user trusts it.
	Saved in the patch as it came; NULL for none. Interface thread. */
	OstrelSourceText copyAwaitingTrust;
	/** The file and machine a patch named whose text plays already, and that text: saved again unchanged, the
	patch names them as it did. Interface thread. */
	std::string openedAs[2];
	OstrelSourceText openedText;
	/** Set while the engine holds the module (onAdd() to onRemove()). */
	bool added = false;
	/** How many times begin() shaped the module: its parameters' quantities, jacks and lights are new each time,
	and a panel made before must be made again. */
	int shapes = 0;

	/** Shared with the threads that compile for the module and watch it; owned jointly. */
	std::shared_ptr<OstrelModuleShared> shared;

	/** Compiles the plug-in's .csd file and shapes the module from its interface section.
	Runs on the thread the host creates modules on. The compile runs on a worker thread; this waits for it
	at most compileDeadlineSeconds, after which the module stays silent and says why. */
	OstrelRackModule();
	/** Runs on the thread the host deletes modules on; hands every instance it still holds to be destroyed on a
	thread of its own (ostrelDestroyElsewhere()), and returns without waiting for Csound's cleanup. */
	~OstrelRackModule() override;

	/** Shapes the module from the file at `path`, or from `copy` (an orchestra's whole text, with `path` the file
	it came from) when not NULL: its control list, jacks, lights and parameters, which keep their values after the
	first time. Then compiles it, unless `compile` is false. Constructing thread, before the engine takes the module
	up. */
	void begin(const std::string& path, const OstrelSourceText& copy, bool compile);
	/** Lets go of every instance the module holds, destroyed off this thread unless compileDeadlineSeconds is
	infinite, and of its shared state, which its threads then drop. */
	void release();
	/** release(), then begin() with a module that never ran. Before the engine takes the module up. */
	void beginAgain(const std::string& path, const OstrelSourceText& copy, bool compile);

	/** The patch's data: the file the version that plays came from, its whole text and this machine's id. Records
	the text as trusted here unless it waits for trust. */
	json_t* dataToJson() override;
	/** Takes up the orchestra a patch carries (PatchCopy.cpp says when the copy plays rather than the file). */
	void dataFromJson(json_t* rootJ) override;
	void onAdd() override;
	void onRemove() override;
	/** Trusts the copy that waits for trust and plays it. Interface thread. */
	void trustAndPlay();
	/** Writes the text of the version that plays (or the copy that waits for trust) to `path`, which the module then
	plays and watches; false with *error set when it cannot be written. Interface thread. */
	bool saveCopyAs(const std::string& path, std::string* error);
	/** Plays the file at `path` from now on, as a reload of it. Interface thread. */
	void loadFile(const std::string& path);

	/** One sample: a Csound block at every ksmps-th call, CV in and out on every call. At a block
	boundary it takes up an instance compiled for a new sample rate or a reload.
	Called on the engine thread; allocates nothing and takes no lock. */
	void process(const ProcessArgs& args) override;

	/** Asks for the same file to be compiled at the engine's new rate, off the engine thread; the
	running instance plays on until the new one takes over at a block boundary. Parameter values,
	ports and cables are kept. Called by the host on the engine thread, and by onAdd(); allocates nothing. */
	void onSampleRateChange() override;

	/** Looks at the .csd file about twice a second and starts a reload when its modification time or size
	changed. Called from the panel's step, on the interface thread; cheap between looks. */
	void watchFile();
	/** Reads the file again and compiles it off the engine thread; the running instance plays on. A file
	that is missing, or whose CV inputs, CV outputs or lights differ in number from the module's, is refused,
	and the status line says so. A reload supersedes one that still compiles. Interface thread. */
	void reload();
	/** reload() of the file at `path`, which the module plays and watches from then on if it compiles. */
	void reloadFile(const std::string& path);
	/** Reloads from `text`, the whole text of an orchestra held in memory, that came from the file at `path`. */
	void reloadCopy(const std::string& path, const OstrelSourceText& text);
	/** Compiles `request` (its path and text set, superseding any reload under way) with the control list `next`
	off the engine thread, unless its jacks or lights differ in number from the module's. */
	void startReload(OstrelCompileRequest& request, std::vector<OstrelControl> next);
	/** Takes up the outcome of a reload once its compile ended: on success the parameters are configured
	from the new file and true is returned, so that the panel rebuilds itself; on failure the status line
	says why. A compile past the deadline no longer holds the reload, and the status line says so. Interface
	thread, called often (from the panel's step). */
	bool finishReload();
	/** Whether a reload's compile is running. Any thread. */
	bool isReloading() const;
	/** The status line the panel shows, "" while everything is well. Interface thread. */
	std::string statusLine() const;
	/** Describes parameter j of each parameter record of `records` (as `layout` numbers them), and every
	parameter after them as config() does; replaces their quantities but leaves their values, which the engine
	thread may be reading, to the caller. Interface thread (or the constructor). */
	void configureParameters(const std::vector<OstrelControl>& records, const OstrelLayout& layout);

	/** Whether an instance compiled for a new rate or a reload waits for the next block boundary. Any thread. */
	bool hasPendingInstance() const;
	/** Holds every parameter inside its bounds and writes it to its channel; at a block boundary. Engine thread. */
	void writeParameters();
	/** Sets every CV output to 0 V and every light dark: the performance has ended. Engine thread. */
	void silenceOutputs();
};

/** Why a version whose records have the layout `next` cannot take over the module `m`: its jacks or lights differ
in number from the module's. "" when they do not. */
std::string ostrelPortsRefusal(const OstrelRackModule* m, const OstrelLayout& next);

/** The value each parameter record of `next` (with the layout `nextLayout`) starts from, indexed by its parameter
id and held to its new bounds: that of the first parameter of the module's records with the same channel, else the
record's default. Interface thread. */
std::vector<float> carriedValues(OstrelRackModule* m, const std::vector<OstrelControl>& next, const OstrelLayout& nextLayout);

/** `first` and `second` joined by "; ", either of them possibly "". */
std::string joinNotices(const std::string& first, const std::string& second);
