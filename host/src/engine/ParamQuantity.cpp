#include <engine/ParamQuantity.hpp>
#include <engine/Module.hpp>
#include <math.hpp>

namespace rack {
namespace engine {

Param* ParamQuantity::getParam() {
	assert(module);
	return &module->params[paramId];
}

void ParamQuantity::setSmoothValue(float smoothValue) {
	setValue(smoothValue);
}

float ParamQuantity::getSmoothValue() {
	return getValue();
}

void ParamQuantity::setValue(float value) {
	if (!module)
		return;
	float lo = getMinValue();
	float hi = getMaxValue();
	if (lo > hi)
		std::swap(lo, hi);
	module->params[paramId].setValue(math::clamp(value, lo, hi));
}

float ParamQuantity::getValue() {
	if (!module)
		return 0.f;
	return module->params[paramId].getValue();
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
	float v = getValue();
	if (displayBase == 0.f)
		v = v * displayMultiplier;
	else if (displayBase < 0.f)
		v = std::log(v) / std::log(-displayBase) * displayMultiplier;
	else
		v = std::pow(displayBase, v) * displayMultiplier;
	return v + displayOffset;
}

void ParamQuantity::setDisplayValue(float displayValue) {
	float v = displayValue - displayOffset;
	if (displayMultiplier == 0.f)
		return;
	v /= displayMultiplier;
	if (displayBase < 0.f)
		v = std::pow(-displayBase, v);
	else if (displayBase > 0.f)
		v = std::log(v) / std::log(displayBase);
	setValue(v);
}

int ParamQuantity::getDisplayPrecision() {
	return displayPrecision;
}

std::string ParamQuantity::getLabel() {
	return label;
}

std::string ParamQuantity::getUnit() {
	return unit;
}

void ParamQuantity::randomize() {
	if (randomizable)
		Quantity::randomize();
}

std::string ParamQuantity::getDescription() {
	return description;
}

} // namespace engine
} // namespace rack
