#include <Quantity.hpp>
#include <math.hpp>

#include <locale>
#include <random>
#include <sstream>

namespace rack {

std::string Quantity::getDisplayValueString() {
	std::ostringstream s;
	s.imbue(std::locale::classic());
	s.precision(getDisplayPrecision());
	s << getDisplayValue();
	return s.str();
}

void Quantity::setDisplayValueString(std::string s) {
	std::istringstream in(s);
	in.imbue(std::locale::classic());
	float v;
	if (in >> v)
		setDisplayValue(v);
}

std::string Quantity::getString() {
	std::string s = getLabel();
	if (!s.empty())
		s += ": ";
	s += getDisplayValueString() + getUnit();
	return s;
}

void Quantity::reset() {
	setValue(getDefaultValue());
}

void Quantity::randomize() {
	if (!isBounded())
		return;
	// One generator per process: randomizing is rare and never on the audio thread.
	static std::mt19937 generator(0x05172e1);
	std::uniform_real_distribution<float> uniform(0.f, 1.f);
	setScaledValue(uniform(generator));
}

bool Quantity::isMin() {
	return getValue() <= getMinValue();
}

bool Quantity::isMax() {
	return getValue() >= getMaxValue();
}

void Quantity::setMin() {
	setValue(getMinValue());
}

void Quantity::setMax() {
	setValue(getMaxValue());
}

void Quantity::moveValue(float deltaValue) {
	setValue(getValue() + deltaValue);
}

float Quantity::getRange() {
	return getMaxValue() - getMinValue();
}

bool Quantity::isBounded() {
	return std::isfinite(getMinValue()) && std::isfinite(getMaxValue());
}

float Quantity::toScaled(float value) {
	if (!isBounded())
		return value;
	if (getMinValue() == getMaxValue())
		return 0.f;
	return math::rescale(value, getMinValue(), getMaxValue(), 0.f, 1.f);
}

float Quantity::fromScaled(float scaledValue) {
	if (!isBounded())
		return scaledValue;
	return math::rescale(scaledValue, 0.f, 1.f, getMinValue(), getMaxValue());
}

void Quantity::setScaledValue(float scaledValue) {
	setValue(fromScaled(scaledValue));
}

float Quantity::getScaledValue() {
	return toScaled(getValue());
}

void Quantity::moveScaledValue(float deltaScaledValue) {
	if (!isBounded())
		moveValue(deltaScaledValue);
	else
		setScaledValue(getScaledValue() + deltaScaledValue);
}

} // namespace rack
