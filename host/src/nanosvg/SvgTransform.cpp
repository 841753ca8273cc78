/*
 * Affine transforms for the SVG reader, built, combined and inverted as six floats, plus the
 * parser that folds a transform attribute into one such matrix. parseTransformList walks the
 * string, has parseFunction read a name and its numbers, has functionXform turn them into a
 * matrix, and multiplies that onto the running total. Nothing is shared between calls, and the
 * parser writes its result only once the whole list has been accepted.
 */
#include "SvgTransform.hpp"
#include "SvgNumbers.hpp"
#include <cmath>
#include <cstring>

namespace svgparse {

Xform identityXform() {
	return {1.f, 0.f, 0.f, 1.f, 0.f, 0.f};
}

Xform translationXform(float tx, float ty) {
	return {1.f, 0.f, 0.f, 1.f, tx, ty};
}

Xform scalingXform(float sx, float sy) {
	return {sx, 0.f, 0.f, sy, 0.f, 0.f};
}

// Order matters: a translation by 10 as o and a scaling by 2 as i take x = 1 to 12, the reverse
// takes it to 22.
Xform multiply(const Xform& o, const Xform& i) {
	return {
		o[0] * i[0] + o[2] * i[1],
		o[1] * i[0] + o[3] * i[1],
		o[0] * i[2] + o[2] * i[3],
		o[1] * i[2] + o[3] * i[3],
		o[0] * i[4] + o[2] * i[5] + o[4],
		o[1] * i[4] + o[3] * i[5] + o[5],
	};
}

bool invert(const Xform& m, Xform* inverse) {
	// Worked out in double so that products of small floats do not vanish. Scaling both axes by
	// 1e-16 gives about 1e-32, which counts as singular.
	double det = double(m[0]) * m[3] - double(m[2]) * m[1];
	if (!std::isfinite(det) || std::fabs(det) < 1e-30)
		return false;
	// The six results form a temporary before the assignment, so inverse may point at m itself.
	double inv = 1.0 / det;
	*inverse = {
		float(m[3] * inv),
		float(-m[1] * inv),
		float(-m[2] * inv),
		float(m[0] * inv),
		float((double(m[2]) * m[5] - double(m[3]) * m[4]) * inv),
		float((double(m[1]) * m[4] - double(m[0]) * m[5]) * inv),
	};
	return true;
}

void transformPoint(const Xform& m, float x, float y, float* outX, float* outY) {
	*outX = m[0] * x + m[2] * y + m[4];
	*outY = m[1] * x + m[3] * y + m[5];
}

float averageScale(const Xform& m) {
	return (std::hypot(m[0], m[1]) + std::hypot(m[2], m[3])) * 0.5f;
}

static const double DEGREES = 3.14159265358979323846 / 180.0;

// Reads "name ( n, n ... )" at s; returns the end or nullptr.
static const char* parseFunction(const char* s, char* name, size_t nameSize, float* args, int maxArgs, int* count) {
	size_t n = 0;
	while ((*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z')) {
		// One byte stays free for the NUL: with the caller's 16 bytes, a 16th letter fails the
		// parse.
		if (n + 1 >= nameSize)
			return nullptr;
		name[n++] = *s++;
	}
	name[n] = '\0';
	if (n == 0)
		return nullptr;
	s = skipSpaces(s);
	if (*s != '(')
		return nullptr;
	s = skipSpaces(s + 1);
	*count = 0;
	while (*s != ')') {
		// A separator is skipped only between numbers, never before the first.
		if (*count > 0)
			s = skipSeparator(s);
		// Checked before the number is stored, so a seventh argument fails instead of running past
		// args.
		if (*count == maxArgs)
			return nullptr;
		s = parseNumber(s, &args[*count]);
		if (!s)
			return nullptr;
		(*count)++;
		s = skipSpaces(s);
	}
	return s + 1;
}

static bool functionXform(const char* name, const float* a, int count, Xform* out) {
	if (std::strcmp(name, "matrix") == 0 && count == 6) {
		*out = {a[0], a[1], a[2], a[3], a[4], a[5]};
	}
	else if (std::strcmp(name, "translate") == 0 && (count == 1 || count == 2)) {
		*out = translationXform(a[0], count == 2 ? a[1] : 0.f);
	}
	else if (std::strcmp(name, "scale") == 0 && (count == 1 || count == 2)) {
		*out = scalingXform(a[0], count == 2 ? a[1] : a[0]);
	}
	else if (std::strcmp(name, "rotate") == 0 && (count == 1 || count == 3)) {
		// With a centre, the inner translation moves it to the origin and the outer one moves it
		// back: rotate(90 10 0) leaves (10, 0) in place.
		double r = a[0] * DEGREES;
		float cs = float(std::cos(r)), sn = float(std::sin(r));
		Xform rotation = {cs, sn, -sn, cs, 0.f, 0.f};
		if (count == 3)
			rotation = multiply(translationXform(a[1], a[2]), multiply(rotation, translationXform(-a[1], -a[2])));
		*out = rotation;
	}
	else if (std::strcmp(name, "skewX") == 0 && count == 1) {
		*out = {1.f, 0.f, float(std::tan(a[0] * DEGREES)), 1.f, 0.f, 0.f};
	}
	else if (std::strcmp(name, "skewY") == 0 && count == 1) {
		*out = {1.f, float(std::tan(a[0] * DEGREES)), 0.f, 1.f, 0.f, 0.f};
	}
	else {
		// Reached for an unknown name and also for a known one with the wrong number of arguments,
		// such as translate with three.
		return false;
	}
	return true;
}

bool parseTransformList(const char* s, Xform* out) {
	Xform total = identityXform();
	s = skipSpaces(s);
	while (*s) {
		char name[16];
		float args[6];
		int count = 0;
		s = parseFunction(s, name, sizeof(name), args, 6, &count);
		Xform step;
		if (!s || !functionXform(name, args, count, &step))
			return false;
		// Functions apply right to left: "translate(..) scale(..)" scales first.
		total = multiply(total, step);
		s = skipSeparator(s);
	}
	*out = total;
	// An empty or blank list ends here too and gives the identity.
	return true;
}

} // namespace svgparse
