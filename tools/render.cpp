// ostrelrack render: a picture of the panel as a patch author would see it
// after the module has run for a moment.
#include "ToolHost.hpp"
#include "commands.hpp"
#include <headless/CairoBackend.hpp>
#include <headless/Drawing.hpp>
#include <headless/HostApp.hpp>

#include <cmath>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace {

const char* RENDER_USAGE =
	"usage: ostrelrack render PLUGIN_DIR|FILE.csd [--png FILE] [--scale S] [--frames N] [--quiet]\n"
	"                         [--verbose] [--compile-limit S] [--step-limit S]\n"
	"  runs the module for N interface frames of audio (1/60 s each, default 30), then draws\n"
	"  the panel into FILE (default <name>.png) at S image pixels per panel pixel (default 1)\n"
	"  --quiet keeps standard error to the tool's own lines; --compile-limit (default 60 s) bounds\n"
	"  Csound's first compile and --step-limit (default 10 s) each frame's audio; --verbose shows\n"
	"  what the panel notes of its own making (knob captions, the form's width), as in a host\n"
	"  status: 0; 1 when the instrument cannot be loaded or does not compile (its panel is drawn\n"
	"  all the same, with Csound's first error on its status line) or the PNG cannot be written;\n"
	"  2 for bad usage; 3 when a compile or a frame ran past its limit\n";

struct RenderOptions {
	std::string target;
	std::string png;
	double scale = 1.0;
	int frames = 30;
	bool quiet = false, verbose = false;
	double compileLimit = tools::DEFAULT_COMPILE_LIMIT, stepLimit = tools::DEFAULT_STEP_LIMIT;
};

// Reads the command line into *o. Returns -1 to go on, else the status to
// exit with (0 after --help, 2 with the message printed for bad usage).
int parseRenderOptions(const std::vector<std::string>& args, RenderOptions* o) {
	for (size_t i = 0; i < args.size(); i++) {
		const std::string& arg = args[i];
		if (arg == "--help" || arg == "-h") {
			std::cout << RENDER_USAGE;
			return 0;
		}
		bool hasValue = i + 1 < args.size();
		std::string error;
		if (arg == "--quiet" || arg == "--verbose") {
			(arg == "--quiet" ? o->quiet : o->verbose) = true;
		}
		else if ((arg == "--compile-limit" || arg == "--step-limit") && hasValue) {
			if (!tools::parseLimit(arg, args[++i], arg == "--compile-limit" ? &o->compileLimit : &o->stepLimit, &error)) {
				std::cerr << "ostrelrack render: " << error << "\n";
				return 2;
			}
		}
		else if (arg == "--png" && hasValue) {
			o->png = args[++i];
		}
		else if (arg == "--scale" && hasValue) {
			if (!tools::parseNumber(args[++i], &o->scale) || o->scale <= 0 || o->scale > 16) {
				std::cerr << "ostrelrack render: bad --scale \"" << args[i] << "\" (above 0, at most 16)\n";
				return 2;
			}
		}
		else if (arg == "--frames" && hasValue) {
			if (!tools::parseIndex(args[++i], &o->frames)) {
				std::cerr << "ostrelrack render: bad --frames \"" << args[i] << "\" (a whole number)\n";
				return 2;
			}
		}
		else if (!arg.empty() && arg[0] == '-') {
			std::cerr << "ostrelrack render: unknown option or missing value: " << arg << "\n" << RENDER_USAGE;
			return 2;
		}
		else if (o->target.empty()) {
			o->target = arg;
		}
		else {
			std::cerr << "ostrelrack render: more than one instrument given\n" << RENDER_USAGE;
			return 2;
		}
	}
	if (o->target.empty()) {
		std::cerr << RENDER_USAGE;
		return 2;
	}
	if (o->png.empty()) {
		fs::path p(o->target);
		std::string stem = fs::is_directory(p) ? p.lexically_normal().filename().string() : p.stem().string();
		if (stem.empty() || stem == ".")
			stem = fs::absolute(p).lexically_normal().parent_path().filename().string();
		o->png = stem + ".png";
	}
	return -1;
}

// Draws the panel into a PNG file at `scale` image pixels per panel pixel, over
// the dark rails of a rack as the host shows a module. Returns 0, or 1 with
// the message printed.
int drawPanel(rack::app::ModuleWidget* panel, double scale, const std::string& png, int frames) {
	headless::CairoBackend image(panel->box.size.x, panel->box.size.y, (float) scale, nvgRGB(24, 24, 26));
	NVGcontext* vg = APP->window->vg;
	headless::setBackend(vg, &image);
	// As the host's window: it scales its transform by its pixel ratio (the image does that
	// here) and passes the ratio too, so text is laid out at scale² pixels per panel pixel.
	nvgBeginFrame(vg, panel->box.size.x, panel->box.size.y, (float) scale);
	headless::drawWidget(panel, vg);
	nvgEndFrame(vg);
	headless::setBackend(vg, nullptr);
	std::string error;
	if (!image.writePng(png, &error)) {
		std::cerr << "ostrelrack render: " << error << "\n";
		return 1;
	}
	std::cerr << "wrote " << png << " (" << image.widthPx() << " x " << image.heightPx() << " px, panel "
	          << panel->box.size.x << " x " << panel->box.size.y << " px, after " << (int64_t) frames << " frames)\n";
	return 0;
}

} // namespace

int renderCommand(const std::vector<std::string>& args) {
	RenderOptions o;
	int parsed = parseRenderOptions(args, &o);
	if (parsed >= 0)
		return parsed;
	tools::ToolStreams streams(o.quiet, false);

	headless::initApp(44100.f);
	tools::Instrument instrument;
	if (int refused = tools::openInstrumentWriting("render", o.target, {{"--png", o.png}}, &instrument)) {
		headless::destroyApp();
		return refused;
	}
	tools::showPanelNotes(instrument, o.verbose);
	std::cout << std::endl;

	// The panel owns the module, as in the host.
	tools::StallGuard guard("ostrelrack render: " + o.target, streams.messageFd(), instrument.tempRoot, o.compileLimit, o.stepLimit);
	tools::compileWithoutDeadline(instrument);
	guard.compileBegins();
	rack::app::ModuleWidget* panel = instrument.model->createModuleWidget();
	guard.compileEnds();
	std::cout.flush();
	OstrelModuleState state{};
	const bool compiled = !instrument.moduleState || !instrument.moduleState(panel->module, &state) || state.csoundResult == 0;
	APP->engine->addModule(panel->module);
	int64_t samplesPerFrame = (int64_t) std::lround(APP->engine->getSampleRate() / 60.f);
	panel->step();
	for (int64_t frame = 0; frame < (int64_t) o.frames; frame++) {
		guard.stepBegins(frame * samplesPerFrame);
		headless::stepEngine(APP->engine, samplesPerFrame);
		guard.stepEnds();
		panel->step();
	}
	int status = drawPanel(panel, o.scale, o.png, o.frames);
	if (!status && !compiled) {
		// The picture shows the error on the panel's status line; the status says it to a script.
		std::cerr << "ostrelrack render: " << tools::instrumentCsd(o.target, instrument) << ": the .csd does not compile (Csound result " << state.csoundResult
		          << "); the panel drawn shows Csound's first error" << (o.quiet ? "; run without --quiet for Csound's messages" : "") << "\n";
		status = 1;
	}

	APP->engine->removeModule(panel->module);
	delete panel;
	tools::closeInstrument(&instrument);
	headless::destroyApp();
	return status;
}
