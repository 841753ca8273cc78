/*
 * Scans attribute text by hand and returns the position after what was read, or nullptr when a
 * number is missing, so that callers can chain one piece after another. parseNumber is the base:
 * parseLength adds a unit to it, and parseLengthValue demands that nothing but white space
 * follows. A Length keeps its unit as written; Viewport turns it into user units later, once dpi
 * and the reference for percentages are known.
 */
#include "SvgNumbers.hpp"
#include <charconv>
#include <cmath>
#include <cstring>

namespace svgparse {

bool isSpace(char c) {
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

static bool isDigit(char c) {
	return c >= '0' && c <= '9';
}

static char lower(char c) {
	return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

const char* skipSpaces(const char* s) {
	while (isSpace(*s))
		s++;
	return s;
}

const char* skipSeparator(const char* s) {
	s = skipSpaces(s);
	// A second comma stays in place, so in "1,,2" reading a number after the separator fails.
	if (*s == ',')
		s = skipSpaces(s + 1);
	return s;
}

bool equalsIgnoreCase(const char* a, const char* b) {
	for (; *a && *b; a++, b++) {
		if (lower(*a) != lower(*b))
			return false;
	}
	// The loop stops at the end of the shorter string, so equality here means that both ended
	// together.
	return *a == *b;
}

const char* parseNumber(const char* s, float* value) {
	const char* p = s;
	bool negative = false;
	if (*p == '+' || *p == '-') {
		negative = (*p == '-');
		p++;
	}
	// from_chars accepts no leading plus, so the sign is kept aside and the digits start here.
	const char* start = p;
	bool digits = false;
	bool nonZeroInteger = false, nonZeroFraction = false;
	while (isDigit(*p)) {
		nonZeroInteger |= (*p != '0');
		digits = true;
		p++;
	}
	// "1." is a number; a lone "." is not.
	if (*p == '.' && (digits || isDigit(p[1]))) {
		p++;
		while (isDigit(*p)) {
			nonZeroFraction |= (*p != '0');
			digits = true;
			p++;
		}
	}
	if (!digits)
		return nullptr;
	// The exponent counts only when digits follow, so "1em" keeps its unit.
	int exponentSign = 0;
	if (*p == 'e' || *p == 'E') {
		const char* q = p + 1;
		int sign = 1;
		if (*q == '+' || *q == '-') {
			sign = (*q == '-') ? -1 : 1;
			q++;
		}
		if (isDigit(*q)) {
			while (isDigit(*q))
				q++;
			p = q;
			exponentSign = sign;
		}
	}
	double d = 0.0;
	std::from_chars_result result = std::from_chars(start, p, d);
	// from_chars leaves d as it was on this error. "1e999" has a nonzero integer digit and becomes
	// the limit; "1e-999" has a negative exponent and becomes 0.
	if (result.ec == std::errc::result_out_of_range) {
		// Too large or too small for a double: which one, the digits tell.
		bool overflow = exponentSign >= 0 && (nonZeroInteger || (exponentSign > 0 && nonZeroFraction));
		d = overflow ? NUMBER_LIMIT : 0.0;
	}
	else if (result.ec != std::errc() || !std::isfinite(d))
		return nullptr;
	// Clamped while still a double, since a value such as 1e200 would not fit the float below.
	if (d > NUMBER_LIMIT)
		d = NUMBER_LIMIT;
	*value = float(negative ? -d : d);
	return p;
}

static const struct {
	const char* name;
	Unit unit;
} UNIT_NAMES[] = {
	{"px", Unit::PX}, {"pt", Unit::PT}, {"pc", Unit::PC}, {"mm", Unit::MM},
	{"cm", Unit::CM}, {"in", Unit::IN}, {"em", Unit::EM}, {"ex", Unit::EX},
};

const char* parseLength(const char* s, Length* length) {
	const char* p = parseNumber(s, &length->value);
	if (!p)
		return nullptr;
	length->unit = Unit::USER;
	if (*p == '%') {
		length->unit = Unit::PERCENT;
		return p + 1;
	}
	for (const auto& u : UNIT_NAMES) {
		// Case-sensitive, and a third letter is not looked at: "5pxx" ends before its last x,
		// which parseLengthValue then rejects.
		if (p[0] == u.name[0] && p[0] && p[1] == u.name[1]) {
			length->unit = u.unit;
			return p + 2;
		}
	}
	return p;
}

bool parseLengthValue(const char* s, Length* length) {
	if (!s)
		return false;
	const char* end = parseLength(skipSpaces(s), length);
	// On trailing text the result is false although length has already been written.
	return end && *skipSpaces(end) == '\0';
}

bool parsePhysicalUnit(const char* s, Unit* unit) {
	if (!s)
		return false;
	for (const auto& u : UNIT_NAMES) {
		if (std::strcmp(s, u.name) == 0 && u.unit != Unit::EM && u.unit != Unit::EX) {
			*unit = u.unit;
			return true;
		}
	}
	return false;
}

float Viewport::toUser(const Length& l, float reference) const {
	switch (l.unit) {
		case Unit::USER:
		case Unit::PX: return l.value;
		case Unit::PT: return l.value / 72.f * dpi;
		case Unit::PC: return l.value / 6.f * dpi;
		case Unit::MM: return l.value / 25.4f * dpi;
		case Unit::CM: return l.value / 2.54f * dpi;
		case Unit::IN: return l.value * dpi;
		case Unit::EM: return l.value * 16.f;
		case Unit::EX: return l.value * 8.f;
		case Unit::PERCENT: return l.value / 100.f * reference;
	}
	return l.value;
}

float Viewport::toSize(const Length& l) const {
	// In a 300 by 400 viewport the reference is sqrt(125000), about 353.6, so 10% gives about
	// 35.4.
	return toUser(l, std::sqrt((width * width + height * height) / 2.f));
}

} // namespace svgparse
