// A value with limits, a default and a display form.
#pragma once
#include <common.hpp>
#include <math.hpp>

namespace rack {

/** A float value with limits and labels; subclasses store the value. */
struct Quantity {
	virtual ~Quantity() {}
	virtual void setValue(float value) { (void) value; }
	virtual float getValue() { return 0.f; }
	virtual float getMinValue() { return 0.f; }
	virtual float getMaxValue() { return 1.f; }
	virtual float getDefaultValue() { return 0.f; }
	/** The value as shown to the user; the value itself unless a subclass transforms it. */
	virtual float getDisplayValue() { return getValue(); }
	virtual void setDisplayValue(float displayValue) { setValue(displayValue); }
	/** Significant digits of the display string: 5. */
	virtual int getDisplayPrecision();
	/** The display value in %g form with getDisplayPrecision() digits; -0 shows as 0. */
	virtual std::string getDisplayValueString();
	/** Reads a number, optionally followed by one SI prefix (n, u, m, k, M, G), and sets it as the display
	value; text that does not start with a number changes nothing. */
	virtual void setDisplayValueString(std::string s);
	virtual std::string getLabel() { return ""; }
	virtual std::string getUnit() { return ""; }
	/** "label: display value unit", without "label: " when the label is empty. */
	virtual std::string getString();

	/** Sets the value to the default. */
	void reset() { setValue(getDefaultValue()); }
	bool isMin() { return getValue() <= getMinValue(); }
	bool isMax() { return getValue() >= getMaxValue(); }
	void setMin() { setValue(getMinValue()); }
	void setMax() { setValue(getMaxValue()); }
	/** Sets the value from the range 0 to 1 mapped onto [min, max]. */
	void setScaledValue(float scaledValue) { setValue(math::rescale(scaledValue, 0.f, 1.f, getMinValue(), getMaxValue())); }
	/** The value mapped from [min, max] onto 0 to 1 (not a number when min equals max). */
	float getScaledValue() { return math::rescale(getValue(), getMinValue(), getMaxValue(), 0.f, 1.f); }
	float getRange() { return getMaxValue() - getMinValue(); }
	/** Whether both limits are finite. */
	bool isBounded() { return std::isfinite(getMinValue()) && std::isfinite(getMaxValue()); }
	void moveValue(float deltaValue) { setValue(getValue() + deltaValue); }
	/** Moves the value by a fraction of the range. */
	void moveScaledValue(float deltaScaledValue) { moveValue(deltaScaledValue * getRange()); }
};

} // namespace rack
