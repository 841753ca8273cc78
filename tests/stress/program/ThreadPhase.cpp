// The stress run's thread phase: modules whose process() moves between threads.
#include "StressSupport.hpp"

#include <headless/HostApp.hpp>

#include "../../../src/module/OstrelRackModule.hpp"
#include "../../../src/OstrelRackWidget.hpp"

#include <headless/EngineThreads.hpp>

namespace stress {

// Modules whose process() moves from thread to thread every sample: healthy
// ones keep their exact timing, ones whose orchestras stop by a jump end
// cleanly, and all are destroyed on this thread, as the host's interface
// thread deletes modules.
void threadPhase() {
	struct Setup {
		int threads;
		headless::ThreadMoves moves;
		const char* name;
	};
	const Setup setups[] = {{2, headless::ThreadMoves::ROTATE, "two threads, moving every sample"},
	                        {3, headless::ThreadMoves::ROTATE, "three threads, moving every sample"},
	                        {4, headless::ThreadMoves::SHARED, "four threads sharing the modules"}};
	for (const Setup& setup : setups) {
		watchdog->enter(std::string("thread moves: ") + setup.name, 600);
		const std::string label = std::string("thread moves (") + setup.name + ")";
		std::vector<Instance> copies, enders;
		for (int i = 0; i < 2; i++)
			copies.push_back(build(fixture("stress/copy_forever.csd"), false));
		for (const char* name : {"stress/exitnow_mid.csd", "stress/fatal_mid.csd", "stress/exitnow_mid.csd", "stress/fatal_mid.csd"})
			enders.push_back(build(fixture(name), false));
		std::vector<EchoParam> params = randomParams(16);
		Instance automated = build(echoCsd(16, params, 1), false);
		for (Instance& i : copies)
			start(i);
		for (Instance& i : enders)
			start(i);
		start(automated);
		headless::setEngineThreads(APP->engine, setup.threads, setup.moves);
		{
			Capture capture;
			// The automation steps the engine sample by sample, and with it
			// every other module: a quarter of a second in all.
			std::vector<std::vector<float>> in(copies.size());
			const int ksmps = 16;
			const int64_t frames = (int64_t) (0.25 * APP->engine->getSampleRate());
			std::vector<float> expected(params.size()), sent(params.size());
			for (size_t j = 0; j < params.size(); j++)
				expected[j] = params[j].value;
			for (int64_t n = 0; n < frames; n++) {
				for (size_t c = 0; c < copies.size(); c++) {
					in[c].push_back((float) uniform(-5, 5));
					copies[c].module->inputs[0].setVoltage(in[c].back());
				}
				if (n % 3 == 0) {
					for (size_t j = 0; j < params.size(); j++)
						automated.module->params[j].setValue((float) uniform(params[j].min, params[j].max));
					figures.parameterChanges += (int64_t) params.size();
				}
				const bool boundary = n >= ksmps && (n - ksmps) % ksmps == 0;
				step(1);
				if (boundary) {
					for (size_t j = 0; j < params.size(); j++)
						sent[j] = automated.module->params[j].getValue();
					for (size_t j = 0; j < params.size(); j++) {
						figures.parameterValuesChecked++;
						if (automated.module->lights[j].getBrightness() != expected[j]) {
							figures.lostParameterValues++;
							fail(label + ": parameter " + std::to_string(j) + " lost at sample " + std::to_string(n));
						}
					}
					expected = sent;
				}
				for (size_t c = 0; c < copies.size(); c++) {
					float want = n >= ksmps ? in[c][(size_t) (n - ksmps)] : 0.f;
					figures.cvSamplesChecked++;
					if (copies[c].module->outputs[0].getVoltage() != want) {
						figures.wrongCvSamples++;
						fail(label + ": CV of a healthy module wrong at sample " + std::to_string(n));
					}
				}
			}
			std::string output = capture.finish();
			check(contains(output, "memory allocate failure"), label + ": the fatal error says what went wrong");
		}
		headless::setEngineThreads(APP->engine, 1, headless::ThreadMoves::NONE);
		for (Instance& i : enders) {
			check(i.module->running.result != 0, label + ": an orchestra that stops by a jump stops");
			figures.endedPerformances++;
		}
		for (Instance& i : copies)
			check(i.module->running.result == 0, label + ": healthy modules play on");
		for (Instance& i : enders)
			discard(i);
		for (Instance& i : copies)
			discard(i);
		discard(automated);
	}
}

} // namespace stress
