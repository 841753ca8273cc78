#pragma once
#include <common.hpp>
#include <engine/Light.hpp>

namespace rack {
namespace engine {

static const int PORT_MAX_CHANNELS = 16;

struct Port {
	/** Voltages of each channel. */
	float voltages[PORT_MAX_CHANNELS] = {};
	/** Number of polyphonic channels; 0 means unplugged. */
	uint8_t channels = 0;
	/** Lights for the plug's cable: green, red, blue. */
	Light plugLights[3];

	/** Leaves the channel count alone. */
	void setVoltage(float voltage, int channel = 0) { voltages[channel] = voltage; }
	float getVoltage(int channel = 0) { return voltages[channel]; }
	float getPolyVoltage(int channel) { return isMonophonic() ? getVoltage(0) : getVoltage(channel); }
	float getNormalVoltage(float normalVoltage, int channel = 0) { return isConnected() ? getVoltage(channel) : normalVoltage; }
	float getNormalPolyVoltage(float normalVoltage, int channel) { return isConnected() ? getPolyVoltage(channel) : normalVoltage; }
	float* getVoltages(int firstChannel = 0) { return &voltages[firstChannel]; }
	void readVoltages(float* v) {
		for (int c = 0; c < channels; c++)
			v[c] = voltages[c];
	}
	void writeVoltages(const float* v) {
		for (int c = 0; c < channels; c++)
			voltages[c] = v[c];
	}
	void clearVoltages() {
		for (int c = 0; c < channels; c++)
			voltages[c] = 0.f;
	}
	float getVoltageSum() {
		float sum = 0.f;
		for (int c = 0; c < channels; c++)
			sum += voltages[c];
		return sum;
	}
	bool isConnected() { return channels > 0; }
	bool isMonophonic() { return channels == 1; }
	bool isPolyphonic() { return channels > 1; }
	/** Sets the channel count of a plugged port (at least 1); an unplugged port stays at 0. */
	void setChannels(int channels) {
		if (this->channels == 0)
			return;
		for (int c = channels; c < this->channels; c++)
			voltages[c] = 0.f;
		if (channels == 0)
			channels = 1;
		this->channels = channels;
	}
	int getChannels() { return channels; }
	/** Sets the plug lights from the voltages: green for positive and red for negative on one channel, blue
	for the channels' RMS on several; dark when unplugged. The engine calls it after each process(), on the
	engine thread; allocates nothing. */
	void process(float deltaTime) {
		if (channels == 1) {
			const float v = voltages[0] / 10.f;
			plugLights[0].setSmoothBrightness(v, deltaTime);
			plugLights[1].setSmoothBrightness(-v, deltaTime);
			plugLights[2].value = 0.f;
		}
		else if (channels == 0) {
			plugLights[0].value = plugLights[1].value = plugLights[2].value = 0.f;
		}
		else {
			processPolyphonic(deltaTime);
		}
	}
	/** process() for two channels or more. */
	void processPolyphonic(float deltaTime);
};

struct Output : Port {};

struct Input : Port {};

} // namespace engine
} // namespace rack
