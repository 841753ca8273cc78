/*
 * Does colour arithmetic on copies, where sums, differences and products touch only red, green and
 * blue, keep the first colour's alpha and may leave 0..1 until clamp() is applied.
 */
#include <color.hpp>
#include <math.hpp>

namespace rack {
namespace color {

NVGcolor clamp(NVGcolor a) {
	for (int i = 0; i < 4; i++)
		a.rgba[i] = math::clamp(a.rgba[i], 0.f, 1.f);
	return a;
}

NVGcolor minus(NVGcolor a, NVGcolor b) {
	for (int i = 0; i < 3; i++)
		a.rgba[i] -= b.rgba[i];
	return a;
}

NVGcolor plus(NVGcolor a, NVGcolor b) {
	for (int i = 0; i < 3; i++)
		a.rgba[i] += b.rgba[i];
	return a;
}

NVGcolor mult(NVGcolor a, NVGcolor b) {
	for (int i = 0; i < 3; i++)
		a.rgba[i] *= b.rgba[i];
	return a;
}

NVGcolor mult(NVGcolor a, float x) {
	for (int i = 0; i < 3; i++)
		a.rgba[i] *= x;
	return a;
}

NVGcolor screen(NVGcolor a, NVGcolor b) {
	if (a.a == 0.f)
		return b;
	if (b.a == 0.f)
		return a;
	// Weights each colour by its alpha, which mult() itself leaves unchanged for the sums below.
	a = mult(a, a.a);
	b = mult(b, b.a);
	NVGcolor c = minus(plus(a, b), mult(a, b));
	c.a = a.a + b.a - a.a * b.a;
	// Undoes the weighting: alphas of 0.5 and 0.5 gave 0.75 here. The early returns keep two
	// transparent colours from dividing by zero.
	c = mult(c, 1.f / c.a);
	return clamp(c);
}

NVGcolor alpha(NVGcolor a, float alpha) {
	a.a *= alpha;
	return a;
}

NVGcolor fromHexString(std::string s) {
	// Whatever pairs read before the first that does not stay; the rest keep black and an opaque alpha.
	unsigned char r = 0, g = 0, b = 0, a = 255;
	std::sscanf(s.c_str(), "#%2hhx%2hhx%2hhx%2hhx", &r, &g, &b, &a);
	return nvgRGBA(r, g, b, a);
}

std::string toHexString(NVGcolor c) {
	auto byte = [](float f) { return (int) std::round(math::clamp(f, 0.f, 1.f) * 255.f); };
	char buf[10];
	// Tested after rounding, so an alpha of 0.999 counts as 255 and takes the short form.
	if (byte(c.a) == 255)
		std::snprintf(buf, sizeof(buf), "#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
	else
		std::snprintf(buf, sizeof(buf), "#%02x%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
	return buf;
}

} // namespace color
} // namespace rack
