// The module's parameters: how many there are and what each may send to
// Csound. Which record each one comes from is the layout's (Layout.hpp).
#pragma once
#include "../OstrelParser.hpp"

#include <cmath>
#include <vector>

/** The parameters the module provides, whatever its file holds: the host fixes a module's parameter count when it
is configured, so every instrument gets the same number and parameter records past it have none. */
static const int OSTREL_PARAMETER_COUNT = 1000;

/** What a parameter may send to Csound: its record's range, whole or not, and the value that stands for a
value that is not a number. */
struct OstrelParameterBounds {
	float min;
	float max;
	float fallback;
	bool whole;

	/** The bounds of a parameter record. Controls that snap (an increment of 1 or more), buttons, checkboxes
	and comboboxes take whole values only. */
	static OstrelParameterBounds of(const OstrelControl& record);

	/** v held to the bounds: rounded when whole (halves away from zero, as the host's own snapping rounds them),
	the fallback for NaN. */
	inline float hold(float v) const {
		if (std::isnan(v))
			return fallback;
		if (whole)
			v = std::round(v);
		return v < min ? min : v > max ? max : v;
	}
};
