// The module's audio path: everything here runs on the engine thread, once a
// sample or once a block, and allocates nothing, takes no lock, writes to no
// file or stream and looks nothing up by name. process() exchanges one sample
// with Csound's buffers and runs a Csound block every ksmps samples; at a
// block boundary it takes up an instance compiled for a new rate or a reload.
#include "OstrelRackModule.hpp"
#include "StepGuard.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

void OstrelRackModule::onSampleRateChange() {
	// Remembered whether or not the module plays: a silent module's next
	// version compiles at the new rate.
	if (!APP || !APP->engine)
		return;
	shared->wantedSampleRate.store(APP->engine->getSampleRate());
}

void OstrelRackModule::writeParameters() {
	const std::vector<MYFLT*>& channels = running.parameterChannels;
	const std::vector<OstrelParameterBounds>& bounds = running.parameterBounds;
	float* const sent = running.sentValues.data();
	for (size_t j = 0; j < channels.size(); j++) {
		const float v = params[j].getValue();
		// A value sent before is held already; NaN never equals it.
		if (!(v == sent[j])) {
			const float held = bounds[j].hold(v);
			// The parameter itself is held, so that the panel shows what Csound gets.
			if (!(held == v))
				params[j].setValue(held);
			sent[j] = held;
		}
		if (channels[j])
			*channels[j] = (MYFLT) sent[j];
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

// The CV inputs of the block being filled move to the instance taking over:
// every channel of a jack that both instances exchange.
static void carryInputBlock(const OstrelInstance& from, OstrelInstance& to) {
	if (!from.csound || to.cvInputChannels.size() != from.cvInputChannels.size())
		return;
	const int samples = std::min(from.ksmps, to.ksmps);
	for (size_t k = 0; k < from.cvInputChannels.size(); k++) {
		if (from.cvInputChannels[k] && to.cvInputChannels[k])
			std::memcpy(to.cvInputChannels[k], from.cvInputChannels[k], sizeof(MYFLT) * (size_t) samples);
	}
	for (const OstrelPolyLink& a : from.polyInputLinks) {
		for (const OstrelPolyLink& b : to.polyInputLinks) {
			if (b.port != a.port)
				continue;
			for (int c = 0; c < std::min(a.channels, b.channels); c++)
				std::memcpy(b.voices[c], a.voices[c], sizeof(MYFLT) * (size_t) samples);
		}
	}
}

// At a block boundary: the instance compiled for a new rate or a reload takes
// over. The CV inputs of the block being filled move with it, the parameters
// are written at once, and the old instance goes back for the service thread
// to destroy. Nothing here allocates: the instances swap whole.
// Every output presents the channels of the version that plays: one for a
// jack of one channel (the rest go to 0 V), a polyphonic jack's own count
// after each block.
static void presentOutputChannels(OstrelRackModule* m) {
	for (rack::engine::Output& output : m->outputs) {
		bool polyphonic = false;
		for (const OstrelPolyLink& link : m->running.polyOutputLinks)
			polyphonic = polyphonic || link.port == &output;
		if (!polyphonic && output.channels > 1)
			output.setChannels(1);
	}
}

// The first init error of the version that plays, for the status line.
static void publishInitError(OstrelRackModule* m, OstrelModuleShared* shared) {
	const OstrelMessages& messages = *m->running.messages;
	m->initErrorsSeen = messages.initErrors.load(std::memory_order_acquire);
	shared->initError.publish(messages.initError, messages.initErrorLength.load(std::memory_order_acquire));
}

// At a block boundary: the instance compiled for a new rate or a reload takes
// over, when it is newer than the one that plays. The CV inputs of the block
// being filled move with it, the parameters are written at once, and the old
// instance goes back for the service thread to destroy. Nothing here
// allocates: the instances swap whole.
__attribute__((cold, noinline)) static void takeUpPendingInstance(OstrelRackModule* m, OstrelModuleShared* shared) {
	OstrelInstance* next = shared->pending.exchange(NULL, std::memory_order_acquire);
	if (!next)
		return;
	if (!ostrelIsNewer(*next, m->running)) {
		// A compile of an older version that ended late: never heard.
		shared->retired.store(next, std::memory_order_release);
		return;
	}
	carryInputBlock(m->running, *next);
	const bool newVersion = next->version != m->running.version;
	std::swap(m->running, *next);
	if (m->running.carriesParameters) {
		// A reload: the values carried over to the new file's parameters.
		const std::vector<float>& values = m->running.startValues;
		for (size_t j = 0; j < values.size() && j < m->params.size(); j++)
			m->params[j].setValue(values[j]);
		shared->endReported.store(false, std::memory_order_relaxed);
		shared->ended.store(false, std::memory_order_release);
	}
	if (newVersion || m->running.messages->initErrors.load(std::memory_order_relaxed) > 0)
		publishInitError(m, shared);
	else
		m->initErrorsSeen = 0;
	presentOutputChannels(m);
	m->writeParameters();
	shared->playing.store(m->running.result == 0, std::memory_order_relaxed);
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
static inline void writePolyOutput(const OstrelPolyLink& link, int index) {
	float* voltages = link.port->voltages;
	for (int c = 0; c < link.presented; c++)
		voltages[c] = link.voiceVoltages[c][index];
}

// One sample of every polyphonic jack.
__attribute__((noinline)) static void exchangePolySample(OstrelRackModule* m, int index) {
	for (const OstrelPolyLink& link : m->running.polyInputLinks)
		readPolyInput(link, index);
	for (const OstrelPolyLink& link : m->running.polyOutputLinks)
		writePolyOutput(link, index);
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

// After a block: the voltages of every output channel for the whole block,
// each the sample over 0dBFS or 0 V where that is no finite voltage, so that
// the per-sample exchange only copies them.
template <bool exact>
static void convertBlock(const MYFLT* samples, float* voltages, int ksmps, double scale, float level) {
	for (int i = 0; i < ksmps; i++)
		voltages[i] = OstrelRackModule::outputVoltage(samples[i], exact, scale, level);
}

template <bool exact>
static void convertOutputs(const OstrelInstance& instance) {
	const int ksmps = instance.ksmps;
	const double scale = instance.outputScale;
	const float level = instance.zeroDBFS;
	for (const OstrelCvLink& link : instance.cvOutputLinks)
		convertBlock<exact>(link.buffer, link.voltages, ksmps, scale, level);
	for (const OstrelPolyLink& link : instance.polyOutputLinks) {
		for (int c = 0; c < link.presented; c++)
			convertBlock<exact>(link.voices[c], link.voiceVoltages[c], ksmps, scale, level);
	}
}

// One performance step of the running instance. A step that left by a jump
// ends the instance here, on its own thread: the one exception to destroying
// instances off the engine thread. The module then stays silent (its caller
// sets the outputs to 0 V).
static inline int performStep(OstrelRackModule* m) {
	return ostrelGuardedStep(
	    m->running.csound->GetCsound(), [](void* context) { ((OstrelInstance*) context)->endAfterJump(); }, &m->running);
}

// One block at a boundary: the input counts, Csound's step, then what the
// step produced (parameters held and sent, lights, output counts and
// voltages). Kept out of process(), so that the per-sample path stays small.
__attribute__((always_inline)) static inline void runBlock(OstrelRackModule* m, OstrelModuleShared* s) {
	OstrelInstance& running = m->running;
	writeInputCounts(running.polyInputLinks);
	const uint64_t clock = 2 * (uint64_t) m->blocksPerformed;
	s->stepClock.store(clock + 1, std::memory_order_relaxed);
	running.result = performStep(m);
	s->stepClock.store(clock + 2, std::memory_order_relaxed);
	m->blocksPerformed++;
	if (__builtin_expect(running.messages->initErrors.load(std::memory_order_relaxed) != m->initErrorsSeen, 0))
		publishInitError(m, s);
	if (__builtin_expect(running.result != 0, 0)) {
		m->silenceOutputs();
		s->playing.store(false, std::memory_order_relaxed);
		s->endResult.store(running.result, std::memory_order_relaxed);
		s->ended.store(true, std::memory_order_release);
		return;
	}
	if (!running.parameterChannels.empty())
		m->writeParameters();
	const std::vector<MYFLT*>& lightChannels = running.lightChannels;
	for (size_t i = 0; i < lightChannels.size(); i++)
		m->lights[i].setBrightness(lightChannels[i] ? OstrelRackModule::finiteFloat(*lightChannels[i]) : 0.f);
	presentOutputCounts(running.polyOutputLinks);
	if (running.outputScaleIsExact)
		convertOutputs<true>(running);
	else
		convertOutputs<false>(running);
}

// At a block boundary, and at every sample of a silent module: takes up a
// waiting instance and runs the block. False when the module stays silent,
// which keeps ksmpsIndex at the boundary, so that one test per sample serves
// both.
__attribute__((noinline)) static bool startBlock(OstrelRackModule* m, OstrelModuleShared* s) {
	OstrelInstance& running = m->running;
	if (__builtin_expect(running.result != 0, 0)) {
		// Silent, unless a compile that ran past its deadline (or a reload of a
		// silent module) has ended since.
		if (!s->awaitingLateCompile.load(std::memory_order_relaxed) || !s->pending.load(std::memory_order_relaxed) ||
		    s->retired.load(std::memory_order_relaxed))
			return false;
		takeUpPendingInstance(m, s);
		m->ksmpsIndex = running.ksmps;
		if (running.result != 0)
			return false;
	}
	else if (__builtin_expect(s->pending.load(std::memory_order_relaxed) != NULL, 0) && !s->retired.load(std::memory_order_relaxed)) {
		takeUpPendingInstance(m, s);
	}
	runBlock(m, s);
	if (running.result != 0)
		return false;
	m->ksmpsIndex = 0;
	return true;
}

void OstrelRackModule::process(const ProcessArgs& args) {
	(void) args;
	if (ksmpsIndex == running.ksmps && !startBlock(this, shared.get()))
		return;
	const int index = ksmpsIndex;
	for (const OstrelCvLink& link : running.cvInputLinks)
		link.buffer[index] = (MYFLT) link.port->getVoltage();
	for (const OstrelCvLink& link : running.cvOutputLinks)
		link.port->setVoltage(link.voltages[index]);
	// One test keeps the polyphonic exchange out of the way of files without polyphonic jacks.
	if (__builtin_expect(running.hasPolyLinks, 0))
		exchangePolySample(this, index);
	ksmpsIndex = index + 1;
}
