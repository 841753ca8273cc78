// The module: one Csound instance, the control list of its .csd file, and the
// exchange between the host's parameters, ports and lights and Csound's channels.
#pragma once
#include "plugin.hpp"
#include "OstrelModuleState.hpp"
#include "OstrelParser.hpp"

#include <cstdarg>
#include <csound/csound.hpp>

struct OstrelRackModule : rack::engine::Module {
	/** The module's Csound instance; owned, present from setup on whether or not the file compiled. */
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
	/** Number of records of type "light". */
	int lightCount = 0;
	/** One record per line of the interface section, in file order; never changed after construction. */
	std::vector<OstrelControl> controls;
	/** Copies of the "cvoutput" records; entry k is output k. */
	std::vector<OstrelControl> cvOutputControls;
	/** Copies of the "cvinput" records; entry k is input k. */
	std::vector<OstrelControl> cvInputControls;
	/** A CV port and the Csound buffer it exchanges with; only ports whose channel Csound accepted have one. */
	struct CvLink {
		MYFLT* buffer;
		rack::engine::Port* port;
	};
	/** The links the per-sample exchange walks: pointers into inputs, outputs and Csound's buffers, made once the ports are sized. */
	std::vector<CvLink> cvInputLinks;
	std::vector<CvLink> cvOutputLinks;
	/** 1 / zeroDBFS, and whether multiplying by it equals dividing by zeroDBFS exactly (a power of two). */
	double outputScale = 1.0;
	bool outputScaleIsExact = true;
	/** Csound's buffer of each parameter record's control channel; entry j is parameter j, NULL where Csound refused the name. */
	std::vector<MYFLT*> parameterChannels;
	/** The same for each light record's control channel; entry i is light i. */
	std::vector<MYFLT*> lightChannels;

	/** Compiles the plug-in's .csd file and shapes the module from its interface section.
	Runs on the thread the host creates modules on; may take tens of milliseconds. */
	OstrelRackModule();
	~OstrelRackModule() override;

	/** Creates the Csound instance, compiles the file, reads the control list and configures the host side. */
	void createAndCompileCsound();
	/** Pairs each CV port with its Csound buffer; run once the ports have their final count. */
	void linkCvPorts();

	/** One sample: a Csound block at every ksmps-th call, CV in and out on every call.
	Called on the engine thread; allocates nothing and takes no lock. */
	void process(const ProcessArgs& args) override;
};

/** Csound's message sink once the module is set up: the message, formatted, on standard output. */
void MessageCallback(CSOUND* instance, int attributes, const char* format, va_list arguments);
