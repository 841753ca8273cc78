// The stress run's non-finite phase: orchestras that divide by a knob at 0,
// send 1e300 to outputs and lights, or set 0dbfs to 0 or below. Every output
// and light sample is checked finite, and 0 V wherever Csound's value is not
// a finite voltage.
#include "StressSupport.hpp"

#include <headless/HostApp.hpp>

#include "../../../src/module/OstrelRackModule.hpp"
#include "../../../src/OstrelRackWidget.hpp"

#include <cmath>
#include <sstream>

namespace stress {

namespace {

// Outputs and lights 0 to 4 carry 1/d, d/d, 1e300, -1/d and d, for the knob d.
std::string divisionCsd(int ksmps) {
	static const char* names[] = {"inverse", "ratio", "huge", "negative", "plain"};
	std::ostringstream s;
	s << "rslider bounds(10, 10, 40, 40), channel(\"d\"), range(0, 1, 0)\n";
	for (int i = 0; i < 5; i++) {
		s << "cvoutput bounds(" << 10 + 30 * i << ", 60, 24, 24), channel(\"" << names[i] << "\")\n";
		s << "light bounds(" << 10 + 30 * i << ", 90, 4, 4), channel(\"l" << names[i] << "\")\n";
	}
	s << "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = " << ksmps << "\n0dbfs = 1\n"
	  << "instr 1\n\tkd chnget \"d\"\n\tk0 = 1 / kd\n\tk1 = kd / kd\n\tk2 = 1e300\n\tk3 = -1 / kd\n\tk4 = kd\n";
	for (int i = 0; i < 5; i++)
		s << "\ta" << i << " upsamp k" << i << "\n\tchnset a" << i << ", \"" << names[i] << "\"\n\tchnset k" << i << ", \"l" << names[i] << "\"\n";
	s << "endin\n</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
	return s.str();
}

// Counts one sample; false (and a failure) when it is not finite.
bool finiteSample(float v, const std::string& what) {
	figures.nonFiniteSamplesChecked++;
	if (std::isfinite(v))
		return true;
	figures.nonFiniteSamplesLeaked++;
	fail(what + " is " + std::to_string(v));
	return false;
}

// Steps the module sample by sample, every output and light checked finite.
void stepChecked(Instance& instance, int64_t frames, const std::string& label) {
	OstrelRackModule* m = instance.module;
	for (int64_t n = 0; n < frames; n++) {
		for (size_t k = 0; k < m->inputs.size(); k++)
			m->inputs[k].setVoltage((float) uniform(-10, 10));
		step(1);
		bool ok = true;
		for (size_t k = 0; k < m->outputs.size() && ok; k++)
			ok = finiteSample(m->outputs[k].getVoltage(), label + ": output " + std::to_string(k) + " at sample " + std::to_string(n));
		for (size_t i = 0; i < m->lights.size() && ok; i++)
			ok = finiteSample(m->lights[i].getBrightness(), label + ": light " + std::to_string(i) + " at sample " + std::to_string(n));
		if (!ok)
			return;
	}
}

// With the knob at 0, 1/d, d/d, 1e300 and -1/d are not finite voltages and
// come out as 0; with the knob at 0.5 all but 1e300 are.
void division(int ksmps) {
	const std::string label = "division by a knob at 0 (ksmps " + std::to_string(ksmps) + ")";
	Instance instance = build(divisionCsd(ksmps), true);
	OstrelRackModule* m = instance.module;
	if (!check(m->running.result == 0 && m->outputs.size() == 5 && m->lights.size() == 5, label + ": compiles with its ports")) {
		discard(instance);
		return;
	}
	start(instance);
	const int64_t frames = 4 * ksmps + 2000;
	stepChecked(instance, frames, label);
	for (int i = 0; i < 5; i++) {
		check(m->outputs[(size_t) i].getVoltage() == 0.f, label + ": output " + std::to_string(i) + " is at 0 V");
		check(m->lights[(size_t) i].getBrightness() == 0.f, label + ": light " + std::to_string(i) + " is dark");
	}
	m->params[0].setValue(0.5f);
	stepChecked(instance, frames, label + ", then 0.5");
	const float want[5] = {2.f, 1.f, 0.f, -2.f, 0.5f};
	for (int i = 0; i < 5; i++) {
		check(m->outputs[(size_t) i].getVoltage() == want[i], label + ", then 0.5: output " + std::to_string(i));
		check(m->lights[(size_t) i].getBrightness() == want[i], label + ", then 0.5: light " + std::to_string(i));
	}
	draw(instance);
	discard(instance);
	figures.nonFiniteOrchestras++;
}

// An orchestra whose 0dbfs is 0 copies its CV input to its output: the module
// says so and keeps the output at 0 V. Csound itself refuses a negative 0dbfs
// and keeps its default, which the module then divides by.
void zeroDBFS(const std::string& level, int ksmps) {
	const std::string label = "0dbfs = " + level + " (ksmps " + std::to_string(ksmps) + ")";
	const bool zero = level == "0";
	std::ostringstream csd;
	csd << "cvinput bounds(10, 10, 24, 24), channel(\"in\")\ncvoutput bounds(10, 40, 24, 24), channel(\"out\")\n"
	    << "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = " << ksmps << "\n0dbfs = " << level << "\n"
	    << "instr 1\n\ta1 chnget \"in\"\n\tchnset a1, \"out\"\nendin\n</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n"
	    << "</CsoundSynthesizer>\n";
	Instance instance = build(csd.str(), false);
	OstrelRackModule* m = instance.module;
	if (zero && !contains(instance.output, "0dbfs is 0")) {
		figures.unexplainedFailures++;
		fail(label + ": the module does not say that 0dbfs is 0");
	}
	if (!zero)
		check(m->running.zeroDBFS > 0.f, label + ": Csound's own level is kept");
	if (check(m->running.result == 0 && m->outputs.size() == 1, label + ": compiles")) {
		start(instance);
		std::vector<float> in;
		bool right = true;
		for (int64_t n = 0; n < 4 * ksmps + 500; n++) {
			in.push_back((float) uniform(-10, 10));
			m->inputs[0].setVoltage(in.back());
			step(1);
			const float v = m->outputs[0].getVoltage();
			const float want = zero || n < ksmps ? 0.f : (float) ((double) in[(size_t) (n - ksmps)] / (double) m->running.zeroDBFS);
			right = finiteSample(v, label + ": output at sample " + std::to_string(n)) && right && v == want;
		}
		check(right, zero ? label + ": the output stays at 0 V" : label + ": the output is the input over Csound's level");
	}
	discard(instance);
	figures.nonFiniteOrchestras++;
}

} // namespace

void nonFinitePhase() {
	watchdog->enter("non-finite outputs", 300);
	for (int ksmps : {1, 16, 100})
		division(ksmps);
	for (const char* level : {"0", "-1"})
		for (int ksmps : {1, 32})
			zeroDBFS(level, ksmps);
}

} // namespace stress
