#include "Instance.hpp"
#include "PolyBlocks.hpp"
#include "StepGuard.hpp"

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

// Csound's channel kinds: a kind combined with the direction seen from Csound.
static const int AUDIO_OUTPUT_CHANNEL = CSOUND_AUDIO_CHANNEL | CSOUND_OUTPUT_CHANNEL;  // 34
static const int AUDIO_INPUT_CHANNEL = CSOUND_AUDIO_CHANNEL | CSOUND_INPUT_CHANNEL;    // 18
static const int CONTROL_INPUT_CHANNEL = CSOUND_CONTROL_CHANNEL | CSOUND_INPUT_CHANNEL;
static const int CONTROL_OUTPUT_CHANNEL = CSOUND_CONTROL_CHANNEL | CSOUND_OUTPUT_CHANNEL;

// Csound must be set up once before its first instance: once per loaded copy
// of the plug-in, each of which carries a Csound of its own. A library
// embedded in a host installs no signal handlers and no exit hook of its own.
static void initializeCsoundOnce() {
	static std::once_flag once;
	std::call_once(once, [] { csoundInitialize(CSOUNDINIT_NO_SIGNAL_HANDLER | CSOUNDINIT_NO_ATEXIT); });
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
	link.rows = NULL;
	link.stride = 0;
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
		links.push_back(OstrelCvLink{first, port, NULL});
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

// Resolves the buffer of each CV port's channel and links the port to it,
// keeping the buffers in *channels when given; a refused channel leaves its
// port without a link, and says so. Entry i of `jacks` is the record of port i.
static void linkCvChannels(CSOUND* cs, const std::vector<OstrelControl>& records, const std::vector<size_t>& jacks, int kind,
                           rack::engine::Port* ports, std::vector<MYFLT*>* channels, std::vector<OstrelCvLink>& links,
                           std::vector<OstrelPolyLink>& polyLinks, const char* refused, const char* port, const char* consequence) {
	if (channels)
		channels->assign(jacks.size(), NULL);
	for (size_t i = 0; i < jacks.size(); i++) {
		const OstrelControl& record = records[jacks[i]];
		MYFLT* const buffer = channelPointer(cs, record.channel, kind);
		if (channels)
			(*channels)[i] = buffer;
		if (!buffer)
			warnLine(refused + record.channel + port + std::to_string(i) + consequence);
		else if (record.channels > 1)
			linkPolyJack(cs, record, kind, buffer, &ports[i], links, polyLinks,
			             (kind == AUDIO_INPUT_CHANNEL ? "input " : "output ") + std::to_string(i));
		else
			links.push_back(OstrelCvLink{buffer, &ports[i], NULL});
	}
}

// The file on disk when it still holds the request's text (or the request
// keeps none), else the request's text. Compiling the text, Csound finds the
// files the orchestra names (includes, sound files) beside the .csd, as it
// does for the file itself.
static int compileFile(Csound* csound, const OstrelCompileRequest& request) {
	if (!request.text || request.text->empty() || ostrelFileHolds(request.path, *request.text))
		return csound->Compile(request.path.c_str());
	const std::string folder = ostrelFolderOf(request.path);
	for (const char* variable : {"INCDIR", "SSDIR", "SFDIR", "SADIR", "MFDIR"}) {
		std::string option = std::string("--env:") + variable + "+=" + folder;
		csound->SetOption(&option[0]);
	}
	const int result = csound->CompileCsdText(request.text->c_str());
	return result != 0 ? result : csound->Start();
}

// Starts Csound for the request and compiles its file; the instance's result
// says whether it compiled. A refused file never reaches Csound.
static void compile(OstrelInstance* instance, const OstrelCompileRequest& request, float sampleRate) {
	instance->requestedSampleRate = sampleRate;
	instance->csound.reset(new Csound());
	Csound* csound = instance->csound.get();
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
	csound->SetHostData(instance->messages.get());
	csound->SetMessageCallback(CompileMessageCallback);
	instance->result = request.refusal.empty() ? compileFile(csound, request) : CSOUND_ERROR;
	if (instance->result != 0) {
		warnLine("Csound could not compile");
		const std::string why = request.refusal.empty() ? instance->messages->firstError() : "";
		if (!why.empty())
			warnLine("Csound's first error: " + why);
		return;
	}
	instance->ksmps = csound->GetKsmps();
	instance->sampleRate = csound->GetSr();
	if (sampleRate > 0.f && instance->sampleRate != (double) sampleRate) {
		warnLine(request.path + ": the file's options set the sample rate to " + formatNumber(instance->sampleRate) + " Hz, but the engine runs at " +
		         formatNumber(sampleRate) + " Hz; the orchestra plays at the wrong pitch and speed");
		instance->forcedRateNotice = "The file forces " + formatNumber(instance->sampleRate) + " Hz; the engine runs at " + formatNumber(sampleRate) +
		                             " Hz, so pitch and speed are wrong";
	}
}

// The per-block exchange goes through the control channels' buffers,
// resolved once here, instead of looking every channel up by name. Every
// record first primes its channel with its value.
static void linkControlChannels(OstrelInstance* instance, const std::vector<OstrelControl>& records, const OstrelLayout& layout) {
	Csound* csound = instance->csound.get();
	CSOUND* cs = csound->GetCsound();
	for (const OstrelControl& control : records)
		csound->SetChannel(control.channel.c_str(), (double) control.value);
	RefusalReasons reasons(cs);
	for (size_t r = 0; r < records.size(); r++) {
		const OstrelControl& control = records[r];
		const OstrelLayout::Slot slot = layout.slots[r];
		if (slot.numbering == OstrelNumbering::PARAMETER && slot.id >= 0) {
			MYFLT* pointer = channelPointer(cs, control.channel, CONTROL_INPUT_CHANNEL);
			if (!pointer) {
				warnLine("Csound refused the " + control.type + " channel \"" + control.channel + "\": " + reasons.of(control.channel) +
				         "; parameter " + std::to_string(slot.id) + " does not reach Csound");
			}
			instance->parameterChannels.push_back(pointer ? pointer : &instance->refusedChannels->parameter);
			instance->parameterBounds.push_back(OstrelParameterBounds::of(control));
			instance->sentValues.push_back(NAN);
		}
		else if (slot.numbering == OstrelNumbering::LIGHT) {
			MYFLT* pointer = channelPointer(cs, control.channel, CONTROL_OUTPUT_CHANNEL);
			if (!pointer) {
				warnLine("Csound refused the light channel \"" + control.channel + "\": " + reasons.of(control.channel) + "; light " +
				         std::to_string(slot.id) + " stays dark");
			}
			instance->lightChannels.push_back(pointer ? pointer : &instance->refusedChannels->light);
		}
	}
}

// Every CV output of one channel gets a block of voltages of its own, and
// every polyphonic jack a block of rows, in one buffer that moves with the
// instance.
static void allocateBlocks(OstrelInstance* instance) {
	const size_t ksmps = (size_t) instance->ksmps;
	size_t floats = instance->cvOutputLinks.size() * ksmps;
	for (std::vector<OstrelPolyLink>* links : {&instance->polyInputLinks, &instance->polyOutputLinks}) {
		for (OstrelPolyLink& link : *links) {
			link.stride = ostrelRowStride(link.channels);
			floats += (size_t) link.stride * ksmps;
		}
	}
	instance->blockStorage.assign(floats, 0.f);
	float* next = instance->blockStorage.data();
	for (OstrelCvLink& link : instance->cvOutputLinks) {
		link.voltages = next;
		next += ksmps;
	}
	for (std::vector<OstrelPolyLink>* links : {&instance->polyInputLinks, &instance->polyOutputLinks}) {
		for (OstrelPolyLink& link : *links) {
			link.rows = next;
			next += (size_t) link.stride * ksmps;
		}
	}
}

// The factor of every CV output: 1 / 0dBFS, or 0 when 0dBFS is no level.
static void setOutputScale(OstrelInstance* instance, const std::string& path) {
	instance->zeroDBFS = (float) instance->csound->Get0dBFS();
	const double level = (double) instance->zeroDBFS;
	if (!(level > 0.0) || !std::isfinite(level)) {
		warnLine(path + ": 0dbfs is " + formatNumber(level) +
		         "; a level must be above 0, so the CV outputs stay at 0 V; set 0dbfs to a positive number such as 1");
		instance->outputScale = 0.0;
		instance->outputScaleIsExact = true;
		return;
	}
	// Dividing by a power of two gives exactly the product with its
	// reciprocal, which is much cheaper per sample than a division.
	int exponent = 0;
	double mantissa = std::frexp(level, &exponent);
	instance->outputScaleIsExact = mantissa == 0.5 && exponent > -1000 && exponent < 1000;
	instance->outputScale = 1.0 / level;
}

// What the audio path's blocks and samples have to do for this instance,
// so that they test nothing else.
static void describeExchange(OstrelInstance* instance) {
	instance->hasControls = !instance->parameterChannels.empty() || !instance->lightChannels.empty();
	const bool polyphonic = !instance->polyInputLinks.empty() || !instance->polyOutputLinks.empty();
	instance->exchangeKind = polyphonic ? OSTREL_EXCHANGE_POLYPHONIC : 0;
	if (instance->ksmps < 4)
		instance->exchangeKind |= OSTREL_EXCHANGE_CONVERTS_SAMPLES | (instance->outputScaleIsExact ? OSTREL_EXCHANGE_EXACT_SCALE : 0);
	const bool convertsBlocks = !(instance->exchangeKind & OSTREL_EXCHANGE_CONVERTS_SAMPLES) && !instance->cvOutputLinks.empty();
	instance->hasBlockOutputs = !instance->polyOutputLinks.empty() || convertsBlocks;
}

OstrelInstance* ostrelPrepareInstance(const OstrelCompileRequest& request, float sampleRate, uint64_t ticket) {
	initializeCsoundOnce();
	OstrelInstance* instance = new OstrelInstance;
	instance->version = request.version;
	instance->ticket = ticket;
	compile(instance, request, sampleRate);
	if (instance->result != 0)
		return instance;
	CSOUND* cs = instance->csound->GetCsound();
	ostrelRouteJumpsToSteps(cs);
	instance->landing.reset(new OstrelStepLanding);
	instance->landing->csound = cs;
	linkCvChannels(cs, request.controls, request.layout.outputs(), AUDIO_OUTPUT_CHANNEL, request.outputs, NULL, instance->cvOutputLinks,
	               instance->polyOutputLinks, "Csound refused the CV output channel \"", "\"; output ", " stays silent");
	linkCvChannels(cs, request.controls, request.layout.inputs(), AUDIO_INPUT_CHANNEL, request.inputs, &instance->cvInputChannels,
	               instance->cvInputLinks, instance->polyInputLinks, "Csound refused the CV input channel \"", "\"; input ", " is not read");
	allocateBlocks(instance);
	linkControlChannels(instance, request.controls, request.layout);
	setOutputScale(instance, request.path);
	describeExchange(instance);
	instance->csound->SetMessageCallback(MessageCallback);
	return instance;
}

void OstrelInstance::endAfterJump() {
	cvInputLinks.clear();
	cvOutputLinks.clear();
	polyInputLinks.clear();
	polyOutputLinks.clear();
	parameterChannels.clear();
	lightChannels.clear();
	hasControls = false;
	hasBlockOutputs = false;
	exchangeKind = 0;
	csound.reset();
}

OstrelInstance* ostrelPrepareWarmInstance(const OstrelCompileRequest& request, float sampleRate, uint64_t ticket) {
	OstrelInstance* instance = ostrelPrepareInstance(request, sampleRate, ticket);
	if (instance->result == 0) {
		instance->result = instance->performStep();
	}
	return instance;
}
