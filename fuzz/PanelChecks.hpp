// What the panel harness requires of every input, shared with the test that
// replays the inputs it once failed on (tests/fixtures/fuzz-regressions/panel/).
#pragma once
#include <headless/HostApp.hpp>

#include "../src/module/OstrelRackModule.hpp"
#include "../src/OstrelRackWidget.hpp"

#include <string>

namespace fuzzchecks {

/** A small orchestra that compiles, placed after the interface text. */
inline const char* panelOrchestra() {
	return "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = 16\n0dbfs = 1\n"
	       "instr 1\nendin\n</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
}

/** The .csd the harness makes of size bytes of interface text: the text without
its '<' characters (so that Csound only ever compiles the fixed orchestra, and
the reader reads the whole text), then the orchestra. */
inline std::string panelCsd(const uint8_t* data, size_t size) {
	std::string text;
	text.reserve(size + 400);
	for (size_t i = 0; i < size; i++) {
		if (data[i] != '<')
			text += (char) data[i];
	}
	return text + "\n" + panelOrchestra();
}

/** Makes a module from the plug-in's .csd (already written), its panel, runs
it for a few blocks, draws two frames and deletes it; "" when the module's
ports, lights and parameters agree with its records, else what did not,
whether or not Csound compiled the file. */
inline std::string checkPanel() {
	OstrelRackModule* module = new OstrelRackModule;
	std::string problem;
	size_t inputs = 0, outputs = 0, lights = 0;
	for (const OstrelControl& c : module->controls) {
		const OstrelControlKind* kind = OstrelParser::findControlKind(c.type);
		const OstrelNumbering numbering = kind ? kind->numbering : OstrelNumbering::NONE;
		inputs += numbering == OstrelNumbering::CV_INPUT;
		outputs += numbering == OstrelNumbering::CV_OUTPUT;
		lights += numbering == OstrelNumbering::LIGHT;
	}
	// Csound may still refuse the file (a NUL byte in the text before the
	// orchestra does it, and the module refuses a carriage return followed by
	// one); the module must then carry on all the same.
	if (module->inputs.size() != inputs || module->outputs.size() != outputs || module->lights.size() != lights)
		problem = "ports or lights do not match the records";
	else if (module->params.size() != (size_t) OSTREL_PARAMETER_COUNT || module->paramQuantities.size() != module->params.size())
		problem = "the parameter list and its quantities disagree";
	OstrelRackWidget* panel = new OstrelRackWidget(module);
	APP->engine->addModule(module);
	headless::stepAndDraw(panel, APP->window->vg);
	headless::stepEngine(APP->engine, 64);
	headless::stepAndDraw(panel, APP->window->vg);
	APP->engine->removeModule(module);
	delete panel;
	return problem;
}

} // namespace fuzzchecks
