// The module: one Csound instance, the control list of its .csd file, and the
// exchange between the host's parameters, ports and lights and Csound's channels.
#pragma once
#include "plugin.hpp"
#include "OstrelModuleState.hpp"
#include "OstrelParser.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <memory>
#include <csound/csound.hpp>

/** What a parameter may send to Csound: its record's range, whole or not, and the value that stands for a
value that is not a number. */
struct OstrelParameterBounds {
	float min;
	float max;
	float fallback;
	bool whole;
};

/** The error text one Csound instance reported, kept in a fixed buffer so that the message callback, which
may run on the engine thread, never allocates. Filled by Csound's threads; read once the text is wanted. */
struct OstrelMessages {
	char text[1024];
	std::atomic<size_t> length{0};
	/** Adds the part of an error message that still fits. */
	void append(const char* part, size_t partLength);
	/** The first error in a short form, such as "line 12: syntax error, unexpected …"; "" when there was none. */
	std::string firstError() const;
};

/** A CV port and the Csound buffer it exchanges with; only ports whose channel Csound accepted have one. */
struct OstrelCvLink {
	MYFLT* buffer;
	rack::engine::Port* port;
};

/** A polyphonic jack (channels(n) with n above 1) and the Csound channels it exchanges with: every
channel of its cable through an audio channel of its own, and its channel count through a control channel. */
struct OstrelPolyLink {
	rack::engine::Port* port;
	/** The channels the jack exchanges: its channels(n), less any from the first one Csound refused; above 1. */
	int channels;
	/** The control channel of the jack's channel count ("name.channels"), NULL where Csound refused the name.
	An input writes the cable's count into it before every block; an output reads from it, after every block,
	how many channels it presents. */
	MYFLT* countChannel;
	/** An output's channels presented in the current block, 1 to channels. */
	int presented;
	/** Csound's buffers of channels 1 to channels, ksmps samples each: entry c is channel c + 1 ("name",
	"name.2", ...). */
	MYFLT* voices[rack::engine::PORT_MAX_CHANNELS];
};

/** One compiled Csound instance with everything the audio path needs from it: its channel buffers,
resolved once, and the links between its CV buffers and the module's ports. It is built off the engine
thread (by prepareInstance() in OstrelRackModule.cpp), handed to the engine thread, taken up there at a
block boundary, and handed back to be destroyed off the engine thread. */
struct OstrelInstance {
	/** Owned; NULL only for an instance that stands for a compile the module gave up waiting for. */
	Csound* csound = NULL;
	/** Csound's compile result, CSOUND_ERROR for a file refused before Csound saw it. */
	int compileResult = CSOUND_ERROR;
	/** Samples per Csound block. */
	int ksmps = 0;
	/** The rate Csound runs at, in Hz, and the one asked of it (0 when none was). */
	double sampleRate = 0.0;
	float requestedSampleRate = 0.f;
	/** Csound's 0dBFS level, the divisor of every CV output. */
	float zeroDBFS = 1.0f;
	/** The factor of every CV output, and whether multiplying by it equals dividing by zeroDBFS exactly;
	0 and exact when 0dBFS is not above 0, which silences the outputs. */
	double outputScale = 1.0;
	bool outputScaleIsExact = true;
	/** Buffers of the CV channels, ksmps samples each, entry k for port k; NULL where Csound refused the name. */
	std::vector<MYFLT*> cvOutputChannels;
	std::vector<MYFLT*> cvInputChannels;
	/** Buffers of the parameter and light channels: entry j for parameter j, entry i for light i. */
	std::vector<MYFLT*> parameterChannels;
	std::vector<MYFLT*> lightChannels;
	/** The links the per-sample exchange walks: the jacks of one channel, then the polyphonic ones. */
	std::vector<OstrelCvLink> cvInputLinks;
	std::vector<OstrelCvLink> cvOutputLinks;
	std::vector<OstrelPolyLink> polyInputLinks;
	std::vector<OstrelPolyLink> polyOutputLinks;
	/** The errors Csound reported while compiling and running this instance; owned, never NULL. */
	OstrelMessages* messages = new OstrelMessages;
	/** Set by prepareInstance() when the file's options forced a rate other than the one asked for. */
	std::string forcedRateNotice;
	/** The bounds of the parameters whose channels parameterChannels holds, entry j for parameter j;
	taking the instance up puts them in place with the channels. */
	std::vector<OstrelParameterBounds> parameterBounds;
	/** A reload's instance brings the values its parameters start from (carried over by channel name);
	taking it up writes them. Empty for a rate-change compile. */
	bool carriesParameters = false;
	std::vector<float> startValues;

	OstrelInstance() = default;
	OstrelInstance(const OstrelInstance&) = delete;
	OstrelInstance& operator=(const OstrelInstance&) = delete;
	/** Destroys the Csound instance; never called on the engine thread while the instance runs there. */
	~OstrelInstance();
};

/** The state the module shares with the threads that serve it (its compiles and the process-wide
service thread); it outlives the module while one of them still holds it. Defined in OstrelRackModule.cpp. */
struct OstrelModuleShared;

/** The limit, in seconds, on how long adding a module waits for its compile. */
extern const double OSTREL_COMPILE_DEADLINE_SECONDS;
/** How long, in seconds, a performance step may run before it is reported as runaway. */
extern const double OSTREL_RUNAWAY_STEP_SECONDS;

/** A parameter's description for the host's tooltip: the value of a combobox is its chosen entry's
text, a button's or checkbox's its two texts (or "off" and "on"); other kinds show the number. */
struct OstrelParamQuantity : rack::engine::ParamQuantity {
	/** The record's type word, and its text entries. */
	std::string kind;
	std::vector<std::string> texts;
	std::string getDisplayValueString() override;
};

struct OstrelRackModule : rack::engine::Module {
	/** The running Csound instance; owned. Present from setup on whether or not the file compiled, except
	when the compile ran past its deadline (then NULL until a late compile arrives). */
	Csound* csound = NULL;
	/** Csound's buffers of the CV output channels, ksmps samples each; entry k is output k. The buffers belong to Csound. */
	std::vector<MYFLT*> cvOutputChannels;
	/** The same for the CV input channels. */
	std::vector<MYFLT*> cvInputChannels;
	/** Samples per Csound block, read back after a successful compile. */
	int ksmps = 0;
	/** 0 while Csound runs: the compile result, then the latest performance step's. */
	int csoundResult = 0;
	/** Position inside the current block of the sample being exchanged. */
	int ksmpsIndex = 0;
	/** Performance steps run so far. */
	int64_t blocksPerformed = 0;
	/** Csound's 0dBFS level, the divisor of every CV output. */
	float zeroDBFS = 1.0f;
	/** The rate the running instance plays at, in Hz. */
	double csoundSampleRate = 0.0;
	/** Number of records of type "light". */
	int lightCount = 0;
	/** One record per line of the interface section, in file order; never changed after construction. */
	std::vector<OstrelControl> controls;
	/** Copies of the "cvoutput" records; entry k is output k. */
	std::vector<OstrelControl> cvOutputControls;
	/** Copies of the "cvinput" records; entry k is input k. */
	std::vector<OstrelControl> cvInputControls;
	typedef OstrelCvLink CvLink;
	/** The links the per-sample exchange walks: pointers into inputs, outputs and Csound's buffers, made once the ports are sized. */
	std::vector<CvLink> cvInputLinks;
	std::vector<CvLink> cvOutputLinks;
	/** The same for the polyphonic jacks, whose channel 1 is not in the lists above. */
	std::vector<OstrelPolyLink> polyInputLinks;
	std::vector<OstrelPolyLink> polyOutputLinks;
	/** 1 / zeroDBFS, and whether multiplying by it equals dividing by zeroDBFS exactly (a power of two);
	0 when 0dBFS is not above 0. */
	double outputScale = 1.0;
	bool outputScaleIsExact = true;
	/** Csound's buffer of each parameter record's control channel; entry j is parameter j, NULL where Csound refused the name. */
	std::vector<MYFLT*> parameterChannels;
	/** The same for each light record's control channel; entry i is light i. */
	std::vector<MYFLT*> lightChannels;

	/** What parameter j may send to Csound: its record's range, whole or not, and the value that
	stands for a value that is not a number. Entry j is parameter j; made in the constructor. */
	typedef OstrelParameterBounds ParameterBounds;
	std::vector<ParameterBounds> parameterBounds;
	/** The errors the running instance reported; swapped with it. */
	OstrelMessages* messages = NULL;

	/** How long the constructor waits for its compile, in seconds: OSTREL_COMPILE_DEADLINE_SECONDS unless a
	program sets another limit. Infinity compiles on the constructing thread itself and waits as long as
	Csound takes, for programs that must not cut a compile short (rendering a file that loads large
	tables) or that watch what the constructing thread allocates. Set it between constructions. */
	static double compileDeadlineSeconds;

	/** Parameters configured from the file, the first ones of params. Interface thread. */
	int configuredParameters = 0;
	/** When watchFile() last looked at the file, and the modification time (ns) and size it saw then. Interface thread. */
	std::chrono::steady_clock::time_point lastFileLook;
	int64_t fileStamp[2] = {-1, -1};
	/** The control list of the reload being compiled. Interface thread. */
	std::vector<OstrelControl> reloadControls;

	/** Shared with the threads that compile for the module and watch it; owned jointly. */
	std::shared_ptr<OstrelModuleShared> shared;

	/** Compiles the plug-in's .csd file and shapes the module from its interface section.
	Runs on the thread the host creates modules on. The compile runs on a worker thread; this waits for it
	at most OSTREL_COMPILE_DEADLINE_SECONDS, after which the module stays silent and says why. */
	OstrelRackModule();
	/** Runs on the thread the host deletes modules on; hands every instance it still holds to be destroyed. */
	~OstrelRackModule() override;

	/** One sample: a Csound block at every ksmps-th call, CV in and out on every call. At a block
	boundary it takes up an instance compiled for a new sample rate.
	Called on the engine thread; allocates nothing and takes no lock. */
	void process(const ProcessArgs& args) override;

	/** Asks for the same file to be compiled at the engine's new rate, off the engine thread; the
	running instance plays on until the new one takes over at a block boundary. Parameter values,
	ports and cables are kept. Called by the host on the engine thread; allocates nothing. */
	void onSampleRateChange() override;

	/** Looks at the .csd file about twice a second and starts a reload when its modification time or size
	changed. Called from the panel's step, on the interface thread; cheap between looks. */
	void watchFile();
	/** Reads the file again and compiles it off the engine thread; the running instance plays on. A file
	whose CV inputs, CV outputs or lights differ in number from the module's is refused, and the status
	line says so. Interface thread. */
	void reload();
	/** Takes up the outcome of a reload once its compile ended: on success the parameters are configured
	from the new file and true is returned, so that the panel rebuilds itself; on failure the status line
	says why. Interface thread. */
	bool finishReload();
	/** Whether a reload's compile is running. Any thread. */
	bool isReloading() const;
	/** The status line the panel shows, "" while everything is well. Interface thread. */
	std::string statusLine() const;
	/** Configures parameter j of each parameter record, and every parameter after them back to config()'s
	default; fills parameterBounds. Interface thread (or the constructor). */
	void configureParameters(const std::vector<OstrelControl>& records, std::vector<ParameterBounds>& bounds);

	/** Whether an instance compiled for a new rate waits for the next block boundary. Any thread. */
	bool hasPendingInstance() const;
	/** Takes over the instance (its Csound and its buffers) and gives back the running one in its place. */
	void swapInstance(OstrelInstance& instance);
	/** The voltage of a CV output for one of Csound's samples: the sample over 0dBFS, or 0 V where that
	is not a finite voltage. The one place the output scaling is done. */
	inline float outputVoltage(MYFLT sample) const { return outputVoltage(sample, outputScaleIsExact, outputScale, zeroDBFS); }
	/** The same with the scaling passed in, for loops that read it once. */
	static inline float outputVoltage(MYFLT sample, bool exact, double scale, float level) {
		return finiteFloat(exact ? (double) sample * scale : (double) sample / (double) level);
	}
	/** v as a float when it is a finite one, else 0; never undefined, whatever v holds. */
	static inline float finiteFloat(double v) { return std::fabs(v) <= 3.4028234663852886e38 ? (float) v : 0.f; }
	/** Holds every parameter inside its bounds and writes it to its channel; at a block boundary. */
	void writeParameters();
	/** Sets every CV output to 0 V and every light dark: the performance has ended. */
	void silenceOutputs();
};

/** Csound's message sink once the module is set up: the message, formatted, on standard output. */
void MessageCallback(CSOUND* instance, int attributes, const char* format, va_list arguments);
