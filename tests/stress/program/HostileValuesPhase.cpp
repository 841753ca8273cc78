// The stress run's hostile-values phase: patches that hand parameters values
// outside their ranges (a range narrowed since the patch was saved: 7 for a
// 0..1 knob, 9 for a 3-entry combobox, 1e300), and NaN and infinities through
// setValue. What reaches Csound is finite, inside its record's range and whole
// where the control snaps, and the parameter shows what Csound got.
#include "StressSupport.hpp"

#include <headless/HostApp.hpp>

#include "../../../src/module/OstrelRackModule.hpp"
#include "../../../src/OstrelRackWidget.hpp"

#include <cmath>
#include <limits>
#include <sstream>

namespace stress {

namespace {

const int KSMPS = 8;

// Seven parameters, each echoed into the light of the same index.
std::string hostileCsd() {
	const char* lines[] = {
		"rslider bounds(0, 0, 40, 40), channel(\"p0\"), range(0, 1, 0.5)",
		"combobox bounds(0, 50, 80, 20), channel(\"p1\"), text(\"one\", \"two\", \"three\")",
		"rslider bounds(50, 0, 40, 40), channel(\"p2\"), range(0, 10, 2, 1, 1)",
		"checkbox bounds(100, 0, 20, 20), channel(\"p3\")",
		"button bounds(100, 30, 40, 20), channel(\"p4\"), text(\"off\", \"on\")",
		"rslider bounds(150, 0, 40, 40), channel(\"p5\"), range(20, 20000)",
		"rslider bounds(200, 0, 40, 40), channel(\"p6\"), range(-5, 5, 0, 1, 0.25)",
	};
	std::ostringstream s;
	int j = 0;
	for (const char* line : lines) {
		s << line << "\nlight bounds(" << 10 * j << ", 100, 4, 4), channel(\"e" << j << "\")\n";
		j++;
	}
	s << "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = " << KSMPS << "\n0dbfs = 1\ninstr 1\n";
	for (int k = 0; k < j; k++)
		s << "\tchnset chnget:k(\"p" << k << "\"), \"e" << k << "\"\n";
	s << "endin\n</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
	return s.str();
}

// What a record lets through: its range, whole values for controls that snap.
struct Allowed {
	float lo, hi, fallback;
	bool whole;
};

Allowed allowedBy(const OstrelControl& c) {
	Allowed a;
	a.lo = std::min(c.range[0], c.range[1]);
	a.hi = std::max(c.range[0], c.range[1]);
	a.whole = c.type != "rslider" || c.range[4] >= 1.f;
	a.fallback = std::min(std::max(a.whole ? std::round(c.range[2]) : c.range[2], a.lo), a.hi);
	return a;
}

// v, or 0 for a denormal.
float flushedDenormal(float v) {
	return std::fabs(v) < std::numeric_limits<float>::min() ? 0.f : v;
}

// What Csound must get for v.
float heldValue(const Allowed& a, float v) {
	if (std::isnan(v))
		return a.fallback;
	if (a.whole)
		v = std::round(v);
	return std::min(std::max(v, a.lo), a.hi);
}

struct Hostile {
	double value;
	/** JSON holds only finite numbers: the others come through setValue. */
	bool inPatch;
};

const Hostile HOSTILE[] = {
	{7, true},       {-7, true},     {9, true},      {1e300, true},  {-1e300, true}, {1e39, true},
	{2.5, true},     {0.49999, true}, {1e-45, true},  {19999.7, true},
	{std::numeric_limits<double>::quiet_NaN(), false},
	{std::numeric_limits<double>::infinity(), false},
	{-std::numeric_limits<double>::infinity(), false},
	{7, false},      {1e300, false},
};

} // namespace

void hostileValuesPhase() {
	watchdog->enter("hostile parameter values", 600);
	const std::string csd = hostileCsd();
	const int rounds = std::max(1, options.patches / 2);
	const int kinds = (int) (sizeof(HOSTILE) / sizeof(HOSTILE[0]));
	for (int r = 0; r < rounds; r++) {
		const std::string label = "hostile patch " + std::to_string(r);
		Instance instance = build(csd, false);
		OstrelRackModule* m = instance.module;
		std::vector<const OstrelControl*> records;
		for (const OstrelControl& c : m->controls) {
			if (c.isParameter)
				records.push_back(&c);
		}
		if (!check(m->running.result == 0 && records.size() == 7 && m->lights.size() == 7, label + ": compiles with its parameters")) {
			discard(instance);
			continue;
		}
		// The first rounds give every parameter the same value, in turn; later ones draw at random.
		std::vector<Hostile> chosen;
		for (size_t j = 0; j < records.size(); j++)
			chosen.push_back(HOSTILE[r < kinds ? r : uniformInt(0, kinds - 1)]);
		json_t* patch = headless::saveModule(m);
		json_t* values = json_object_get(patch, "params");
		for (size_t j = 0; j < records.size(); j++) {
			if (chosen[j].inPatch)
				json_object_set_new(json_array_get(values, j), "value", json_real(chosen[j].value));
		}
		headless::loadModule(m, patch);
		json_decref(patch);
		for (size_t j = 0; j < records.size(); j++) {
			if (!chosen[j].inPatch)
				m->params[j].setValue((float) chosen[j].value);
		}
		start(instance);
		// The second block's step sees what the first boundary wrote.
		step(KSMPS + KSMPS + 1);
		for (size_t j = 0; j < records.size(); j++) {
			figures.hostileValuesTried++;
			const Allowed a = allowedBy(*records[j]);
			const float got = m->lights[j].getBrightness();
			// The loaded double becomes a float first, as the host's patch loading makes it one.
			const double given = chosen[j].value;
			const float infinity = std::numeric_limits<float>::infinity();
			const float asFloat = std::isfinite(given) && std::fabs(given) > std::numeric_limits<float>::max()
			                          ? (given > 0 ? infinity : -infinity)
			                          : (float) given;
			// The engine thread flushes denormals to zero, as the host's does: a
			// parameter at 1e-45 reaches Csound as 0 and is drawn as 0.
			const float want = heldValue(a, flushedDenormal(asFloat));
			const bool inside = std::isfinite(got) && got >= a.lo && got <= a.hi && (!a.whole || got == std::round(got));
			if (!inside || got != want) {
				figures.hostileValuesThrough++;
				fail(label + ": " + records[j]->type + " " + std::to_string(j) + " given " + std::to_string(given) + " sent " +
				     std::to_string(got) + " to Csound, expected " + std::to_string(want));
			}
			check(flushedDenormal(m->params[j].getValue()) == got, label + ": parameter " + std::to_string(j) + " shows what Csound got");
		}
		discard(instance);
	}
}

} // namespace stress
