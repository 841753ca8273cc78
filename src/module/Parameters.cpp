/*
 * Numbers the parameter records in file order and turns a record's range into the bounds that
 * hold() applies. One shared test picks the parameter records, so the ids and the unplaced count
 * agree.
 */
#include "Parameters.hpp"

#include <algorithm>

// A record flagged as a parameter, of a kind whose ids are parameter ids.
static bool isParameterRecord(const OstrelControl& record) {
	if (!record.isParameter)
		return false;
	const OstrelControlKind* kind = OstrelParser::findControlKind(record.type);
	return kind && kind->numbering == OstrelNumbering::PARAMETER;
}

std::vector<int> ostrelParameterIds(const std::vector<OstrelControl>& records) {
	std::vector<int> ids(records.size(), -1);
	int next = 0;
	for (size_t r = 0; r < records.size() && next < OSTREL_PARAMETER_COUNT; r++) {
		if (isParameterRecord(records[r]))
			ids[r] = next++;
	}
	return ids;
}

int ostrelUnplacedParameters(const std::vector<OstrelControl>& records) {
	const long parameters = std::count_if(records.begin(), records.end(), isParameterRecord);
	return (int) std::max(0L, parameters - (long) OSTREL_PARAMETER_COUNT);
}

OstrelParameterBounds OstrelParameterBounds::of(const OstrelControl& record) {
	// A missing or non-finite entry reads as 0, so a short range is never read past its end.
	auto entry = [&](size_t i) { return i < record.range.size() && std::isfinite(record.range[i]) ? record.range[i] : 0.f; };
	OstrelParameterBounds b;
	b.min = std::min(entry(0), entry(1));
	b.max = std::max(entry(0), entry(1));
	b.whole = record.type != "rslider" || entry(4) >= 1.f;
	// Whole bounds move inward: 0.5 to 3.7 becomes 1 to 3. From 0.2 to 0.8 lies no whole number
	// (ceil 1, floor 0), so that range stays fractional.
	if (b.whole && std::ceil(b.min) <= std::floor(b.max)) {
		b.min = std::ceil(b.min);
		b.max = std::floor(b.max);
	}
	else {
		b.whole = false;
	}
	// Rounded before the clamp, whose bounds are whole by then, so the result stays whole.
	float fallback = entry(2);
	if (b.whole)
		fallback = std::round(fallback);
	b.fallback = std::min(std::max(fallback, b.min), b.max);
	return b;
}
