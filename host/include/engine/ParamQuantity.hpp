#pragma once
#include <common.hpp>
#include <Quantity.hpp>
#include <engine/Param.hpp>

namespace rack {
namespace engine {

struct Module;

/** Describes a module parameter: its limits, default, label and display. */
struct ParamQuantity : Quantity {
	Module* module = NULL;
	int paramId = 0;

	float minValue = 0.f;
	float maxValue = 1.f;
	float defaultValue = 0.f;
	/** The name of the parameter, used in tooltips. */
	std::string label;
	/** The unit, appended to the displayed value. */
	std::string unit;
	float displayBase = 0.f;
	float displayMultiplier = 1.f;
	float displayOffset = 0.f;
	/** A one-sentence description, shown under the value in the tooltip. */
	std::string description;

	Param* getParam();
	/** Asks the engine to move the value there gradually (clamped as setValue clamps); nothing without a module. */
	void setSmoothValue(float smoothValue);
	/** Where the value is heading: the last smooth target while it moves, else the value; 0 without a module. */
	float getSmoothValue();

	/** Clamps into [min, max] (limits swapped when reversed); does nothing without a module. */
	void setValue(float value) override;
	/** The parameter's value, 0 without a module. */
	float getValue() override;
	float getMinValue() override;
	float getMaxValue() override;
	float getDefaultValue() override;
	/** The value through displayBase (0 linear, above 0 exponential, below 0 logarithmic), then times
	displayMultiplier plus displayOffset; without a module, 0. */
	float getDisplayValue() override;
	/** The inverse of getDisplayValue (a multiplier of 0 gives 0); nothing without a module. */
	void setDisplayValue(float displayValue) override;
	std::string getDisplayValueString() override;
	void setDisplayValueString(std::string s) override;
	int getDisplayPrecision() override;
	std::string getLabel() override;
	std::string getUnit() override;
};

} // namespace engine
} // namespace rack
