/*
 * Gives a module's parameter a range and display units, while the value itself stays in the
 * module. Writes are clamped to the range and, like reads, go through the engine, which knows
 * whether the parameter is being smoothed. Without a module, writes are dropped and plain or
 * smooth reads return 0.
 */
#include <engine/ParamQuantity.hpp>
#include <engine/Module.hpp>
#include <engine/Engine.hpp>
#include <app.hpp>

namespace rack {
namespace engine {

Param* ParamQuantity::getParam() {
	assert(module);
	return &module->params[paramId];
}

void ParamQuantity::setSmoothValue(float smoothValue) {
	if (!module)
		return;
	APP->engine->setSmoothParam(module, paramId, math::clampSafe(smoothValue, getMinValue(), getMaxValue()));
}

float ParamQuantity::getSmoothValue() {
	if (!module)
		return 0.f;
	return APP->engine->getSmoothParam(module, paramId);
}

void ParamQuantity::setValue(float value) {
	if (!module)
		return;
	// The engine also ends any smoothing of this parameter, so the value stays where it is set.
	APP->engine->setParam(module, paramId, math::clampSafe(value, getMinValue(), getMaxValue()));
}

float ParamQuantity::getValue() {
	if (!module)
		return 0.f;
	return APP->engine->getParam(module, paramId);
}

float ParamQuantity::getMinValue() {
	return minValue;
}

float ParamQuantity::getMaxValue() {
	return maxValue;
}

float ParamQuantity::getDefaultValue() {
	return defaultValue;
}

float ParamQuantity::getDisplayValue() {
	if (!module)
		return Quantity::getDisplayValue();
	// The smoothing target, so the display does not lag behind. With base 2, multiplier 100 and
	// offset 0, a value of 1 shows as 200.
	float v = getSmoothValue();
	if (displayBase < 0.f)
		v = std::log(v) / std::log(-displayBase);
	else if (displayBase > 0.f)
		v = std::pow(displayBase, v);
	return v * displayMultiplier + displayOffset;
}

void ParamQuantity::setDisplayValue(float displayValue) {
	if (!module)
		return;
	float v = displayValue - displayOffset;
	// Undoes getDisplayValue() in reverse order: 200 becomes 2, then 1. A zero multiplier has no
	// inverse, so 0 goes on to the base step.
	if (displayMultiplier == 0.f)
		v = 0.f;
	else
		v /= displayMultiplier;
	if (displayBase < 0.f)
		v = std::pow(-displayBase, v);
	else if (displayBase > 0.f)
		v = std::log(v) / std::log(displayBase);
	setValue(v);
}

std::string ParamQuantity::getDisplayValueString() {
	return Quantity::getDisplayValueString();
}

void ParamQuantity::setDisplayValueString(std::string s) {
	Quantity::setDisplayValueString(s);
}

int ParamQuantity::getDisplayPrecision() {
	return Quantity::getDisplayPrecision();
}

std::string ParamQuantity::getLabel() {
	return label;
}

std::string ParamQuantity::getUnit() {
	return unit;
}

} // namespace engine
} // namespace rack
