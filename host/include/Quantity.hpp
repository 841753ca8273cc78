// A value with limits, a default and a display form.
#pragma once
#include <common.hpp>

namespace rack {

struct Quantity {
	virtual ~Quantity() {}
	virtual void setValue(float value) { (void) value; }
	virtual float getValue() { return 0.f; }
	virtual float getMinValue() { return 0.f; }
	virtual float getMaxValue() { return 1.f; }
	virtual float getDefaultValue() { return 0.f; }
	virtual float getDisplayValue() { return getValue(); }
	virtual void setDisplayValue(float displayValue) { setValue(displayValue); }
	virtual int getDisplayPrecision() { return 5; }
	virtual std::string getDisplayValueString();
	virtual void setDisplayValueString(std::string s);
	virtual std::string getLabel() { return ""; }
	virtual std::string getUnit() { return ""; }
	virtual std::string getString();
	/** Sets the value to the default. */
	virtual void reset();
	/** Sets a uniformly random value within the limits, when both are finite. */
	virtual void randomize();

	bool isMin();
	bool isMax();
	void setMin();
	void setMax();
	void moveValue(float deltaValue);
	float getRange();
	/** Whether both limits are finite. */
	bool isBounded();
	float toScaled(float value);
	float fromScaled(float scaledValue);
	void setScaledValue(float scaledValue);
	float getScaledValue();
	void moveScaledValue(float deltaScaledValue);
};

} // namespace rack
