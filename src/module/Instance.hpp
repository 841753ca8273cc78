// One compiled Csound instance with everything the audio path needs from it:
// its channel buffers, resolved once, the links between its CV buffers and the
// module's ports, and the bounds of its parameters. An instance is built off
// the engine thread, handed to the engine thread, taken up there at a block
// boundary as the module's running instance, and handed back to be destroyed
// off the engine thread.
#pragma once
#include "../plugin.hpp"
#include "Messages.hpp"
#include "Layout.hpp"
#include "Parameters.hpp"
#include "SourceFile.hpp"
#include "StepGuard.hpp"
#include "../platform/Files.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <csound/csound.hpp>

/** A CV port and the Csound buffer it exchanges with; only ports whose channel Csound accepted have one. */
struct OstrelCvLink {
	MYFLT* buffer;
	rack::engine::Port* port;
	/** An output's voltages of the current block, ksmps of them, made from the buffer once after each block;
	NULL for an input. */
	float* voltages;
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
	/** The jack's block of rows, ksmps of them, `stride` floats each (its channels rounded up to four): an
	input's cable voltages as each sample brought them, moved into Csound's buffers before each block; an output's
	voltages of the current block, made from Csound's buffers once after each block (0 past the presented
	channels). */
	float* rows;
	int stride;
};

/** What shapes an instance's per-sample exchange, so that each sample runs the one form made for it and tests
nothing. */
enum OstrelExchangeFlags {
	/** It has polyphonic jacks. */
	OSTREL_EXCHANGE_POLYPHONIC = 1,
	/** Its CV outputs of one channel are scaled and made finite a sample at a time rather than once a block:
	blocks of fewer than four samples, where a block's set-up costs more than it saves. */
	OSTREL_EXCHANGE_CONVERTS_SAMPLES = 2,
	/** ...and that scaling multiplies (0dBFS is a power of two) rather than divides. */
	OSTREL_EXCHANGE_EXACT_SCALE = 4,
	OSTREL_EXCHANGE_KINDS = 8,
};

/** Everything a compile needs, fixed before it starts, so that a compile on another thread never reads the
module itself. */
struct OstrelCompileRequest {
	std::string path;
	/** Set when the file was refused before Csound saw it. */
	std::string refusal;
	/** The version of the file it compiles: 1 for the first compile, counted up by each reload started. */
	uint64_t version = 0;
	/** The file's text as this version read it. A compile of an earlier version than the file on disk holds
	(a rate change after a reload was refused or failed) compiles this text, not the file. Shared with every
	request and copy of the same version; NULL when nothing was read. */
	OstrelSourceText text;
	/** The version's records and their layout, which numbers the jacks, lights and parameters they link. */
	std::vector<OstrelControl> controls;
	OstrelLayout layout;
	/** The module's ports; never resized after construction, so their addresses hold. */
	rack::engine::Port* inputs = NULL;
	rack::engine::Port* outputs = NULL;
};

/** One compiled Csound instance; the module's running instance is one of these, and an instance compiled for a
reload or a new rate is swapped with it whole. Moving one allocates nothing. */
struct OstrelInstance {
	// First, side by side, what every sample reads, so that a sample touches few cache lines.
	/** Samples per Csound block. */
	int ksmps = 0;
	/** How the per-sample exchange runs for this instance: OstrelExchangeFlags combined. */
	int exchangeKind = 0;
	/** The links the per-sample exchange walks first: the jacks of one channel. */
	std::vector<OstrelCvLink> cvInputLinks;
	std::vector<OstrelCvLink> cvOutputLinks;
	/** The factor of every CV output, and whether multiplying by it equals dividing by zeroDBFS exactly (a power
	of two); 0 and exact when 0dBFS is not above 0, which silences the outputs. */
	double outputScale = 1.0;
	/** Csound's 0dBFS level, the divisor of every CV output. */
	float zeroDBFS = 1.0f;
	bool outputScaleIsExact = true;

	/** The errors Csound reported while compiling and running this instance; owned, never NULL. Declared before
	csound, so that it outlives Csound, which still reports while it is destroyed. */
	std::unique_ptr<OstrelMessages> messages{new OstrelMessages};
	/** Owned; NULL for an instance that stands for no compile (before the first compile arrives) and after a jump
	ended the performance. */
	std::unique_ptr<Csound> csound;
	/** 0 while Csound runs: the compile result (CSOUND_ERROR for a file refused before Csound saw it, or for no
	compile at all), then the latest performance step's. */
	int result = CSOUND_ERROR;
	/** The rate Csound runs at, in Hz, and the one asked of it (0 when none was). */
	double sampleRate = 0.0;
	float requestedSampleRate = 0.f;
	/** Buffers of the CV input channels, ksmps samples each, entry k for input k; NULL where Csound refused the
	name. An instance taking over gets the block being filled through them. */
	std::vector<MYFLT*> cvInputChannels;
	/** Buffers of the parameter and light channels: entry j for parameter j, entry i for light i; where Csound
	refused the name, a slot of refusedChannels, so that the block writes and reads every entry without a test. */
	std::vector<MYFLT*> parameterChannels;
	std::vector<MYFLT*> lightChannels;
	/** What the refused channels link to: a parameter's value goes nowhere, a light reads 0. On the heap, so that
	the links hold while the instance moves. */
	struct RefusedChannels {
		MYFLT parameter = 0;
		MYFLT light = 0;
	};
	std::unique_ptr<RefusedChannels> refusedChannels{new RefusedChannels};
	/** The bounds of parameter j, beside its channel, and the value last sent to it (NaN before the first
	block): a parameter is held to its bounds again only when its value changed. */
	std::vector<OstrelParameterBounds> parameterBounds;
	std::vector<float> sentValues;
	/** The polyphonic jacks' links, which the per-sample exchange walks after the ones above. */
	std::vector<OstrelPolyLink> polyInputLinks;
	std::vector<OstrelPolyLink> polyOutputLinks;
	/** Whether it has parameters or lights, which each block exchanges, and whether a block leaves output
	counts or voltages to make (polyphonic outputs, or CV outputs converted a block at a time). */
	bool hasControls = false;
	bool hasBlockOutputs = false;
	/** The storage of the blocks: the voltages of every CV output of one channel, then the rows of every
	polyphonic jack. */
	std::vector<float> blockStorage;
	/** Set when the file's options forced a rate other than the one asked for. */
	std::string forcedRateNotice;
	/** The version of the file the instance plays, and the order in which its compile started; of two
	instances, the one of the later version is newer, and of one version the later compile. Only an instance
	newer than the running one is taken up. */
	uint64_t version = 0;
	uint64_t ticket = 0;
	/** A reload's instance brings the values its parameters start from (carried over by channel name); taking
	it up writes them. Empty for other compiles. */
	bool carriesParameters = false;
	std::vector<float> startValues;

	/** Where the exit jumps of its steps land; NULL until it compiled. Owned, and kept after a jump ended it. */
	std::unique_ptr<OstrelStepLanding> landing;

	/** One performance step with Csound's exit jumps routed out of it: Csound's result. A step that left by a
	jump ends the instance (endAfterJump), on this thread, and gives a result that is never 0. Engine thread, or
	a compile thread for the first block; allocates nothing. */
	inline int performStep() {
		const int stepResult = ostrelGuardedStep(*landing);
		if (__builtin_expect(landing->jumped, 0))
			endAfterJump();
		return stepResult;
	}
	/** Ends the performance after a jump left a step: Csound is destroyed and nothing links to its buffers any
	more. Only the thread whose step the jump left may call it, since Csound still holds its step's lock. */
	void endAfterJump();
};

/** Whether instance a is newer than instance b, by version and then by compile order. */
inline bool ostrelIsNewer(const OstrelInstance& a, const OstrelInstance& b) {
	return a.version > b.version || (a.version == b.version && a.ticket > b.ticket);
}

/** Compiles the request's file at sampleRate (none when 0) into a new instance and resolves everything the audio
path reads; a failed compile gives an instance whose result says so. Compile threads (or the constructing thread);
transfers ownership. */
OstrelInstance* ostrelPrepareInstance(const OstrelCompileRequest& request, float sampleRate, uint64_t ticket = 0);

/** ostrelPrepareInstance(), then the instance's first block, in which Csound allocates its instruments and runs
their init passes: work the engine thread must not wait for. The block's outputs are never heard. An instance
whose first block ended the performance has that block's result. For an instance that replaces a running one. */
OstrelInstance* ostrelPrepareWarmInstance(const OstrelCompileRequest& request, float sampleRate, uint64_t ticket);
