// The module's audio path: everything here runs on the engine thread, once a
// sample or once a block, and allocates nothing, takes no lock, writes to no
// file or stream and looks nothing up by name. process() exchanges one sample
// with Csound's buffers and runs a Csound block every ksmps samples; at a
// block boundary it takes up an instance compiled for a new rate or a reload.
#include "OstrelRackModule.hpp"
#include "PolyBlocks.hpp"
#include "StepGuard.hpp"
#include "../platform/ThreadSignals.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(OSTREL_OUTPUT_VOLTAGES_AVX)
static bool processorHasAvx() {
	__builtin_cpu_init();
	return __builtin_cpu_supports("avx");
}
const bool ostrelProcessorHasAvx = processorHasAvx();
#endif

void OstrelRackModule::onSampleRateChange() {
	// Remembered whether or not the module plays: a silent module's next
	// version compiles at the new rate.
	if (!APP || !APP->engine)
		return;
	shared->wantedSampleRate.store(APP->engine->getSampleRate());
}

// Parameter j's value is held to its bounds, and written back where it was
// outside them, so that the panel shows what Csound gets.
static inline void holdParameter(OstrelRackModule* m, size_t j) {
	const float v = m->params[j].getValue();
	const float held = m->running.parameterBounds[j].hold(v);
	if (!(held == v))
		m->params[j].setValue(held);
	m->running.sentValues[j] = held;
}

#if defined(__SSE2__)
// Whether any of parameters j to j + 3 differs from the value sent before
// (NaN differs from everything), four at a time.
static inline bool changedFour(const std::vector<rack::engine::Param>& params, const float* sent, size_t j) {
	static_assert(sizeof(rack::engine::Param) == sizeof(float), "a parameter is its value alone, so four lie side by side");
	const __m128 values = _mm_loadu_ps(reinterpret_cast<const float*>(&params[j]));
	return _mm_movemask_ps(_mm_cmpneq_ps(values, _mm_loadu_ps(sent + j))) != 0;
}
#endif

void OstrelRackModule::writeParameters() {
	MYFLT* const* channels = running.parameterChannels.data();
	const float* sent = running.sentValues.data();
	const size_t count = running.parameterChannels.size();
	size_t j = 0;
	// A value sent before is held already; only a changed one is held again.
#if defined(__SSE2__)
	for (; j + 4 <= count; j += 4) {
		if (__builtin_expect(changedFour(params, sent, j), 0)) {
			for (size_t k = j; k < j + 4; k++)
				holdParameter(this, k);
		}
		*channels[j] = (MYFLT) sent[j];
		*channels[j + 1] = (MYFLT) sent[j + 1];
		*channels[j + 2] = (MYFLT) sent[j + 2];
		*channels[j + 3] = (MYFLT) sent[j + 3];
	}
#endif
	for (; j < count; j++) {
		if (!(params[j].getValue() == sent[j]))
			holdParameter(this, j);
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

// Before a block: the rows of every polyphonic input into Csound's buffers.
static inline void moveInputRows(const std::vector<OstrelPolyLink>& links, int ksmps) {
	for (const OstrelPolyLink& link : links)
		ostrelRowsToVoices(link.rows, link.stride, link.voices, link.channels, ksmps);
}

// The CV inputs of the block being filled move to the instance taking over,
// into its Csound's buffers: every channel of a jack that both instances
// exchange. False when they exchange different jacks and nothing moved.
static bool carryInputBlock(const OstrelInstance& from, OstrelInstance& to) {
	if (!from.csound || to.cvInputChannels.size() != from.cvInputChannels.size())
		return false;
	moveInputRows(from.polyInputLinks, from.ksmps);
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
	return true;
}

// As a version takes over: an output that is not one of its polyphonic jacks
// goes back to one channel, the rest at 0 V, where a version before made it
// polyphonic. A polyphonic jack of the new version keeps its count until its
// first block sets it.
static void presentOutputChannels(OstrelRackModule* m) {
	for (rack::engine::Output& output : m->outputs) {
		bool polyphonic = false;
		for (const OstrelPolyLink& link : m->running.polyOutputLinks)
			polyphonic = polyphonic || link.port == &output;
		if (!polyphonic && output.channels > 1)
			output.setChannels(1);
	}
}

// The first error in a note (init or performance) of the version that plays, for the status line.
static void publishNoteError(OstrelRackModule* m, OstrelModuleShared* shared) {
	const OstrelMessages& messages = *m->running.messages;
	m->initErrorsSeen = messages.noteErrors();
	shared->initError.publish(messages.noteError, messages.noteErrorLength.load(std::memory_order_acquire));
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
	m->inputBlockCarried = carryInputBlock(m->running, *next);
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
	if (newVersion || m->running.messages->noteErrors() > 0)
		publishNoteError(m, shared);
	else
		m->initErrorsSeen = 0;
	presentOutputChannels(m);
	m->writeParameters();
	shared->playing.store(m->running.result == 0, std::memory_order_relaxed);
	shared->playingSampleRate.store(m->running.sampleRate, std::memory_order_relaxed);
	shared->awaitingLateCompile.store(false, std::memory_order_relaxed);
	shared->retired.store(next, std::memory_order_release);
}

// One sample of a polyphonic input into its row. A cable of one channel
// reaches every channel, as the host's own polyphonic modules read a
// monophonic cable on a polyphonic input; channels a polyphonic cable does
// not carry read 0, and so does every channel of an unplugged jack. A cable
// that carries them all is copied whole (the floats past the jack's channels
// are never read).
static inline void readPolyInput(const OstrelPolyLink& link, int index) {
	const rack::engine::Port* port = link.port;
	const int carried = port->channels;
	float* row = link.rows + index * link.stride;
	if (__builtin_expect(carried >= link.channels, 1)) {
		ostrelCopyRow(row, port->voltages, link.stride);
		return;
	}
	if (carried <= 1) {
		for (int c = 0; c < link.channels; c++)
			row[c] = port->voltages[0];
		return;
	}
	int c = 0;
	for (; c < carried; c++)
		row[c] = port->voltages[c];
	for (; c < link.channels; c++)
		row[c] = 0.f;
}

// One sample of a polyphonic output: its row, which holds the channels it
// presents in this block and 0 V past them.
static inline void writePolyOutput(const OstrelPolyLink& link, int index) {
	ostrelCopyRow(link.port->voltages, link.rows + index * link.stride, link.stride);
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

// After a block: each polyphonic output's count, and the voltages of every
// output channel for the whole block, each the sample over 0dBFS or 0 V where
// that is no finite voltage, so that the per-sample exchange only copies them
// (but for an instance whose blocks are too short to pay for it: its exchange
// converts each sample of its jacks of one channel).
__attribute__((noinline)) static void convertOutputs(OstrelInstance& instance) {
	const bool polyphonic = instance.exchangeKind & OSTREL_EXCHANGE_POLYPHONIC;
	if (polyphonic)
		presentOutputCounts(instance.polyOutputLinks);
	const int ksmps = instance.ksmps;
	const bool exact = instance.outputScaleIsExact;
	const double scale = instance.outputScale;
	const float level = instance.zeroDBFS;
	if (!(instance.exchangeKind & OSTREL_EXCHANGE_CONVERTS_SAMPLES)) {
		for (const OstrelCvLink& link : instance.cvOutputLinks)
			ostrelOutputVoltages(link.buffer, link.voltages, ksmps, exact, scale, level);
	}
	if (!polyphonic)
		return;
	for (const OstrelPolyLink& link : instance.polyOutputLinks)
		ostrelVoicesToRows(link.voices, link.presented, link.rows, link.stride, ksmps, exact, scale, level);
}

// After a step: the parameters held and sent, and the lights. Out of line,
// since most blocks of most files have few or none.
__attribute__((noinline)) static void exchangeControls(OstrelRackModule* m) {
	const OstrelInstance& running = m->running;
	if (!running.parameterChannels.empty())
		m->writeParameters();
	MYFLT* const* lightChannels = running.lightChannels.data();
	for (size_t i = 0; i < running.lightChannels.size(); i++)
		m->lights[i].setBrightness(ostrelFiniteFloat(*lightChannels[i]));
}

// Before a block: the polyphonic inputs' rows into Csound's buffers (unless
// the instance took over with them there already), and their counts.
__attribute__((noinline)) static void preparePolyInputs(OstrelRackModule* m) {
	if (!m->inputBlockCarried)
		moveInputRows(m->running.polyInputLinks, m->running.ksmps);
	m->inputBlockCarried = false;
	writeInputCounts(m->running.polyInputLinks);
}

// A performance step that ended the performance (the score's end, an
// error, a jump out of it): the module falls silent.
__attribute__((cold, noinline)) static void endPerformance(OstrelRackModule* m, OstrelModuleShared* s) {
	m->silenceOutputs();
	s->playing.store(false, std::memory_order_relaxed);
	s->endResult.store(m->running.result, std::memory_order_relaxed);
	s->ended.store(true, std::memory_order_release);
}

// One block at a boundary: the input counts, Csound's step, then what the
// step produced (parameters held and sent, lights, output counts and
// voltages). What a block of this instance has no part of costs one test;
// each part is a call of its own, so that the block itself keeps few values.
__attribute__((always_inline)) static inline void runBlock(OstrelRackModule* m, OstrelModuleShared* s) {
	OstrelInstance& running = m->running;
	if (running.exchangeKind & OSTREL_EXCHANGE_POLYPHONIC)
		preparePolyInputs(m);
	// The orchestra's own writes (fprintks, fout into a FIFO) happen in the
	// step, on this thread. A write into a pipe whose reader has gone must fail
	// with EPIPE rather than end the host, and the process's handling of
	// SIGPIPE is the host's: so each thread that runs Csound blocks SIGPIPE for
	// itself, the engine thread the first time it gets here.
	ostrelBlockBrokenPipeSignalOnce();
	const uint64_t clock = 2 * (uint64_t) m->blocksPerformed;
	s->stepClock.store(clock + 1, std::memory_order_relaxed);
	// A step that left by a jump ends the instance here, on its own thread:
	// the one exception to destroying instances off the engine thread.
	const int result = running.performStep();
	s->stepClock.store(clock + 2, std::memory_order_relaxed);
	running.result = result;
	m->blocksPerformed++;
	if (__builtin_expect(running.messages->noteErrors() != m->initErrorsSeen, 0))
		publishNoteError(m, s);
	if (__builtin_expect(result != 0, 0)) {
		endPerformance(m, s);
		return;
	}
	if (running.hasControls)
		exchangeControls(m);
	if (running.hasBlockOutputs)
		convertOutputs(running);
}

// At a block boundary, and at every sample of a silent module: takes up a
// waiting instance and runs the block. False when the module stays silent,
// which keeps ksmpsIndex at the boundary, so that one test per sample serves
// both.
__attribute__((always_inline)) static inline bool startBlock(OstrelRackModule* m, OstrelModuleShared* s) {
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
	return running.result == 0;
}

// One sample of every jack, at position `index` of the block, in the form
// made for the instance's kind of exchange (OstrelExchangeFlags). The
// polyphonic exchange comes last, so that its call ends the sample.
template <int kind>
static void exchangeSample(OstrelRackModule* m, int index) {
	const OstrelInstance& running = m->running;
	m->ksmpsIndex = index + 1;
	for (const OstrelCvLink& link : running.cvInputLinks)
		link.buffer[index] = (MYFLT) link.port->getVoltage();
	if (kind & OSTREL_EXCHANGE_CONVERTS_SAMPLES) {
		const double scale = running.outputScale;
		const float level = running.zeroDBFS;
		for (const OstrelCvLink& link : running.cvOutputLinks)
			link.port->setVoltage(ostrelOutputVoltage(link.buffer[index], kind & OSTREL_EXCHANGE_EXACT_SCALE, scale, level));
	}
	else {
		for (const OstrelCvLink& link : running.cvOutputLinks)
			link.port->setVoltage(link.voltages[index]);
	}
	if (kind & OSTREL_EXCHANGE_POLYPHONIC)
		exchangePolySample(m, index);
}

typedef void (*SampleExchange)(OstrelRackModule* m, int index);
static const SampleExchange sampleExchanges[OSTREL_EXCHANGE_KINDS] = {
    exchangeSample<0>, exchangeSample<1>, exchangeSample<2>, exchangeSample<3>,
    exchangeSample<4>, exchangeSample<5>, exchangeSample<6>, exchangeSample<7>,
};

// The first sample of a block: the block, then the sample, unless the module
// stays silent. Out of line, so that the other samples' path saves no
// registers.
__attribute__((noinline)) static void processFirstSample(OstrelRackModule* m) {
	if (startBlock(m, m->shared.get()))
		sampleExchanges[m->running.exchangeKind](m, 0);
}

void OstrelRackModule::process(const ProcessArgs& args) {
	(void) args;
	const int index = ksmpsIndex;
	if (__builtin_expect(index == running.ksmps, 0))
		processFirstSample(this);
	else
		sampleExchanges[running.exchangeKind](this, index);
}
