// The stress run's rate-change phase: the engine's sample rate changes while
// every parameter is automated. The module compiles its file again at the new
// rate on another thread and takes the new instance up at a block boundary;
// every value present at each boundary reaches the orchestra, the one at the
// take-over boundary included, and CV keeps its one-block delay throughout.
#include "StressSupport.hpp"

#include <headless/HostApp.hpp>

#include "../../../src/module/OstrelRackModule.hpp"
#include "../../../src/OstrelRackWidget.hpp"

namespace stress {

void rateChangePhase() {
	const int ksmps = 16;
	const float rates[] = {48000, 96000, 44100, 22050, 192000, 8000, 48000};
	// Each rate plays this many samples. Half way through, a compile for
	// the new rate that has not ended yet is waited for, without stepping,
	// at most takeOverLimit; so the new instance takes over in every case and
	// the samples played stay those of the seed.
	const int64_t framesPerRate = 12000;
	const double takeOverLimit = bySanitizer(10, 30);
	watchdog->enter("rate changes under automation", 60 + 7 * takeOverLimit);
	const std::string label = "rate changes under automation";
	APP->engine->setSampleRate(rates[0]);
	std::vector<EchoParam> params = randomParams(24);
	// One more light, last, shows the rate the orchestra runs at.
	std::string csd = echoCsd(ksmps, params, 1);
	csd.insert(csd.find("<CsoundSynthesizer>"), "light bounds(390, 370, 4, 4), channel(\"sr\")\n");
	csd.insert(csd.find("instr 1\n") + 8, "\tchnset sr, \"sr\"\n");
	Instance instance = build(csd, false);
	OstrelRackModule* m = instance.module;
	const size_t P = params.size();
	if (!check(m->running.result == 0 && m->lights.size() == P + 1, label + ": the echo orchestra compiles")) {
		discard(instance);
		APP->engine->setSampleRate(44100.f);
		return;
	}
	start(instance);
	std::vector<float> expected(P), sent(P);
	for (size_t j = 0; j < P; j++)
		expected[j] = params[j].value;
	std::vector<float> history((size_t) ksmps + 1, 0.f);
	int64_t call = 0, nextChange = 0;
	Capture capture;
	for (size_t r = 0; r < sizeof(rates) / sizeof(rates[0]); r++) {
		const float rate = rates[r];
		if (r > 0)
			APP->engine->setSampleRate(rate);
		const auto asked = std::chrono::steady_clock::now();
		bool tookOver = r == 0;
		for (int64_t played = 0; played < framesPerRate; played++) {
			if (played == framesPerRate / 2 && !tookOver) {
				while (!m->hasPendingInstance() && secondsSince(asked) < takeOverLimit)
					std::this_thread::sleep_for(std::chrono::milliseconds(2));
			}
			automateParameters(m, params, call, &nextChange);
			const size_t slot = (size_t) (call % (ksmps + 1));
			history[slot] = (float) uniform(-10, 10);
			m->inputs[0].setVoltage(history[slot]);
			const bool boundary = call >= ksmps && (call - ksmps) % ksmps == 0;
			const double rateBefore = m->running.sampleRate;
			step(1);
			const bool takeOver = m->running.sampleRate != rateBefore;
			if (takeOver) {
				check(boundary, label + ": the new instance takes over at a block boundary");
				check(m->running.sampleRate == rate && m->lights[P].getBrightness() == rate,
				      label + ": the orchestra plays at " + std::to_string((int) rate) + " Hz, not " + std::to_string(m->running.sampleRate) + " " + std::to_string(m->lights[P].getBrightness()));
				tookOver = true;
				figures.automatedRateChanges++;
			}
			if (boundary) {
				for (size_t j = 0; j < P; j++)
					sent[j] = m->params[j].getValue();
				// At the take-over the new instance gets the values of this boundary.
				const std::vector<float>& want = takeOver ? sent : expected;
				for (size_t j = 0; j < P; j++) {
					figures.rateChangeValuesChecked++;
					if (m->lights[j].getBrightness() != want[j]) {
						figures.rateChangeValuesLost++;
						fail(label + ": parameter " + std::to_string(j) + " at sample " + std::to_string(call) + (takeOver ? " (take-over)" : "") +
						     " reached the orchestra as " + std::to_string(m->lights[j].getBrightness()) + ", expected " +
						     std::to_string(want[j]));
					}
				}
				expected = sent;
			}
			const float wantCv = call >= ksmps ? history[(size_t) ((call - ksmps) % (ksmps + 1))] : 0.f;
			figures.cvSamplesChecked++;
			if (m->outputs[0].getVoltage() != wantCv) {
				figures.wrongCvSamples++;
				fail(label + ": CV output at sample " + std::to_string(call) + (takeOver ? " (take-over)" : "") + " is " +
				     std::to_string(m->outputs[0].getVoltage()) + ", expected " + std::to_string(wantCv));
			}
			call++;
		}
		if (!tookOver)
			fail(label + ": the instance for " + std::to_string((int) rate) + " Hz did not take over within " +
			     std::to_string((int) takeOverLimit) + " s");
	}
	capture.finish();
	check(m->running.result == 0, label + ": still running after every rate");
	discard(instance);
	APP->engine->setSampleRate(44100.f);
}

} // namespace stress
