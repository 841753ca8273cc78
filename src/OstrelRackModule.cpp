#include "OstrelRackModule.hpp"
#include "OstrelRackWidget.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

// Csound's channel kinds: a kind combined with the direction seen from Csound.
static const int AUDIO_OUTPUT_CHANNEL = CSOUND_AUDIO_CHANNEL | CSOUND_OUTPUT_CHANNEL;  // 34
static const int AUDIO_INPUT_CHANNEL = CSOUND_AUDIO_CHANNEL | CSOUND_INPUT_CHANNEL;    // 18
static const int CONTROL_INPUT_CHANNEL = CSOUND_CONTROL_CHANNEL | CSOUND_INPUT_CHANNEL;
static const int CONTROL_OUTPUT_CHANNEL = CSOUND_CONTROL_CHANNEL | CSOUND_OUTPUT_CHANNEL;

// The host's parameter list has this many entries whatever the .csd says.
static const int PARAMETER_COUNT = 1000;

// Csound must be set up once per process before its first instance. A library
// embedded in a host installs no signal handlers and no exit hook of its own.
static void initializeCsoundOnce() {
	static bool initialized = false;
	if (!initialized) {
		csoundInitialize(CSOUNDINIT_NO_SIGNAL_HANDLER | CSOUNDINIT_NO_ATEXIT);
		initialized = true;
	}
}

// A channel's buffer, or NULL when Csound refuses the name for that kind (for
// instance because it already names a channel of another kind).
static MYFLT* channelPointer(CSOUND* cs, const std::string& name, int kind) {
	MYFLT* pointer = NULL;
	int result = csoundGetChannelPtr(cs, &pointer, name.c_str(), kind);
	return result == CSOUND_SUCCESS ? pointer : NULL;
}

// Csound 6 reads a .csd line by line up to its closing </CsoundSynthesizer>
// line (blanks may come first) and takes a lone carriage return for a line end.
// A carriage return followed by a NUL byte or by the end of the file sends that
// reader round the same line for ever, so the host would never finish adding
// the module. Such a file is refused before Csound sees it: the result is the
// message saying where, or an empty text when Csound can read the file (or
// when it cannot be read at all, which Csound reports itself).
static std::string unreadableLineEnd(const std::string& path) {
	// Read with stdio: a stream of the C++ library throws when the path names
	// a folder, while fread just reads nothing.
	std::string text;
	if (FILE* file = std::fopen(path.c_str(), "rb")) {
		char chunk[16384];
		size_t got;
		while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
			text.append(chunk, got);
		std::fclose(file);
	}
	static const std::string closingTag = "</CsoundSynthesizer>";
	size_t lineStart = 0;
	int line = 1;
	while (lineStart < text.size()) {
		size_t first = text.find_first_not_of(" \t", lineStart);
		if (first != std::string::npos && text.compare(first, closingTag.size(), closingTag) == 0)
			return "";
		size_t end = text.find_first_of("\r\n", lineStart);
		if (end == std::string::npos)
			return "";
		if (text[end] == '\r') {
			if (end + 1 == text.size())
				return path + ": line " + std::to_string(line) + " ends the file with a carriage return before " + closingTag +
				       ", which Csound 6 cannot read; end the line with a line feed";
			if (text[end + 1] == '\0')
				return path + ": the carriage return ending line " + std::to_string(line) +
				       " is followed by a NUL byte, which Csound 6 cannot read; remove the NUL byte";
			if (text[end + 1] == '\n')
				end++;
		}
		lineStart = end + 1;
		line++;
	}
	return "";
}

// Csound calls this on whichever thread runs it, the engine's included.
// vprintf formats straight into stdout's buffer: it allocates nothing for any
// conversion Csound uses, streams a message of any length (an orchestra can
// print megabytes with puts), and holds the stream's lock for the whole call,
// so that the messages of instances on different threads do not mix. A NULL
// format prints nothing.
void MessageCallback(CSOUND* instance, int attributes, const char* format, va_list arguments) {
	(void) instance;
	(void) attributes;
	if (format)
		std::vprintf(format, arguments);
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
static void routeJumpsToSteps(CSOUND* cs);
static int performStep(OstrelRackModule* module);

OstrelRackModule::OstrelRackModule() {
	config(PARAMETER_COUNT, 2, 2, 2);
	createAndCompileCsound();
	inputs.resize(cvInputControls.size());
	lights.resize(lightCount);
	outputs.resize(cvOutputControls.size());
	linkCvPorts();
	csound->SetMessageCallback(MessageCallback);
}

void OstrelRackModule::linkCvPorts() {
	cvInputLinks.clear();
	cvOutputLinks.clear();
	for (size_t k = 0; k < cvInputChannels.size(); k++) {
		if (cvInputChannels[k])
			cvInputLinks.push_back(CvLink{cvInputChannels[k], &inputs[k]});
	}
	for (size_t k = 0; k < cvOutputChannels.size(); k++) {
		if (cvOutputChannels[k])
			cvOutputLinks.push_back(CvLink{cvOutputChannels[k], &outputs[k]});
	}
}

OstrelRackModule::~OstrelRackModule() {
	cvInputChannels.clear();
	cvOutputChannels.clear();
	delete csound;
	csound = NULL;
}

void OstrelRackModule::createAndCompileCsound() {
	initializeCsoundOnce();
	csound = new Csound();
	keepCsoundLibrariesLoaded();
	csound->SetOption((char*) "-n");
	csound->SetOption((char*) "-d");
	// Csound runs one sample per host sample, so it must know the host's rate;
	// an -r in the file's own options still wins.
	if (APP && APP->engine) {
		char sampleRateOption[64];
		std::snprintf(sampleRateOption, sizeof(sampleRateOption), "--sample-rate=%f", (double) APP->engine->getSampleRate());
		csound->SetOption(sampleRateOption);
	}

	std::string path = pluginInstance->path + "/" + pluginInstance->slug + ".csd";
	csound->SetHostImplementedAudioIO(1, 0);
	const std::string unreadable = unreadableLineEnd(path);
	if (unreadable.empty()) {
		csoundResult = csound->Compile(path.c_str());
	}
	else {
		std::cout << unreadable << std::endl;
		csoundResult = CSOUND_ERROR;
	}

	controls = OstrelParser::getOstrelControlVector(path);

	// The host's patch, reset and randomize code reads one quantity per
	// parameter, so the quantity list keeps the parameter list's length: the
	// parameters the .csd describes are configured from it, the rest stay as
	// config() left them.
	int parameterIndex = 0;
	int unplacedParameters = 0;
	for (const OstrelControl& control : controls) {
		if (!control.isParameter)
			continue;
		if (parameterIndex >= (int) params.size()) {
			unplacedParameters++;
			continue;
		}
		configParam(parameterIndex, control.range[0], control.range[1], control.range[2], "", "", 0.f, 1.f, 0.f);
		parameterIndex++;
	}
	if (unplacedParameters > 0) {
		std::cout << "The interface section describes " << parameterIndex + unplacedParameters << " parameter controls; only the first "
		          << params.size() << " become parameters" << std::endl;
	}

	lightCount = 0;
	for (const OstrelControl& control : controls) {
		if (control.type == "light")
			lightCount++;
	}

	cvOutputControls = OstrelParser::getAudioChannels(controls, "cvoutput");
	cvInputControls = OstrelParser::getAudioChannels(controls, "cvinput");

	if (csoundResult != 0) {
		std::cout << "Csound could not compile" << std::endl;
		return;
	}

	ksmps = csound->GetKsmps();
	CSOUND* cs = csound->GetCsound();
	routeJumpsToSteps(cs);

	cvOutputChannels.assign(cvOutputControls.size(), NULL);
	for (size_t i = 0; i < cvOutputControls.size(); i++) {
		cvOutputChannels[i] = channelPointer(cs, cvOutputControls[i].channel, AUDIO_OUTPUT_CHANNEL);
		if (!cvOutputChannels[i])
			std::cout << "Csound refused the CV output channel \"" << cvOutputControls[i].channel << "\"; output " << i << " stays silent" << std::endl;
	}
	cvInputChannels.assign(cvInputControls.size(), NULL);
	for (size_t i = 0; i < cvInputControls.size(); i++) {
		cvInputChannels[i] = channelPointer(cs, cvInputControls[i].channel, AUDIO_INPUT_CHANNEL);
		if (!cvInputChannels[i])
			std::cout << "Csound refused the CV input channel \"" << cvInputControls[i].channel << "\"; input " << i << " is not read" << std::endl;
	}

	for (const OstrelControl& control : controls)
		csound->SetChannel(control.channel.c_str(), (double) control.value);

	// The per-block exchange goes through the control channels' buffers,
	// resolved once here, instead of looking every channel up by name.
	parameterChannels.clear();
	lightChannels.clear();
	for (const OstrelControl& control : controls) {
		if (control.isParameter) {
			if (parameterChannels.size() < params.size())
				parameterChannels.push_back(channelPointer(cs, control.channel, CONTROL_INPUT_CHANNEL));
		}
		else if (control.isLight) {
			lightChannels.push_back(channelPointer(cs, control.channel, CONTROL_OUTPUT_CHANNEL));
		}
	}

	zeroDBFS = (float) csound->Get0dBFS();
	// Dividing by a power of two gives exactly the product with its
	// reciprocal, which is much cheaper per sample than a division.
	int exponent = 0;
	double mantissa = std::frexp((double) zeroDBFS, &exponent);
	outputScaleIsExact = mantissa == 0.5 && exponent > -1000 && exponent < 1000;
	outputScale = 1.0 / (double) zeroDBFS;
}

void OstrelRackModule::process(const ProcessArgs& args) {
	(void) args;
	if (csoundResult != 0)
		return;

	if (ksmpsIndex == ksmps) {
		ksmpsIndex = 0;
		csoundResult = performStep(this);
		blocksPerformed++;
		if (csoundResult == 0) {
			for (size_t j = 0; j < parameterChannels.size(); j++) {
				if (parameterChannels[j])
					*parameterChannels[j] = (MYFLT) params[j].getValue();
			}
			for (size_t i = 0; i < lightChannels.size(); i++)
				lights[i].setBrightness(lightChannels[i] ? (float) *lightChannels[i] : 0.f);
		}
	}

	const int index = ksmpsIndex;
	for (const CvLink& link : cvInputLinks)
		link.buffer[index] = (MYFLT) link.port->getVoltage();
	if (outputScaleIsExact) {
		for (const CvLink& link : cvOutputLinks)
			link.port->setVoltage((float) (link.buffer[index] * outputScale));
	}
	else {
		const double level = (double) zeroDBFS;
		for (const CvLink& link : cvOutputLinks)
			link.port->setVoltage((float) (link.buffer[index] / level));
	}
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
static void (*csoundLongJmp)(CSOUND*, int) = NULL;

#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREL_ASAN 1
#endif
#endif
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
	csoundLongJmp(cs, code);
	std::abort();
}

// Called once per instance, after it compiled.
static void routeJumpsToSteps(CSOUND* cs) {
	if (!csoundLongJmp)
		csoundLongJmp = cs->LongJmp;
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
// here, once, after the one thing the rest of this call would still have taken
// from it: the outputs of the block's first sample. The module then stays
// silent with its outputs and lights as they are.
static void endAfterJump(OstrelRackModule* m) {
	for (const OstrelRackModule::CvLink& link : m->cvOutputLinks) {
		double v = m->outputScaleIsExact ? link.buffer[0] * m->outputScale : link.buffer[0] / (double) m->zeroDBFS;
		link.port->setVoltage((float) v);
	}
	m->cvInputLinks.clear();
	m->cvOutputLinks.clear();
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
__attribute__((noinline)) static int performStep(OstrelRackModule* module) {
	void* target[5];
	StepJump step;
	step.csound = module->csound->GetCsound();
	step.target = target;
	step.outer = runningStep;
	if (__builtin_setjmp(target) != 0) {
		runningStep = step.outer;
		endAfterJump(module);
		return resultOfExit(stepExitCode);
	}
	runningStep = &step;
	int result = csoundPerformKsmps(step.csound);
	runningStep = step.outer;
	return result;
}
