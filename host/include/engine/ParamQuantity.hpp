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
	int paramId;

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
	int displayPrecision = 5;
	std::string description;
	bool randomizable = true;

	Param* getParam();
	/** This host applies smoothed values at once. */
	void setSmoothValue(float smoothValue);
	float getSmoothValue();

	/** Clamps into [min, max] (limits swapped when reversed); does nothing without a module. */
	void setValue(float value) override;
	/** The parameter's value, 0 without a module. */
	float getValue() override;
	float getMinValue() override;
	float getMaxValue() override;
	float getDefaultValue() override;
	float getDisplayValue() override;
	void setDisplayValue(float displayValue) override;
	int getDisplayPrecision() override;
	std::string getLabel() override;
	std::string getUnit() override;
	void randomize() override;
	std::string getDescription();
};

} // namespace engine
} // namespace rack
