// Lexical pieces shared by every attribute parser of the SVG reader: numbers,
// lengths with units, list separators, and the viewport that resolves
// percentages and physical units into user units.
#pragma once

namespace svgparse {

bool isSpace(char c);
const char* skipSpaces(const char* s);
/** Skips white space and at most one comma, the separator of SVG number lists. */
const char* skipSeparator(const char* s);
/** Case-insensitive comparison of two NUL-terminated ASCII strings. */
bool equalsIgnoreCase(const char* a, const char* b);

/** Largest magnitude a parsed number keeps, so that later arithmetic stays finite. */
constexpr float NUMBER_LIMIT = 1e30f;

/** Reads one SVG number at s: sign, digits, fraction, exponent ("1.5.5" reads
as 1.5, "-1-2" as -1, "1e-3" whole, "1em" as 1). Returns the end, or nullptr
when s does not start with a number. */
const char* parseNumber(const char* s, float* value);

enum class Unit { USER, PX, PT, PC, MM, CM, IN, PERCENT, EM, EX };

struct Length {
	float value = 0.f;
	Unit unit = Unit::USER;
};

/** Reads a number and an optional unit suffix; nullptr when there is no number. */
const char* parseLength(const char* s, Length* length);
/** A whole attribute value as one length, white space around it allowed. */
bool parseLengthValue(const char* s, Length* length);
/** Exactly "px", "pt", "pc", "mm", "cm" or "in". */
bool parsePhysicalUnit(const char* s, Unit* unit);

/** Resolves lengths into user units. Physical units use dpi (user units are
pixels); percentages refer to the viewport's width or height in user units,
or to its diagonal / sqrt(2) for lengths that are neither horizontal nor
vertical. em is taken as
16 user units (font-size is not read) and ex as half of that. */
struct Viewport {
	float width = 0.f, height = 0.f;
	float dpi = 96.f;

	/** Any length; a percentage is of reference. */
	float toUser(const Length& length, float reference) const;
	/** A horizontal or vertical coordinate or extent. */
	float toX(const Length& l) const { return toUser(l, width); }
	float toY(const Length& l) const { return toUser(l, height); }
	/** An extent with no direction (radius, stroke width). */
	float toSize(const Length& l) const;
};

} // namespace svgparse
