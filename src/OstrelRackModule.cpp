#include "OstrelRackModule.hpp"
#include "OstrelRackWidget.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <iostream>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>

// Csound's channel kinds: a kind combined with the direction seen from Csound.
static const int AUDIO_OUTPUT_CHANNEL = CSOUND_AUDIO_CHANNEL | CSOUND_OUTPUT_CHANNEL;  // 34
static const int AUDIO_INPUT_CHANNEL = CSOUND_AUDIO_CHANNEL | CSOUND_INPUT_CHANNEL;    // 18
static const int CONTROL_INPUT_CHANNEL = CSOUND_CONTROL_CHANNEL | CSOUND_INPUT_CHANNEL;
static const int CONTROL_OUTPUT_CHANNEL = CSOUND_CONTROL_CHANNEL | CSOUND_OUTPUT_CHANNEL;

#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREL_ASAN 1
#endif
#endif

// The sanitizer build runs Csound's file reading several times slower (its
// buffer grows by small steps, each one copied): large files that compile in a
// second here need tens of seconds there.
#ifdef OSTREL_ASAN
const double OSTREL_COMPILE_DEADLINE_SECONDS = 40.0;
#else
const double OSTREL_COMPILE_DEADLINE_SECONDS = 4.0;
#endif
const double OSTREL_RUNAWAY_STEP_SECONDS = 2.0;
// How often the service thread looks at the modules.
static const std::chrono::milliseconds SERVICE_PERIOD(50);

// ---------------------------------------------------------------------------
// Messages

// Every diagnostic line of the module goes to standard output, where the
// tools and a terminal show it, and to the host's log, where a user who
// started the host from a menu finds it.
static void reportLine(rack::logger::Level level, const std::string& line) {
	std::cout << line << std::endl;
	rack::logger::log(level, __FILE__, __LINE__, "%s", line.c_str());
}

static void warnLine(const std::string& line) { reportLine(rack::logger::WARN_LEVEL, line); }

static std::string formatNumber(double v) {
	char text[64];
	std::snprintf(text, sizeof(text), "%g", v);
	return text;
}

// ---------------------------------------------------------------------------
// Setting up Csound

// Csound must be set up once per process before its first instance. A library
// embedded in a host installs no signal handlers and no exit hook of its own.
static void initializeCsoundOnce() {
	static std::once_flag once;
	std::call_once(once, [] { csoundInitialize(CSOUNDINIT_NO_SIGNAL_HANDLER | CSOUNDINIT_NO_ATEXIT); });
}

// The threads that serve the modules (compiles that may never end, the service
// thread) run the plug-in's code for the rest of the process, so the plug-in's
// library must never be unloaded under them: the first of them keeps it loaded.
static void keepLibraryLoaded() {
	static std::once_flag once;
	std::call_once(once, [] {
		Dl_info info;
		if (dladdr((void*) &keepLibraryLoaded, &info) && info.dli_fname)
			dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
	});
}

// A channel's buffer, or NULL when Csound refuses the name for that kind (for
// instance because it already names a channel of another kind).
static MYFLT* channelPointer(CSOUND* cs, const std::string& name, int kind) {
	MYFLT* pointer = NULL;
	int result = csoundGetChannelPtr(cs, &pointer, name.c_str(), kind);
	return result == CSOUND_SUCCESS ? pointer : NULL;
}

// Why Csound refused a channel name: the kind the orchestra already gave it.
// The orchestra's channels are listed once, on the first refusal.
struct RefusalReasons {
	CSOUND* cs;
	bool listed = false;
	std::map<std::string, int> kinds;

	explicit RefusalReasons(CSOUND* cs) : cs(cs) {}

	std::string of(const std::string& name) {
		if (name.empty())
			return "the control has no channel name";
		if (!listed) {
			listed = true;
			controlChannelInfo_t* list = NULL;
			int count = csoundListChannels(cs, &list);
			for (int i = 0; i < count && list; i++) {
				if (list[i].name)
					kinds[list[i].name] = list[i].type & CSOUND_CHANNEL_TYPE_MASK;
			}
			if (list)
				csoundDeleteChannelList(cs, list);
		}
		auto found = kinds.find(name);
		if (found == kinds.end())
			return "Csound does not accept the name";
		const int kind = found->second;
		return std::string("the orchestra uses it as ") +
		       (kind == CSOUND_AUDIO_CHANNEL ? "an audio channel" : kind == CSOUND_STRING_CHANNEL ? "a string channel" :
		        kind == CSOUND_PVS_CHANNEL ? "a PVS channel" : kind == CSOUND_VAR_CHANNEL ? "a variable channel" : "a control channel");
	}
};

// Csound 6 reads a .csd line by line up to its closing </CsoundSynthesizer>
// line (blanks may come first) and takes a lone carriage return for a line end.
// A carriage return followed by a NUL byte or by the end of the file sends that
// reader round the same line for ever, so the host would never finish adding
// the module. Such a file is refused before Csound sees it: the result is the
// message saying where, or an empty text when Csound can read the file (or
// when it cannot be read at all, which Csound reports itself). The file is
// read a character at a time up to the closing line and never held whole, so
// whatever follows that line costs nothing.
static std::string unreadableLineEnd(const std::string& path) {
	static const char closingTag[] = "</CsoundSynthesizer>";
	static const size_t closingLength = sizeof(closingTag) - 1;
	FILE* file = std::fopen(path.c_str(), "rb");
	if (!file)
		return "";
	std::string problem;
	int line = 1;
	size_t matched = 0;
	bool lineMayClose = true;
	for (;;) {
		int c = getc_unlocked(file);
		if (c == EOF)
			break;
		if (c == '\r') {
			int next = getc_unlocked(file);
			if (next == EOF) {
				problem = path + ": line " + std::to_string(line) + " ends the file with a carriage return before " + closingTag +
				          ", which Csound 6 cannot read; end the line with a line feed";
				break;
			}
			if (next == '\0') {
				problem = path + ": the carriage return ending line " + std::to_string(line) +
				          " is followed by a NUL byte, which Csound 6 cannot read; remove the NUL byte";
				break;
			}
			if (next != '\n')
				ungetc(next, file);
		}
		if (c == '\r' || c == '\n') {
			line++;
			matched = 0;
			lineMayClose = true;
			continue;
		}
		if (!lineMayClose)
			continue;
		if (matched == 0 && (c == ' ' || c == '\t'))
			continue;
		if (c == closingTag[matched]) {
			if (++matched == closingLength)
				break;
		}
		else {
			lineMayClose = false;
		}
	}
	std::fclose(file);
	return problem;
}

// Opening a FIFO blocks until something writes to it, and a device can be
// read for ever: only a regular file (or a link to one) is read. A path that
// does not exist is left to Csound, which says so itself.
static std::string notARegularFile(const std::string& path) {
	struct stat status;
	if (stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode))
		return "";
	const char* what = S_ISDIR(status.st_mode) ? "a folder" : S_ISFIFO(status.st_mode) ? "a FIFO" :
	                   S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "a device" : S_ISSOCK(status.st_mode) ? "a socket" :
	                                                                                                                "not a file";
	return path + " is " + what + ", not a regular file; the module reads its orchestra only from a regular .csd file";
}

// Everything a compile needs, fixed when the module is made, so that a
// compile on another thread never reads the module itself.
struct CompileRequest {
	std::string path;
	/** Set when the file was refused before Csound saw it. */
	std::string refusal;
	std::vector<OstrelControl> controls;
	std::vector<OstrelControl> cvOutputControls;
	std::vector<OstrelControl> cvInputControls;
	size_t parameterCount = 0;
	/** The module's ports; never resized after construction, so their addresses hold. */
	rack::engine::Port* inputs = NULL;
	rack::engine::Port* outputs = NULL;
};

static void routeJumpsToSteps(CSOUND* cs);
static OstrelParameterBounds boundsOf(const OstrelControl& control);
static void CompileMessageCallback(CSOUND* instance, int attributes, const char* format, va_list arguments);
static int warmUpStep(OstrelInstance* instance);

// Why the module will not hand the file at path to Csound: it is not a
// regular file, or it has a line end Csound cannot read; empty when it can.
// *regular, when given, tells whether the file is a regular one, which the
// interface reader may still read.
static std::string refusalOf(const std::string& path, bool* regular) {
	std::string refusal = notARegularFile(path);
	if (regular)
		*regular = refusal.empty();
	return refusal.empty() ? unreadableLineEnd(path) : refusal;
}

// The records of one type word, counted.
static size_t countOf(const std::vector<OstrelControl>& records, const char* type) {
	return (size_t) std::count_if(records.begin(), records.end(), [&](const OstrelControl& c) { return c.type == type; });
}

OstrelInstance::~OstrelInstance() {
	delete csound;
	delete messages;
}

// The Csound name of channel c (1-based) of a jack on `name`: the name itself
// for channel 1, "name.2" to "name.16" for the others.
static std::string voiceChannelName(const std::string& name, int c) {
	return c == 1 ? name : name + "." + std::to_string(c);
}

// Links a polyphonic jack whose channel 1 Csound accepted: its further
// channels and its count channel. A refused channel ends the jack's channels
// before it, and says so; a jack left with one channel is linked as a jack of
// one channel. An output starts presenting all the channels it has.
static void linkPolyJack(CSOUND* cs, const OstrelControl& record, int kind, MYFLT* first, rack::engine::Port* port,
                         std::vector<OstrelCvLink>& links, std::vector<OstrelPolyLink>& polyLinks, const std::string& what) {
	OstrelPolyLink link;
	link.port = port;
	link.channels = 1;
	link.countChannel = NULL;
	for (int c = 0; c < rack::engine::PORT_MAX_CHANNELS; c++)
		link.voices[c] = first;
	for (int c = 2; c <= record.channels; c++) {
		MYFLT* pointer = channelPointer(cs, voiceChannelName(record.channel, c), kind);
		if (!pointer) {
			warnLine("Csound refused the channel \"" + voiceChannelName(record.channel, c) + "\"; " + what + " carries only " +
			         std::to_string(link.channels) + (link.channels == 1 ? " channel" : " channels"));
			break;
		}
		link.voices[c - 1] = pointer;
		link.channels = c;
	}
	if (link.channels == 1) {
		links.push_back(OstrelCvLink{first, port});
		return;
	}
	const bool isInput = kind == AUDIO_INPUT_CHANNEL;
	const std::string countName = record.channel + ".channels";
	link.countChannel = channelPointer(cs, countName, isInput ? CONTROL_INPUT_CHANNEL : CONTROL_OUTPUT_CHANNEL);
	if (!link.countChannel) {
		warnLine("Csound refused the control channel \"" + countName + "\"; " + what +
		         (isInput ? " does not tell the orchestra how many channels its cable carries" : " presents all its channels"));
	}
	else if (!isInput) {
		*link.countChannel = (MYFLT) link.channels;
	}
	link.presented = link.channels;
	polyLinks.push_back(link);
}

// Resolves the buffer of each CV port's channel and links the port to it;
// a refused channel leaves its port without a link, and says so.
static void linkCvChannels(CSOUND* cs, const std::vector<OstrelControl>& records, int kind, rack::engine::Port* ports,
                           std::vector<MYFLT*>& channels, std::vector<OstrelCvLink>& links, std::vector<OstrelPolyLink>& polyLinks,
                           const char* refused, const char* port, const char* consequence) {
	channels.assign(records.size(), NULL);
	for (size_t i = 0; i < records.size(); i++) {
		channels[i] = channelPointer(cs, records[i].channel, kind);
		if (!channels[i])
			warnLine(refused + records[i].channel + port + std::to_string(i) + consequence);
		else if (records[i].channels > 1)
			linkPolyJack(cs, records[i], kind, channels[i], &ports[i], links, polyLinks,
			             (kind == AUDIO_INPUT_CHANNEL ? "input " : "output ") + std::to_string(i));
		else
			links.push_back(OstrelCvLink{channels[i], &ports[i]});
	}
}

// Compiles the request's file at sampleRate (none when 0) into a new instance
// and resolves everything the audio path reads. Runs on a compile thread.
static OstrelInstance* prepareInstance(const CompileRequest& request, float sampleRate) {
	initializeCsoundOnce();
	OstrelInstance* instance = new OstrelInstance;
	instance->requestedSampleRate = sampleRate;
	instance->csound = new Csound();
	keepCsoundLibrariesLoaded();
	Csound* csound = instance->csound;
	csound->SetOption((char*) "-n");
	csound->SetOption((char*) "-d");
	// Csound runs one sample per host sample, so it must know the host's rate;
	// an -r in the file's own options still wins.
	if (sampleRate > 0.f) {
		char sampleRateOption[64];
		std::snprintf(sampleRateOption, sizeof(sampleRateOption), "--sample-rate=%f", (double) sampleRate);
		csound->SetOption(sampleRateOption);
	}
	csound->SetHostImplementedAudioIO(1, 0);
	csound->SetHostData(instance->messages);
	csound->SetMessageCallback(CompileMessageCallback);
	if (request.refusal.empty())
		instance->compileResult = csound->Compile(request.path.c_str());
	else
		instance->compileResult = CSOUND_ERROR;
	if (instance->compileResult != 0) {
		warnLine("Csound could not compile");
		const std::string why = request.refusal.empty() ? instance->messages->firstError() : "";
		if (!why.empty())
			warnLine("Csound's first error: " + why);
		return instance;
	}

	instance->ksmps = csound->GetKsmps();
	instance->sampleRate = csound->GetSr();
	CSOUND* cs = csound->GetCsound();
	routeJumpsToSteps(cs);
	if (sampleRate > 0.f && instance->sampleRate != (double) sampleRate) {
		warnLine(request.path + ": the file's options set the sample rate to " + formatNumber(instance->sampleRate) + " Hz, but the engine runs at " +
		         formatNumber(sampleRate) + " Hz; the orchestra plays at the wrong pitch and speed");
		instance->forcedRateNotice = "The file forces " + formatNumber(instance->sampleRate) + " Hz; the engine runs at " + formatNumber(sampleRate) +
		                             " Hz, so pitch and speed are wrong";
	}

	linkCvChannels(cs, request.cvOutputControls, AUDIO_OUTPUT_CHANNEL, request.outputs, instance->cvOutputChannels, instance->cvOutputLinks,
	               instance->polyOutputLinks, "Csound refused the CV output channel \"", "\"; output ", " stays silent");
	linkCvChannels(cs, request.cvInputControls, AUDIO_INPUT_CHANNEL, request.inputs, instance->cvInputChannels, instance->cvInputLinks,
	               instance->polyInputLinks, "Csound refused the CV input channel \"", "\"; input ", " is not read");

	for (const OstrelControl& control : request.controls)
		csound->SetChannel(control.channel.c_str(), (double) control.value);

	// The per-block exchange goes through the control channels' buffers,
	// resolved once here, instead of looking every channel up by name.
	RefusalReasons reasons(cs);
	for (const OstrelControl& control : request.controls) {
		if (control.isParameter) {
			if (instance->parameterChannels.size() >= request.parameterCount)
				continue;
			MYFLT* pointer = channelPointer(cs, control.channel, CONTROL_INPUT_CHANNEL);
			if (!pointer) {
				warnLine("Csound refused the " + control.type + " channel \"" + control.channel + "\": " + reasons.of(control.channel) +
				         "; parameter " + std::to_string(instance->parameterChannels.size()) + " does not reach Csound");
			}
			instance->parameterChannels.push_back(pointer);
			instance->parameterBounds.push_back(boundsOf(control));
		}
		else if (control.isLight) {
			MYFLT* pointer = channelPointer(cs, control.channel, CONTROL_OUTPUT_CHANNEL);
			if (!pointer) {
				warnLine("Csound refused the light channel \"" + control.channel + "\": " + reasons.of(control.channel) + "; light " +
				         std::to_string(instance->lightChannels.size()) + " stays dark");
			}
			instance->lightChannels.push_back(pointer);
		}
	}

	instance->zeroDBFS = (float) csound->Get0dBFS();
	const double level = (double) instance->zeroDBFS;
	if (!(level > 0.0) || !std::isfinite(level)) {
		warnLine(request.path + ": 0dbfs is " + formatNumber(level) +
		         "; a level must be above 0, so the CV outputs stay at 0 V; set 0dbfs to a positive number such as 1");
		instance->outputScale = 0.0;
		instance->outputScaleIsExact = true;
	}
	else {
		// Dividing by a power of two gives exactly the product with its
		// reciprocal, which is much cheaper per sample than a division.
		int exponent = 0;
		double mantissa = std::frexp(level, &exponent);
		instance->outputScaleIsExact = mantissa == 0.5 && exponent > -1000 && exponent < 1000;
		instance->outputScale = 1.0 / level;
	}
	csound->SetMessageCallback(MessageCallback);
	return instance;
}

// ---------------------------------------------------------------------------
// The state the module shares with its compile threads and the service thread

struct OstrelModuleShared {
	/** Fixed at construction. */
	CompileRequest request;

	/** A compiled instance waiting for the engine thread, which takes it at a block boundary. */
	std::atomic<OstrelInstance*> pending{NULL};
	/** The instance the engine thread gave up in exchange, waiting to be destroyed off that thread. */
	std::atomic<OstrelInstance*> retired{NULL};

	/** The rate the engine asked for last (0: none yet) and the one the latest compile was for. */
	std::atomic<float> wantedSampleRate{0.f};
	std::atomic<float> compiledSampleRate{0.f};
	/** Set while a compile thread works for the module. */
	std::atomic<bool> compiling{false};
	/** Set while the module waits for a compile that ran past its deadline. */
	std::atomic<bool> awaitingLateCompile{false};

	/** Twice the number of steps begun, plus one while a step runs: odd inside a step. Written by the engine thread only. */
	std::atomic<uint64_t> stepClock{0};
	/** Set when the performance ends, with Csound's result; the line saying so is printed once. */
	std::atomic<bool> ended{false};
	std::atomic<int> endResult{0};
	std::atomic<bool> endReported{false};

	/** Guards request, which a reload replaces while rate compiles copy it, and requestGeneration,
	counted up by each replacement so that a rate compile of an older file is dropped. */
	std::mutex requestMutex;
	uint64_t requestGeneration = 0;
	/** The outcome of a reload's compile, for the interface thread; and whether one runs. */
	std::atomic<OstrelInstance*> reloaded{NULL};
	std::atomic<bool> reloading{false};
	/** The status line's texts: a failure (compile, reload) and a notice (forced rate). */
	mutable std::mutex statusMutex;
	std::string errorStatus;
	std::string noticeStatus;

	/** Set when the module is gone; the threads then only destroy what they hold. */
	std::atomic<bool> closed{false};

	// Kept by the service thread alone.
	uint64_t watchedClock = 0;
	std::chrono::steady_clock::time_point watchedSince;
	bool runawayReported = false;
};

// Hands a compiled instance to the engine thread; one it had not taken yet is
// destroyed here instead.
static void offerInstance(OstrelModuleShared* shared, OstrelInstance* instance) {
	OstrelInstance* older = shared->pending.exchange(instance, std::memory_order_acq_rel);
	delete older;
}

static void setError(OstrelModuleShared* shared, const std::string& text) {
	std::lock_guard<std::mutex> lock(shared->statusMutex);
	shared->errorStatus = text;
}

static void setNotice(OstrelModuleShared* shared, const std::string& text) {
	std::lock_guard<std::mutex> lock(shared->statusMutex);
	shared->noticeStatus = text;
}

static void destroyRetired(OstrelModuleShared* shared) {
	delete shared->retired.exchange(NULL, std::memory_order_acq_rel);
}

static void reportEnd(OstrelModuleShared* shared) {
	if (!shared->ended.load(std::memory_order_acquire) || shared->endReported.exchange(true))
		return;
	int result = shared->endResult.load();
	std::string how = result < 0 ? "a performance step failed" : (result & CSOUND_EXITJMP_SUCCESS) ? "the orchestra ended it (exitnow)" : "the score ended";
	reportLine(result < 0 ? rack::logger::WARN_LEVEL : rack::logger::INFO_LEVEL,
	           "Csound's performance ended (result " + std::to_string(result) + "): " + how +
	               "; the CV outputs are at 0 V and the lights dark, the parameters keep their values");
}

// Compiles for the rate the engine asked for, and again while the engine asks
// for another one meanwhile; the result waits in pending for the engine thread.
static void compileForRate(std::shared_ptr<OstrelModuleShared> shared) {
	for (;;) {
		float rate = shared->wantedSampleRate.load();
		CompileRequest request;
		uint64_t generation;
		{
			std::lock_guard<std::mutex> lock(shared->requestMutex);
			request = shared->request;
			generation = shared->requestGeneration;
		}
		OstrelInstance* instance = prepareInstance(request, rate);
		shared->compiledSampleRate.store(rate);
		if (instance->compileResult == 0) {
			const int first = warmUpStep(instance);
			if (first != 0) {
				warnLine(shared->request.path + ": at " + formatNumber(rate) + " Hz the performance ended in its first block (result " +
				         std::to_string(first) + "); the module plays on at its former rate");
				instance->compileResult = first;
			}
		}
		else if (!shared->closed.load()) {
			warnLine(shared->request.path + ": the compile at " + formatNumber(rate) + " Hz failed; the module plays on at its former rate");
		}
		bool stale;
		{
			std::lock_guard<std::mutex> lock(shared->requestMutex);
			stale = generation != shared->requestGeneration;
		}
		// A reload replaced the file meanwhile: the service thread compiles
		// the new file again at the rate asked for.
		if (stale)
			shared->compiledSampleRate.store(0.f);
		if (shared->closed.load() || instance->compileResult != 0 || stale) {
			delete instance;
		}
		else {
			setNotice(shared.get(), instance->forcedRateNotice);
			offerInstance(shared.get(), instance);
		}
		shared->compiling.store(false);
		if (shared->closed.load() || shared->wantedSampleRate.load() == rate || shared->compiling.exchange(true))
			return;
	}
}

// One thread for the whole process looks after every module at a steady
// pace: it destroys the instances the engine thread gave up, starts the
// compiles a rate change asked for, says when a performance ended, and
// watches for performance steps that never return. None of that may happen
// on the engine thread, which allocates nothing, locks nothing and never waits.
struct ServiceThread {
	std::mutex mutex;
	std::vector<std::shared_ptr<OstrelModuleShared>> modules;

	static ServiceThread& get() {
		static ServiceThread* service = [] {
			keepLibraryLoaded();
			ServiceThread* s = new ServiceThread;
			std::thread(&ServiceThread::run, s).detach();
			return s;
		}();
		return *service;
	}

	void add(const std::shared_ptr<OstrelModuleShared>& shared) {
		std::lock_guard<std::mutex> lock(mutex);
		modules.push_back(shared);
	}

	// In its steady state a round allocates nothing, so that a running
	// engine's process stays free of allocations whatever thread counts them.
	void run() {
		for (;;) {
			std::this_thread::sleep_for(SERVICE_PERIOD);
			std::lock_guard<std::mutex> lock(mutex);
			for (size_t i = 0; i < modules.size();) {
				look(modules[i]);
				if (modules[i]->closed.load() && modules[i].use_count() == 1)
					modules.erase(modules.begin() + (long) i);
				else
					i++;
			}
		}
	}

	void look(const std::shared_ptr<OstrelModuleShared>& shared) {
		destroyRetired(shared.get());
		if (shared->closed.load()) {
			// A compile that ended after the module went.
			delete shared->pending.exchange(NULL);
			delete shared->reloaded.exchange(NULL);
			return;
		}
		reportEnd(shared.get());
		float wanted = shared->wantedSampleRate.load();
		if (wanted > 0.f && wanted != shared->compiledSampleRate.load() && !shared->compiling.exchange(true))
			std::thread(compileForRate, shared).detach();
		watchSteps(shared.get());
	}

	void watchSteps(OstrelModuleShared* shared) {
		uint64_t clock = shared->stepClock.load(std::memory_order_relaxed);
		auto now = std::chrono::steady_clock::now();
		if (clock != shared->watchedClock || !(clock & 1)) {
			if (shared->runawayReported && clock != shared->watchedClock) {
				double seconds = std::chrono::duration<double>(now - shared->watchedSince).count();
				warnLine(shared->request.path + ": the performance step returned after " + formatNumber(seconds) + " s");
				shared->runawayReported = false;
			}
			shared->watchedClock = clock;
			shared->watchedSince = now;
			return;
		}
		double seconds = std::chrono::duration<double>(now - shared->watchedSince).count();
		if (!shared->runawayReported && seconds >= OSTREL_RUNAWAY_STEP_SECONDS) {
			shared->runawayReported = true;
			warnLine(shared->request.path + ": Csound's performance step " + std::to_string(clock / 2 + 1) + " has not returned for " +
			         formatNumber(OSTREL_RUNAWAY_STEP_SECONDS) + " s: an instrument loops for ever at init or k-time. The engine thread is held inside "
			         "Csound, which cannot be interrupted safely; save the patch, mend the orchestra and restart the host");
		}
	}
};

// ---------------------------------------------------------------------------
// The module

// An error message is kept, formatted into a buffer on the stack and copied
// into the instance's fixed buffer, for the panel's status line.
static void keepError(CSOUND* instance, int attributes, const char* format, va_list arguments) {
	if ((attributes & CSOUNDMSG_TYPE_MASK) != CSOUNDMSG_ERROR)
		return;
	OstrelMessages* messages = (OstrelMessages*) csoundGetHostData(instance);
	if (!messages || messages->length.load(std::memory_order_relaxed) >= sizeof(messages->text) - 1)
		return;
	char part[512];
	int n = std::vsnprintf(part, sizeof(part), format, arguments);
	if (n > 0)
		messages->append(part, std::min((size_t) n, sizeof(part) - 1));
}

// Csound calls the sinks below on whichever thread runs it, the engine's
// included. Each keeps an error, then prints the message: vfprintf formats
// straight into the stream's buffer, so it allocates nothing for any
// conversion Csound uses, streams a message of any length (an orchestra can
// print megabytes with puts), and holds the stream's lock for the whole call,
// so that the messages of instances on different threads do not mix. A NULL
// format prints nothing.
static void keepAndPrint(FILE* stream, CSOUND* instance, int attributes, const char* format, va_list arguments) {
	if (!format)
		return;
	va_list copy;
	va_copy(copy, arguments);
	keepError(instance, attributes, format, copy);
	va_end(copy);
	std::vfprintf(stream, format, arguments);
}

void MessageCallback(CSOUND* instance, int attributes, const char* format, va_list arguments) {
	keepAndPrint(stdout, instance, attributes, format, arguments);
}

// While compiling, messages go where Csound's own sink puts them (standard
// error, unless a message asks for standard output), and errors are kept.
static void CompileMessageCallback(CSOUND* instance, int attributes, const char* format, va_list arguments) {
	keepAndPrint((attributes & CSOUNDMSG_TYPE_MASK) == CSOUNDMSG_STDOUT ? stdout : stderr, instance, attributes, format, arguments);
}

void OstrelMessages::append(const char* part, size_t partLength) {
	size_t at = length.load(std::memory_order_relaxed);
	size_t n = std::min(partLength, sizeof(text) - 1 - at);
	std::memcpy(text + at, part, n);
	text[at + n] = 0;
	length.store(at + n, std::memory_order_release);
}

static std::string trimmed(const std::string& s) {
	size_t begin = s.find_first_not_of(" \t\r\n");
	if (begin == std::string::npos)
		return "";
	size_t end = s.find_last_not_of(" \t\r\n");
	return s.substr(begin, end - begin + 1);
}

// Csound's parser says "error: <what> (token ...)", then, a few messages on,
// "line N:" and the line itself; other errors are one line. The short form is
// "line N: <what>", or the first line that says anything.
std::string OstrelMessages::firstError() const {
	std::string all(text, length.load(std::memory_order_acquire));
	std::vector<std::string> lines;
	size_t start = 0;
	while (start <= all.size()) {
		size_t end = all.find('\n', start);
		if (end == std::string::npos)
			end = all.size();
		std::string line;
		// Runs of blanks, which Csound pads its messages with, become one space.
		for (char c : trimmed(all.substr(start, end - start))) {
			if (!(c == ' ' || c == '\t') || line.empty() || line.back() != ' ')
				line += (c == '\t' ? ' ' : c);
		}
		if (!line.empty())
			lines.push_back(line);
		start = end + 1;
	}
	if (lines.empty())
		return "";
	std::string what = lines[0];
	if (what.compare(0, 7, "error: ") == 0)
		what = trimmed(what.substr(7));
	// A token that is a line end leaves "(token "" open on this line: dropped.
	size_t token = what.rfind(" (token \"");
	if (token != std::string::npos && std::count(what.begin() + (long) token, what.end(), '"') % 2 == 1)
		what = what.substr(0, token);
	for (size_t i = 1; i < lines.size() && i < 4; i++) {
		size_t at = lines[i].find("line ");
		if (at == std::string::npos)
			continue;
		size_t colon = lines[i].find(':', at);
		if (colon != std::string::npos && colon > at + 5)
			return lines[i].substr(at, colon - at) + ": " + what;
	}
	return what;
}

std::string OstrelParamQuantity::getDisplayValueString() {
	const float v = getValue();
	if (kind == "combobox" && !texts.empty()) {
		float index = std::isfinite(v) ? std::floor(v - 1.f) : 0.f;
		index = std::min(std::max(index, 0.f), (float) texts.size() - 1.f);
		return texts[(size_t) index];
	}
	if (kind == "button" || kind == "checkbox") {
		const int n = std::isfinite(v) && v >= 1.f ? 1 : 0;
		if (texts.size() >= 2)
			return texts[(size_t) n];
		return n ? "on" : "off";
	}
	return rack::engine::ParamQuantity::getDisplayValueString();
}

// Csound leaves a performance step by a jump (csound->LongJmp) when the
// orchestra calls exitnow or meets a fatal error. Its own target is set only
// by the first step after the start, in that step's frame, and stays stale
// afterwards: once the engine runs a later step on another thread or at
// another stack depth, the jump aborts the process or returns into whatever
// that old frame holds now. The module therefore routes the instance's jumps
// to a target set by the step that is running, on its own thread.
struct StepJump {
	/** The instance whose step is running on this thread. */
	CSOUND* csound;
	/** The resume point in performStep's frame (__builtin_setjmp's buffer). */
	void** target;
	/** The step this one interrupted on the same thread, if any. */
	StepJump* outer;
};
static int performStep(OstrelRackModule* module);

// What a parameter may send to Csound. Controls that snap (an increment of 1
// or more), buttons, checkboxes and comboboxes take whole values only.
static OstrelParameterBounds boundsOf(const OstrelControl& control) {
	auto entry = [&](size_t i) { return i < control.range.size() && std::isfinite(control.range[i]) ? control.range[i] : 0.f; };
	OstrelRackModule::ParameterBounds b;
	b.min = std::min(entry(0), entry(1));
	b.max = std::max(entry(0), entry(1));
	b.whole = control.type != "rslider" || entry(4) >= 1.f;
	if (b.whole && std::ceil(b.min) <= std::floor(b.max)) {
		b.min = std::ceil(b.min);
		b.max = std::floor(b.max);
	}
	else {
		b.whole = false;
	}
	float fallback = entry(2);
	if (b.whole)
		fallback = std::round(fallback);
	b.fallback = std::min(std::max(fallback, b.min), b.max);
	return b;
}

static inline float holdToBounds(const OstrelRackModule::ParameterBounds& b, float v) {
	if (std::isnan(v))
		return b.fallback;
	// Halves round away from zero, as the host's own snapping rounds them.
	if (b.whole)
		v = std::round(v);
	return v < b.min ? b.min : v > b.max ? b.max : v;
}

double OstrelRackModule::compileDeadlineSeconds = OSTREL_COMPILE_DEADLINE_SECONDS;

// The name a parameter's tooltip gives it: the caption of a knob or checkbox,
// else its channel; "" leaves the host's "#N".
static std::string parameterLabel(const OstrelControl& control) {
	if ((control.type == "rslider" || control.type == "checkbox") && !control.items.empty() && !trimmed(control.items[0]).empty())
		return control.items[0];
	return control.channel;
}

void OstrelRackModule::configureParameters(const std::vector<OstrelControl>& records, std::vector<ParameterBounds>& bounds) {
	// The host's patch, reset and randomize code reads one quantity per
	// parameter, so the quantity list keeps the parameter list's length: the
	// parameters the .csd describes are configured from it, the rest as
	// config() left them.
	bounds.clear();
	int parameterIndex = 0;
	int unplacedParameters = 0;
	for (const OstrelControl& control : records) {
		if (!control.isParameter)
			continue;
		if (parameterIndex >= (int) params.size()) {
			unplacedParameters++;
			continue;
		}
		configParam<OstrelParamQuantity>(parameterIndex, control.range[0], control.range[1], control.range[2], parameterLabel(control), "", 0.f, 1.f, 0.f);
		OstrelParamQuantity* quantity = dynamic_cast<OstrelParamQuantity*>(paramQuantities[(size_t) parameterIndex]);
		if (quantity) {
			quantity->kind = control.type;
			quantity->texts = control.items;
		}
		bounds.push_back(boundsOf(control));
		parameterIndex++;
	}
	// Parameters an earlier version of the file described go back to config()'s default.
	for (int j = parameterIndex; j < configuredParameters; j++)
		configParam(j, 0.f, 1.f, 0.f);
	configuredParameters = parameterIndex;
	if (unplacedParameters > 0) {
		warnLine("The interface section describes " + std::to_string(parameterIndex + unplacedParameters) + " parameter controls; only the first " +
		         std::to_string(params.size()) + " become parameters");
	}
}

// The status line after the first compile.
static void noteFirstCompile(OstrelRackModule* m, const OstrelInstance& instance) {
	if (m->csoundResult != 0) {
		const std::string& refusal = m->shared->request.refusal;
		const std::string why = !refusal.empty() ? refusal : m->messages ? m->messages->firstError() : "";
		setError(m->shared.get(), why.empty() ? "Csound could not compile" : "Csound could not compile: " + why);
	}
	setNotice(m->shared.get(), instance.forcedRateNotice);
}

// The modification time in nanoseconds and the size of the file; -1, -1 when it cannot be read.
static void stampOf(const std::string& path, int64_t stamp[2]) {
	struct stat status;
	if (stat(path.c_str(), &status) != 0) {
		stamp[0] = stamp[1] = -1;
		return;
	}
	stamp[0] = (int64_t) status.st_mtim.tv_sec * 1000000000 + (int64_t) status.st_mtim.tv_nsec;
	stamp[1] = (int64_t) status.st_size;
}

OstrelRackModule::OstrelRackModule() {
	config(OSTREL_PARAMETER_COUNT, 2, 2, 2);
	shared = std::make_shared<OstrelModuleShared>();
	CompileRequest& request = shared->request;
	request.path = pluginInstance->path + "/" + pluginInstance->slug + ".csd";

	stampOf(request.path, fileStamp);
	lastFileLook = std::chrono::steady_clock::now();
	bool readable = false;
	request.refusal = refusalOf(request.path, &readable);
	if (!request.refusal.empty())
		warnLine(request.refusal);

	// A file that is not a regular one is not read at all: the panel stays empty.
	if (readable)
		controls = OstrelParser::getOstrelControlVector(request.path);

	configureParameters(controls, parameterBounds);

	lightCount = (int) countOf(controls, "light");
	cvOutputControls = OstrelParser::getAudioChannels(controls, "cvoutput");
	cvInputControls = OstrelParser::getAudioChannels(controls, "cvinput");
	inputs.resize(cvInputControls.size());
	lights.resize(lightCount);
	outputs.resize(cvOutputControls.size());

	request.controls = controls;
	request.cvOutputControls = cvOutputControls;
	request.cvInputControls = cvInputControls;
	request.parameterCount = params.size();
	request.inputs = inputs.data();
	request.outputs = outputs.data();
	const float sampleRate = (APP && APP->engine) ? APP->engine->getSampleRate() : 0.f;
	shared->compiledSampleRate.store(sampleRate);

	// The compile runs on a worker, so that an orchestra whose header or init
	// pass never ends cannot hold the thread adding the module. Past the
	// deadline the module stays silent with its panel; the worker is left to
	// it, and a compile that ends late is taken up at a block boundary.
	struct FirstCompile {
		std::mutex mutex;
		std::condition_variable done;
		bool finished = false;
		bool abandoned = false;
		OstrelInstance* instance = NULL;
	};
	// The service thread is one for the process, shared by every copy of the
	// plug-in the host loaded (its get() is one symbol for all of them), and it
	// ends this module's shared state, whose code lives in this copy's library:
	// so every copy that adds a module stays loaded, not only the first.
	keepLibraryLoaded();
	ServiceThread::get().add(shared);
	if (!std::isfinite(compileDeadlineSeconds)) {
		OstrelInstance* instance = prepareInstance(request, sampleRate);
		swapInstance(*instance);
		noteFirstCompile(this, *instance);
		delete instance;
		return;
	}
	std::shared_ptr<FirstCompile> first = std::make_shared<FirstCompile>();
	std::shared_ptr<OstrelModuleShared> sharedForWorker = shared;
	std::thread worker([first, sharedForWorker, sampleRate] {
		OstrelInstance* instance = prepareInstance(sharedForWorker->request, sampleRate);
		std::lock_guard<std::mutex> lock(first->mutex);
		first->finished = true;
		if (!first->abandoned) {
			first->instance = instance;
			first->done.notify_all();
			return;
		}
		if (instance->compileResult == 0 && !sharedForWorker->closed.load()) {
			reportLine(rack::logger::INFO_LEVEL, sharedForWorker->request.path + ": the compile ended late; the module starts playing");
			setError(sharedForWorker.get(), "");
			setNotice(sharedForWorker.get(), instance->forcedRateNotice);
			offerInstance(sharedForWorker.get(), instance);
		}
		else {
			delete instance;
		}
	});
	OstrelInstance* instance = NULL;
	{
		std::unique_lock<std::mutex> lock(first->mutex);
		auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(compileDeadlineSeconds);
		first->done.wait_until(lock, deadline, [&] { return first->finished; });
		if (first->finished)
			instance = first->instance;
		else
			first->abandoned = true;
	}
	if (instance) {
		worker.join();
		swapInstance(*instance);
		noteFirstCompile(this, *instance);
		delete instance;
	}
	else {
		keepLibraryLoaded();
		worker.detach();
		shared->awaitingLateCompile.store(true);
		csoundResult = CSOUND_ERROR;
		setError(shared.get(), "Csound has not finished compiling after " + formatNumber(compileDeadlineSeconds) + " s; the module is silent");
		warnLine(request.path + ": Csound has not finished compiling after " + formatNumber(compileDeadlineSeconds) +
		         " s: the orchestra's header or an init pass loops for ever or takes too long. The module stays silent; it starts "
		         "playing if the compile ends");
	}
}

void OstrelRackModule::swapInstance(OstrelInstance& instance) {
	std::swap(csound, instance.csound);
	std::swap(messages, instance.messages);
	std::swap(cvOutputChannels, instance.cvOutputChannels);
	std::swap(cvInputChannels, instance.cvInputChannels);
	std::swap(parameterChannels, instance.parameterChannels);
	std::swap(lightChannels, instance.lightChannels);
	std::swap(cvInputLinks, instance.cvInputLinks);
	std::swap(cvOutputLinks, instance.cvOutputLinks);
	std::swap(polyInputLinks, instance.polyInputLinks);
	std::swap(polyOutputLinks, instance.polyOutputLinks);
	std::swap(ksmps, instance.ksmps);
	std::swap(zeroDBFS, instance.zeroDBFS);
	std::swap(outputScale, instance.outputScale);
	std::swap(outputScaleIsExact, instance.outputScaleIsExact);
	std::swap(csoundSampleRate, instance.sampleRate);
	std::swap(csoundResult, instance.compileResult);
}

OstrelRackModule::~OstrelRackModule() {
	shared->closed.store(true);
	reportEnd(shared.get());
	delete shared->pending.exchange(NULL);
	delete shared->reloaded.exchange(NULL);
	destroyRetired(shared.get());
	// A step that never returned still runs in this instance on the engine
	// thread: it is left as it is, never touched again.
	if (shared->stepClock.load() & 1) {
		warnLine(shared->request.path + ": the module is removed while its performance step still runs; its Csound instance is left behind");
		csound = NULL;
	}
	cvInputChannels.clear();
	cvOutputChannels.clear();
	delete csound;
	csound = NULL;
	delete messages;
	messages = NULL;
}

void OstrelRackModule::onSampleRateChange() {
	if (csoundResult != 0 || !csound || !APP || !APP->engine)
		return;
	shared->wantedSampleRate.store(APP->engine->getSampleRate());
}

bool OstrelRackModule::hasPendingInstance() const {
	return shared->pending.load() != NULL;
}

void OstrelRackModule::writeParameters() {
	for (size_t j = 0; j < parameterChannels.size(); j++) {
		const float v = params[j].getValue();
		const float held = holdToBounds(parameterBounds[j], v);
		// The parameter itself is held, so that the panel shows what Csound gets.
		if (!(held == v))
			params[j].setValue(held);
		if (parameterChannels[j])
			*parameterChannels[j] = (MYFLT) held;
	}
}

void OstrelRackModule::silenceOutputs() {
	// Every channel: a polyphonic output keeps its count but falls silent on all of them.
	for (rack::engine::Output& output : outputs) {
		for (int c = 0; c < rack::engine::PORT_MAX_CHANNELS; c++)
			output.setVoltage(0.f, c);
	}
	for (rack::engine::Light& light : lights)
		light.setBrightness(0.f);
}

// At a block boundary: the instance compiled for the new rate takes over.
// The CV inputs of the block being filled move with it, the parameters are
// written at once, and the old instance goes back for the service thread to
// destroy. Nothing here allocates: vectors change hands by swapping.
__attribute__((cold, noinline)) static void takeUpPendingInstance(OstrelRackModule* m, OstrelModuleShared* shared) {
	OstrelInstance* next = shared->pending.exchange(NULL, std::memory_order_acquire);
	if (!next)
		return;
	if (m->csound && next->cvInputChannels.size() == m->cvInputChannels.size()) {
		const int samples = std::min(m->ksmps, next->ksmps);
		for (size_t k = 0; k < m->cvInputChannels.size(); k++) {
			if (m->cvInputChannels[k] && next->cvInputChannels[k])
				std::memcpy(next->cvInputChannels[k], m->cvInputChannels[k], sizeof(MYFLT) * (size_t) samples);
		}
		// And every channel of a polyphonic input that both instances exchange.
		for (const OstrelPolyLink& from : m->polyInputLinks) {
			for (const OstrelPolyLink& to : next->polyInputLinks) {
				if (to.port != from.port)
					continue;
				for (int c = 0; c < std::min(from.channels, to.channels); c++)
					std::memcpy(to.voices[c], from.voices[c], sizeof(MYFLT) * (size_t) samples);
			}
		}
	}
	m->swapInstance(*next);
	// The bounds go with the channels they hold values for.
	std::swap(m->parameterBounds, next->parameterBounds);
	if (next->carriesParameters) {
		// A reload: the values carried over to the new file's parameters.
		for (size_t j = 0; j < next->startValues.size() && j < m->params.size(); j++)
			m->params[j].setValue(next->startValues[j]);
		shared->endReported.store(false, std::memory_order_relaxed);
		shared->ended.store(false, std::memory_order_release);
	}
	m->writeParameters();
	shared->awaitingLateCompile.store(false, std::memory_order_relaxed);
	shared->retired.store(next, std::memory_order_release);
}

// One sample of a polyphonic input into its channels' buffers. A cable of
// one channel reaches every channel, as the host's own polyphonic modules
// read a monophonic cable on a polyphonic input; channels a polyphonic cable
// does not carry read 0, and so does every channel of an unplugged jack.
static inline void readPolyInput(const OstrelPolyLink& link, int index) {
	const rack::engine::Port* port = link.port;
	const int carried = port->channels;
	if (carried <= 1) {
		const MYFLT v = (MYFLT) port->voltages[0];
		for (int c = 0; c < link.channels; c++)
			link.voices[c][index] = v;
		return;
	}
	const int n = carried < link.channels ? carried : link.channels;
	int c = 0;
	for (; c < n; c++)
		link.voices[c][index] = (MYFLT) port->voltages[c];
	for (; c < link.channels; c++)
		link.voices[c][index] = 0;
}

// One sample of a polyphonic output: the channels it presents in this block.
template <bool exact>
static inline void writePolyOutput(const OstrelPolyLink& link, int index, double scale, float level) {
	float* voltages = link.port->voltages;
	for (int c = 0; c < link.presented; c++)
		voltages[c] = OstrelRackModule::outputVoltage(link.voices[c][index], exact, scale, level);
}

// One sample of every polyphonic jack.
__attribute__((noinline)) static void exchangePolySample(OstrelRackModule* m, int index) {
	for (const OstrelPolyLink& link : m->polyInputLinks)
		readPolyInput(link, index);
	const double scale = m->outputScale;
	const float level = m->zeroDBFS;
	if (m->outputScaleIsExact) {
		for (const OstrelPolyLink& link : m->polyOutputLinks)
			writePolyOutput<true>(link, index, scale, level);
	}
	else {
		for (const OstrelPolyLink& link : m->polyOutputLinks)
			writePolyOutput<false>(link, index, scale, level);
	}
}

// Before a block: each polyphonic input tells the orchestra how many channels
// its cable carries (0 when unplugged).
static inline void writeInputCounts(const std::vector<OstrelPolyLink>& links) {
	for (const OstrelPolyLink& link : links) {
		if (link.countChannel)
			*link.countChannel = (MYFLT) link.port->channels;
	}
}

// After a block: each polyphonic output presents the channels its count
// channel asks for, rounded and held to 1..its channels (all of them where
// the count is not a number or Csound refused its channel). The count
// changes here only, at block boundaries.
static inline void presentOutputCounts(std::vector<OstrelPolyLink>& links) {
	for (OstrelPolyLink& link : links) {
		const MYFLT wanted = link.countChannel ? *link.countChannel : (MYFLT) link.channels;
		int count = link.channels;
		if (wanted < (MYFLT) link.channels)
			count = wanted >= 1 ? (int) (wanted + 0.5) : 1;
		if (count != link.presented || link.port->channels != count) {
			link.presented = count;
			link.port->setChannels(count);
		}
	}
}

void OstrelRackModule::process(const ProcessArgs& args) {
	(void) args;
	OstrelModuleShared* const s = shared.get();
	if (__builtin_expect(csoundResult != 0, 0)) {
		// Silent, unless a compile that ran past its deadline has ended since.
		if (!s->awaitingLateCompile.load(std::memory_order_relaxed) || !s->pending.load(std::memory_order_relaxed) ||
		    s->retired.load(std::memory_order_relaxed))
			return;
		takeUpPendingInstance(this, s);
		ksmpsIndex = ksmps;
		if (csoundResult != 0)
			return;
	}

	if (ksmpsIndex == ksmps) {
		if (__builtin_expect(s->pending.load(std::memory_order_relaxed) != NULL, 0) && !s->retired.load(std::memory_order_relaxed))
			takeUpPendingInstance(this, s);
		ksmpsIndex = 0;
		writeInputCounts(polyInputLinks);
		const uint64_t clock = 2 * (uint64_t) blocksPerformed;
		s->stepClock.store(clock + 1, std::memory_order_relaxed);
		csoundResult = performStep(this);
		s->stepClock.store(clock + 2, std::memory_order_relaxed);
		blocksPerformed++;
		if (__builtin_expect(csoundResult != 0, 0)) {
			silenceOutputs();
			s->endResult.store(csoundResult, std::memory_order_relaxed);
			s->ended.store(true, std::memory_order_release);
			return;
		}
		if (!parameterChannels.empty())
			writeParameters();
		for (size_t i = 0; i < lightChannels.size(); i++)
			lights[i].setBrightness(lightChannels[i] ? finiteFloat(*lightChannels[i]) : 0.f);
		presentOutputCounts(polyOutputLinks);
	}

	const int index = ksmpsIndex;
	for (const CvLink& link : cvInputLinks)
		link.buffer[index] = (MYFLT) link.port->getVoltage();
	// The scaling is read once: the stores to the ports could otherwise alias it.
	const double scale = outputScale;
	const float level = zeroDBFS;
	if (outputScaleIsExact) {
		for (const CvLink& link : cvOutputLinks)
			link.port->setVoltage(outputVoltage(link.buffer[index], true, scale, level));
	}
	else {
		for (const CvLink& link : cvOutputLinks)
			link.port->setVoltage(outputVoltage(link.buffer[index], false, scale, level));
	}
	// One test keeps the polyphonic exchange out of the way of files without polyphonic jacks.
	if (__builtin_expect(!polyInputLinks.empty() || !polyOutputLinks.empty(), 0))
		exchangePolySample(this, index);
	ksmpsIndex = index + 1;
}

int ostrelrackModuleState(rack::engine::Module* module, OstrelModuleState* state) {
	OstrelRackModule* m = dynamic_cast<OstrelRackModule*>(module);
	if (!m || !state)
		return 0;
	state->ksmps = m->ksmps;
	state->csoundResult = m->csoundResult;
	state->blocksPerformed = m->blocksPerformed;
	state->zeroDBFS = m->zeroDBFS;
	return 1;
}

rack::plugin::Model* modelOstrelRack = rack::createModel<OstrelRackModule, OstrelRackWidget>("OstrelRack");

// The table of functions Csound hands its opcodes, where csound->LongJmp lives.
// Its header defines macros that clash with the C++ library, so it comes last:
// only the routing of jumps below uses it.
#include <csound/csdl.h>

// The step running on this thread, and the code its jump was asked to leave
// with. Kept per thread, they need no lock: a jump always happens on the
// thread of the step it leaves, and a jump from any other thread (one of
// Csound's own) finds no step of its instance here and takes Csound's way.
static thread_local StepJump* runningStep = NULL;
static thread_local int stepExitCode = 0;
// Csound's own jump, the same function for every instance.
static std::atomic<void (*)(CSOUND*, int)> csoundLongJmp{NULL};

#ifdef OSTREL_ASAN
#include <sanitizer/asan_interface.h>
#endif

// Csound's own opcodes and its error path all jump through csound->LongJmp.
CS_NORETURN static void leaveStep(CSOUND* cs, int code) {
	for (StepJump* step = runningStep; step; step = step->outer) {
		if (step->csound == cs) {
			stepExitCode = code;
#ifdef OSTREL_ASAN
			// The frames jumped over leave the stack; tell the sanitizer.
			__asan_handle_no_return();
#endif
			__builtin_longjmp(step->target, 1);
		}
	}
	csoundLongJmp.load()(cs, code);
	std::abort();
}

// Called once per instance, after it compiled (on a compile thread).
static void routeJumpsToSteps(CSOUND* cs) {
	void (*expected)(CSOUND*, int) = NULL;
	csoundLongJmp.compare_exchange_strong(expected, cs->LongJmp);
	cs->LongJmp = leaveStep;
}

// The result Csound's own step returns after a jump with that code: never 0.
static int resultOfExit(int code) {
	int n = (code < 0 ? CSOUND_EXITJMP_SUCCESS + code : CSOUND_EXITJMP_SUCCESS - code) & (CSOUND_EXITJMP_SUCCESS - 1);
	if (n == 0)
		n = CSOUND_EXITJMP_SUCCESS;
	return (n - CSOUND_EXITJMP_SUCCESS) | CSOUND_EXITJMP_SUCCESS;
}

// A jump skips the release of the lock that Csound holds during a step, and
// only this thread can release it now: any other thread touching the
// instance, the host deleting the module included, would wait for it
// forever. The performance has ended for good, so the instance is destroyed
// here, once: the one exception to destroying instances off the engine
// thread. The module then stays silent (its caller sets the outputs to 0 V).
static void endAfterJump(OstrelRackModule* m) {
	m->cvInputLinks.clear();
	m->cvOutputLinks.clear();
	m->polyInputLinks.clear();
	m->polyOutputLinks.clear();
	m->parameterChannels.clear();
	m->lightChannels.clear();
	delete m->csound;
	m->csound = NULL;
}

// One performance step, with the instance's jumps routed to this frame. Kept
// out of process() so that the jump target costs process() nothing; called
// at a block boundary, with ksmpsIndex back at 0. The compiler's own
// setjmp pair keeps only the frame, the stack pointer and the resume address
// (the compiler saves the registers this function needs): the C library's
// setjmp costs several times as much, a few percent of a one-sample block.
// afterJump(cs) runs on this thread when the step left by a jump.
template <class AfterJump>
__attribute__((noinline)) static int guardedStep(CSOUND* cs, AfterJump afterJump) {
	void* target[5];
	StepJump step;
	step.csound = cs;
	step.target = target;
	step.outer = runningStep;
	if (__builtin_setjmp(target) != 0) {
		runningStep = step.outer;
		afterJump();
		return resultOfExit(stepExitCode);
	}
	runningStep = &step;
	int result = csoundPerformKsmps(step.csound);
	runningStep = step.outer;
	return result;
}

static int performStep(OstrelRackModule* module) {
	return guardedStep(module->csound->GetCsound(), [module] { endAfterJump(module); });
}

// The first block of an instance compiled for a new rate, run on its compile
// thread: Csound allocates its instruments and runs their init passes in it,
// which the engine thread must not wait for. Its outputs are never heard. An
// instance that left its first step by a jump is destroyed here, the one
// thread that may.
static int warmUpStep(OstrelInstance* instance) {
	return guardedStep(instance->csound->GetCsound(), [instance] {
		delete instance->csound;
		instance->csound = NULL;
	});
}

// ---------------------------------------------------------------------------
// Reloading the file

// Looking twice a second costs one stat() call per module on the interface
// thread, far less than a watching thread per module would.
static const std::chrono::milliseconds FILE_LOOK_PERIOD(500);

// The value each parameter record of next starts from: that of the first
// parameter of the running file with the same channel, else the record's default.
static std::vector<float> carriedValues(const OstrelRackModule* m, const std::vector<OstrelControl>& running, const std::vector<OstrelControl>& next) {
	std::map<std::string, float> byChannel;
	size_t j = 0;
	for (const OstrelControl& control : running) {
		if (!control.isParameter || j >= (size_t) m->configuredParameters)
			continue;
		byChannel.emplace(control.channel, m->params[j].value);
		j++;
	}
	std::vector<float> values;
	for (const OstrelControl& control : next) {
		if (!control.isParameter || values.size() >= m->params.size())
			continue;
		auto found = control.channel.empty() ? byChannel.end() : byChannel.find(control.channel);
		values.push_back(found != byChannel.end() ? found->second : control.range[2]);
	}
	return values;
}

void OstrelRackModule::watchFile() {
	const auto now = std::chrono::steady_clock::now();
	if (now - lastFileLook < FILE_LOOK_PERIOD || isReloading())
		return;
	lastFileLook = now;
	int64_t stamp[2];
	stampOf(shared->request.path, stamp);
	if (stamp[0] == fileStamp[0] && stamp[1] == fileStamp[1])
		return;
	reportLine(rack::logger::INFO_LEVEL, shared->request.path + " changed on disk; reloading it");
	reload();
}

bool OstrelRackModule::isReloading() const {
	return shared->reloading.load();
}

void OstrelRackModule::reload() {
	if (shared->reloading.load())
		return;
	CompileRequest request;
	{
		std::lock_guard<std::mutex> lock(shared->requestMutex);
		request = shared->request;
	}
	stampOf(request.path, fileStamp);
	lastFileLook = std::chrono::steady_clock::now();
	request.refusal = refusalOf(request.path, NULL);
	if (!request.refusal.empty()) {
		setError(shared.get(), "Reload failed: " + request.refusal + "; the previous version plays on");
		warnLine("Reload failed: " + request.refusal + "; the previous version plays on");
		return;
	}
	std::vector<OstrelControl> next = OstrelParser::getOstrelControlVector(request.path);

	// The host's cables hold ports by module and index, and its panel holds
	// one widget per port and light: the module keeps the numbers it was made
	// with, and a file that changes them waits for the module to be added again.
	const size_t counts[3] = {countOf(next, "cvinput"), countOf(next, "cvoutput"), countOf(next, "light")};
	const size_t have[3] = {inputs.size(), outputs.size(), lights.size()};
	if (counts[0] != have[0] || counts[1] != have[1] || counts[2] != have[2]) {
		auto count = [](size_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); };
		auto three = [&](const size_t* n) { return count(n[0], "CV input") + ", " + count(n[1], "CV output") + " and " + count(n[2], "light"); };
		const std::string line = "Reload refused: the file now has " + three(counts) + ", the module " + three(have) +
		                         "; add the module again to change them. The previous version plays on";
		setError(shared.get(), line);
		warnLine(request.path + ": " + line);
		return;
	}

	// The new instance starts with the carried-over values in its channels.
	std::vector<float> values = carriedValues(this, controls, next);
	size_t j = 0;
	for (OstrelControl& control : next) {
		if (control.isParameter && j < values.size())
			control.value = values[j++];
	}
	request.controls = next;
	request.cvOutputControls = OstrelParser::getAudioChannels(next, "cvoutput");
	request.cvInputControls = OstrelParser::getAudioChannels(next, "cvinput");
	reloadControls = next;
	float rate = shared->wantedSampleRate.load();
	if (!(rate > 0.f))
		rate = shared->compiledSampleRate.load();

	shared->reloading.store(true);
	keepLibraryLoaded();
	std::shared_ptr<OstrelModuleShared> sharedForWorker = shared;
	std::thread([sharedForWorker, request, rate] {
		OstrelInstance* instance = prepareInstance(request, rate);
		if (instance->compileResult == 0) {
			const int first = warmUpStep(instance);
			if (first != 0)
				instance->compileResult = first;
		}
		if (sharedForWorker->closed.load())
			delete instance;
		else
			delete sharedForWorker->reloaded.exchange(instance);
	}).detach();
}

bool OstrelRackModule::finishReload() {
	OstrelInstance* instance = shared->reloaded.exchange(NULL);
	if (!instance)
		return false;
	shared->reloading.store(false);
	if (instance->compileResult != 0) {
		std::string why = instance->messages->firstError();
		if (why.empty())
			why = instance->csound ? "Csound could not compile the file" : "the performance ended in its first block";
		const std::string line = "Reload failed: " + why + "; the previous version plays on";
		setError(shared.get(), line);
		warnLine(shared->request.path + ": " + line);
		delete instance;
		return false;
	}

	std::vector<float> values = carriedValues(this, controls, reloadControls);
	controls.swap(reloadControls);
	reloadControls.clear();
	cvOutputControls = OstrelParser::getAudioChannels(controls, "cvoutput");
	cvInputControls = OstrelParser::getAudioChannels(controls, "cvinput");
	configureParameters(controls, instance->parameterBounds);
	// configParam() set the defaults: the values go back at once, and again
	// when the engine thread takes the instance up, after the running one's
	// last block held them to its own bounds.
	for (size_t j = 0; j < values.size(); j++)
		params[j].setValue(values[j]);
	instance->startValues = values;
	instance->carriesParameters = true;
	{
		std::lock_guard<std::mutex> lock(shared->requestMutex);
		shared->request.controls = controls;
		shared->request.cvOutputControls = cvOutputControls;
		shared->request.cvInputControls = cvInputControls;
		shared->requestGeneration++;
	}
	// The engine's rate changed while the reload compiled: the service thread
	// compiles the new file again at that rate.
	const float wanted = shared->wantedSampleRate.load();
	if (wanted > 0.f && wanted != instance->requestedSampleRate)
		shared->compiledSampleRate.store(0.f);
	setError(shared.get(), "");
	setNotice(shared.get(), instance->forcedRateNotice);
	reportLine(rack::logger::INFO_LEVEL, shared->request.path + ": reloaded");
	// A module silent since its compile failed or its performance ended takes
	// the instance up as it would a late first compile.
	shared->awaitingLateCompile.store(true);
	offerInstance(shared.get(), instance);
	return true;
}

std::string OstrelRackModule::statusLine() const {
	std::lock_guard<std::mutex> lock(shared->statusMutex);
	if (!shared->errorStatus.empty())
		return shared->errorStatus;
	if (shared->ended.load(std::memory_order_acquire)) {
		const int result = shared->endResult.load();
		return result < 0 ? "Performance ended: a performance step failed" :
		       (result & CSOUND_EXITJMP_SUCCESS) ? "Performance ended: the orchestra called exitnow" : "Performance ended: the score ended";
	}
	return shared->noticeStatus;
}
