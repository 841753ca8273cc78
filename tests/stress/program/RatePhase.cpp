// The stress run's rate phase: sample rates against block lengths.
#include "StressSupport.hpp"

#include <headless/HostApp.hpp>

#include "../../../src/module/OstrelRackModule.hpp"
#include "../../../src/OstrelRackWidget.hpp"

#include <sstream>

namespace stress {

// Every sample rate from 8000 to 192000 Hz against block lengths from 1 to
// 4096: Csound plays at the host's rate, and CV comes back one block later.
void ratePhase() {
	watchdog->enter("sample rates and block lengths", 600);
	const float rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
	const int blocks[] = {1, 2, 3, 16, 64, 100, 1024, 4096};
	for (float rate : rates) {
		// Set while no module of this phase is alive, so each orchestra below is compiled at this
		// rate from the start and no take-over by a second instance interferes.
		APP->engine->setSampleRate(rate);
		for (int ksmps : blocks) {
			std::ostringstream csd;
			csd << "light bounds(0, 0, 4, 4), channel(\"sr\")\nlight bounds(0, 0, 4, 4), channel(\"ks\")\n"
			    << "cvinput bounds(0, 10, 24, 24), channel(\"in\")\ncvoutput bounds(0, 40, 24, 24), channel(\"out\")\n"
			    << "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = " << ksmps << "\n0dbfs = 1\n"
			    << "instr 1\n\tchnset sr, \"sr\"\n\tchnset ksmps, \"ks\"\n\ta1 chnget \"in\"\n\tchnset a1, \"out\"\nendin\n"
			    << "</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
			const std::string label = "rate " + std::to_string((int) rate) + " ksmps " + std::to_string(ksmps);
			Instance instance = build(csd.str(), false);
			OstrelRackModule* m = instance.module;
			figures.rateCases++;
			// The second check runs only after a successful compile. The delay test below relies
			// on it, since it indexes by the requested ksmps.
			if (check(m->running.result == 0, label + ": compiles") && check(m->running.ksmps == ksmps, label + ": ksmps reads back")) {
				start(instance);
				std::vector<float> in;
				// Three whole blocks and five samples more: for ksmps 16 that is 53 samples, 16 of
				// silence and 37 compared with earlier input.
				const int total = 3 * ksmps + 5;
				for (int n = 0; n < total; n++) {
					in.push_back((float) uniform(-5, 5));
					m->inputs[0].setVoltage(in.back());
					step(1);
					// With ksmps 3, samples 0 to 2 must be 0 V and sample 3 must equal in[0]. At
					// 0dbfs = 1 nothing is scaled, so the comparison can be exact.
					float want = n >= ksmps ? in[(size_t) (n - ksmps)] : 0.f;
					figures.cvSamplesChecked++;
					if (m->outputs[0].getVoltage() != want) {
						figures.wrongCvSamples++;
						fail(label + ": CV output at sample " + std::to_string(n));
						// One shifted sample usually means the rest are shifted too, so a case
						// reports its first mismatch only; the lights are still checked.
						break;
					}
				}
				check(m->lights[0].getBrightness() == rate, label + ": the orchestra plays at the host's rate");
				check(m->lights[1].getBrightness() == (float) ksmps, label + ": the orchestra sees its ksmps");
			}
			discard(instance);
		}
	}
	// Later phases count on this rate: the reload storm measures its ramp over 44100 / 10 samples
	// without setting it.
	APP->engine->setSampleRate(44100.f);
}

} // namespace stress
