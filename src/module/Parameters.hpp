// The module's parameters: how many there are, which record each one comes
// from, and what each may send to Csound. Every part of the plug-in that says
// "parameter j" (the compile, the configuration, a reload, the panel) takes j
// from ostrelParameterIds().
#pragma once
#include "../OstrelParser.hpp"

#include <cmath>
#include <vector>

/** The parameters the module provides, whatever its file holds: the host fixes a module's parameter count when it
is configured, so every instrument gets the same number and parameter records past it have none. */
static const int OSTREL_PARAMETER_COUNT = 1000;

/** The parameter id of each record: entry r is the id of records[r], counted over the parameter records from 0 in
file order, or -1 for a record that is not a parameter or comes past OSTREL_PARAMETER_COUNT. A parameter record is
one flagged as such whose kind takes parameter ids. Any thread. */
std::vector<int> ostrelParameterIds(const std::vector<OstrelControl>& records);

/** The parameter records of `records` that have no parameter, past OSTREL_PARAMETER_COUNT. */
int ostrelUnplacedParameters(const std::vector<OstrelControl>& records);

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
