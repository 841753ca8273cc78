#include <color.hpp>
#include <math.hpp>
#include "HexDigit.hpp"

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
	a = mult(a, a.a);
	b = mult(b, b.a);
	NVGcolor c = minus(plus(a, b), mult(a, b));
	c.a = a.a + b.a - a.a * b.a;
	c = mult(c, 1.f / c.a);
	return clamp(c);
}

NVGcolor alpha(NVGcolor a, float alpha) {
	a.a *= alpha;
	return a;
}

NVGcolor fromHexString(std::string s) {
	unsigned char c[4] = {0, 0, 0, 255};
	if (s.size() != 7 && s.size() != 9)
		return nvgRGB(0, 0, 0);
	if (s[0] != '#')
		return nvgRGB(0, 0, 0);
	for (size_t i = 0; 1 + 2 * i + 1 < s.size(); i++) {
		int hi = headless::hexDigitValue(s[1 + 2 * i]);
		int lo = headless::hexDigitValue(s[2 + 2 * i]);
		if (hi < 0 || lo < 0)
			return nvgRGB(0, 0, 0);
		c[i] = (unsigned char) (hi * 16 + lo);
	}
	return nvgRGBA(c[0], c[1], c[2], c[3]);
}

std::string toHexString(NVGcolor c) {
	char buf[10];
	auto byte = [](float f) { return (int) std::round(math::clamp(f, 0.f, 1.f) * 255.f); };
	std::snprintf(buf, sizeof(buf), "#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
	std::string s = buf;
	if (c.a < 1.f) {
		std::snprintf(buf, sizeof(buf), "%02x", byte(c.a));
		s += buf;
	}
	return s;
}

} // namespace color
} // namespace rack
