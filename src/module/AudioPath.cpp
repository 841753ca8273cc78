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
	if (running.result != 0 || !running.csound || !APP || !APP->engine)
		return;
	shared->wantedSampleRate.store(APP->engine->getSampleRate());
}

void OstrelRackModule::writeParameters() {
	const std::vector<MYFLT*>& channels = running.parameterChannels;
	const std::vector<OstrelParameterBounds>& bounds = running.parameterBounds;
	for (size_t j = 0; j < channels.size(); j++) {
		const float v = params[j].getValue();
		const float held = bounds[j].hold(v);
		// The parameter itself is held, so that the panel shows what Csound gets.
		if (!(held == v))
			params[j].setValue(held);
		if (channels[j])
			*channels[j] = (MYFLT) held;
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
__attribute__((cold, noinline)) static void takeUpPendingInstance(OstrelRackModule* m, OstrelModuleShared* shared) {
	OstrelInstance* next = shared->pending.exchange(NULL, std::memory_order_acquire);
	if (!next)
		return;
	carryInputBlock(m->running, *next);
	std::swap(m->running, *next);
	if (m->running.carriesParameters) {
		// A reload: the values carried over to the new file's parameters.
		const std::vector<float>& values = m->running.startValues;
		for (size_t j = 0; j < values.size() && j < m->params.size(); j++)
			m->params[j].setValue(values[j]);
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
	for (const OstrelPolyLink& link : m->running.polyInputLinks)
		readPolyInput(link, index);
	const double scale = m->running.outputScale;
	const float level = m->running.zeroDBFS;
	if (m->running.outputScaleIsExact) {
		for (const OstrelPolyLink& link : m->running.polyOutputLinks)
			writePolyOutput<true>(link, index, scale, level);
	}
	else {
		for (const OstrelPolyLink& link : m->running.polyOutputLinks)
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

// One performance step of the running instance. A step that left by a jump
// ends the instance here, on its own thread: the one exception to destroying
// instances off the engine thread. The module then stays silent (its caller
// sets the outputs to 0 V).
static inline int performStep(OstrelRackModule* m) {
	return ostrelGuardedStep(
	    m->running.csound->GetCsound(), [](void* context) { ((OstrelInstance*) context)->endAfterJump(); }, &m->running);
}

void OstrelRackModule::process(const ProcessArgs& args) {
	(void) args;
	OstrelModuleShared* const s = shared.get();
	if (__builtin_expect(running.result != 0, 0)) {
		// Silent, unless a compile that ran past its deadline has ended since.
		if (!s->awaitingLateCompile.load(std::memory_order_relaxed) || !s->pending.load(std::memory_order_relaxed) ||
		    s->retired.load(std::memory_order_relaxed))
			return;
		takeUpPendingInstance(this, s);
		ksmpsIndex = running.ksmps;
		if (running.result != 0)
			return;
	}

	if (ksmpsIndex == running.ksmps) {
		if (__builtin_expect(s->pending.load(std::memory_order_relaxed) != NULL, 0) && !s->retired.load(std::memory_order_relaxed))
			takeUpPendingInstance(this, s);
		ksmpsIndex = 0;
		writeInputCounts(running.polyInputLinks);
		const uint64_t clock = 2 * (uint64_t) blocksPerformed;
		s->stepClock.store(clock + 1, std::memory_order_relaxed);
		running.result = performStep(this);
		s->stepClock.store(clock + 2, std::memory_order_relaxed);
		blocksPerformed++;
		if (__builtin_expect(running.result != 0, 0)) {
			silenceOutputs();
			s->endResult.store(running.result, std::memory_order_relaxed);
			s->ended.store(true, std::memory_order_release);
			return;
		}
		if (!running.parameterChannels.empty())
			writeParameters();
		const std::vector<MYFLT*>& lightChannels = running.lightChannels;
		for (size_t i = 0; i < lightChannels.size(); i++)
			lights[i].setBrightness(lightChannels[i] ? finiteFloat(*lightChannels[i]) : 0.f);
		presentOutputCounts(running.polyOutputLinks);
	}

	const int index = ksmpsIndex;
	for (const OstrelCvLink& link : running.cvInputLinks)
		link.buffer[index] = (MYFLT) link.port->getVoltage();
	// The scaling is read once: the stores to the ports could otherwise alias it.
	const double scale = running.outputScale;
	const float level = running.zeroDBFS;
	if (running.outputScaleIsExact) {
		for (const OstrelCvLink& link : running.cvOutputLinks)
			link.port->setVoltage(outputVoltage(link.buffer[index], true, scale, level));
	}
	else {
		for (const OstrelCvLink& link : running.cvOutputLinks)
			link.port->setVoltage(outputVoltage(link.buffer[index], false, scale, level));
	}
	// One test keeps the polyphonic exchange out of the way of files without polyphonic jacks.
	if (__builtin_expect(!running.polyInputLinks.empty() || !running.polyOutputLinks.empty(), 0))
		exchangePolySample(this, index);
	ksmpsIndex = index + 1;
}
