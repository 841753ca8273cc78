#include "Parameters.hpp"

#include <algorithm>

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
