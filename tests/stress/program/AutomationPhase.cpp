// The stress run's automation phase: every parameter and CV input driven for minutes of audio.
#include "StressSupport.hpp"

#include <headless/HostApp.hpp>

#include "../../../src/module/OstrelRackModule.hpp"
#include "../../../src/OstrelRackWidget.hpp"

namespace stress {

namespace {

// Drives every parameter with random values every one to seven samples and
// every CV input with a new random voltage every sample, and checks sample by
// sample what comes back.
void automate(Instance& instance, const std::vector<EchoParam>& params, int cvPairs, int64_t samples, const std::string& label) {
	OstrelRackModule* m = instance.module;
	const int ksmps = m->running.ksmps;
	const size_t P = params.size();
	if (!check(m->running.result == 0, label + ": the echo orchestra compiles") ||
	    !check(m->lights.size() == P && m->inputs.size() == (size_t) cvPairs && m->outputs.size() == (size_t) cvPairs,
	           label + ": one light per parameter and the CV ports"))
		return;
	// What the orchestra should see in its next step: at first the primed values.
	std::vector<float> expected(P), sent(P);
	for (size_t j = 0; j < P; j++)
		expected[j] = params[j].value;
	std::vector<std::vector<float>> history((size_t) cvPairs, std::vector<float>((size_t) ksmps + 1, 0.f));
	int64_t nextChange = 0;
	for (int64_t call = 0; call < samples; call++) {
		automateParameters(m, params, call, &nextChange);
		const size_t slot = (size_t) (call % (ksmps + 1));
		for (int k = 0; k < cvPairs; k++) {
			float v = (float) uniform(-10, 10);
			history[(size_t) k][slot] = v;
			m->inputs[(size_t) k].setVoltage(v);
		}
		const bool boundary = call >= ksmps && (call - ksmps) % ksmps == 0;
		step(1);
		// The boundary holds each parameter to what its control may send; what it holds then is what was sent.
		if (boundary) {
			for (size_t j = 0; j < P; j++)
				sent[j] = m->params[j].getValue();
			for (size_t j = 0; j < P; j++) {
				figures.parameterValuesChecked++;
				if (m->lights[j].getBrightness() != expected[j]) {
					figures.lostParameterValues++;
					fail(label + ": parameter " + std::to_string(j) + " at sample " + std::to_string(call) + " reached the orchestra as " +
					     std::to_string(m->lights[j].getBrightness()) + ", expected " + std::to_string(expected[j]));
				}
			}
			expected = sent;
		}
		for (int k = 0; k < cvPairs; k++) {
			float want = call >= ksmps ? history[(size_t) k][(size_t) ((call - ksmps) % (ksmps + 1))] : 0.f;
			figures.cvSamplesChecked++;
			if (m->outputs[(size_t) k].getVoltage() != want) {
				figures.wrongCvSamples++;
				fail(label + ": CV output " + std::to_string(k) + " at sample " + std::to_string(call) + " is " +
				     std::to_string(m->outputs[(size_t) k].getVoltage()) + ", expected " + std::to_string(want));
			}
		}
	}
	check(m->running.result == 0, label + ": still running after " + std::to_string(samples) + " samples");
}

} // namespace

void automationPhase() {
	struct Config {
		int ksmps, params, cvPairs;
	};
	const Config configs[] = {{1, 8, 1}, {16, 64, 2}, {64, 200, 2}, {333, 32, 1}};
	const float sampleRate = 48000.f;
	APP->engine->setSampleRate(sampleRate);
	for (const Config& c : configs) {
		watchdog->enter("automation, ksmps " + std::to_string(c.ksmps), 900);
		std::vector<EchoParam> params = randomParams(c.params);
		Instance instance = build(echoCsd(c.ksmps, params, c.cvPairs), true);
		start(instance);
		automate(instance, params, c.cvPairs, (int64_t) (options.minutes * 60 * sampleRate),
		         "automation (ksmps " + std::to_string(c.ksmps) + ")");
		draw(instance);
		discard(instance);
	}
	APP->engine->setSampleRate(44100.f);
}

} // namespace stress
