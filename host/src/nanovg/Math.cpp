// Colours and affine transforms: the nvg* functions that need no context.
#include <nanovg.h>
#include <cmath>
#include <cstring>

static const float PI = 3.14159265358979323846f;

static float clamp01(float v) {
	return v < 0.f ? 0.f : (v > 1.f ? 1.f : v);
}

// Colours

NVGcolor nvgRGB(unsigned char r, unsigned char g, unsigned char b) {
	return nvgRGBA(r, g, b, 255);
}

NVGcolor nvgRGBf(float r, float g, float b) {
	return nvgRGBAf(r, g, b, 1.f);
}

NVGcolor nvgRGBA(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
	NVGcolor c;
	c.r = r / 255.f;
	c.g = g / 255.f;
	c.b = b / 255.f;
	c.a = a / 255.f;
	return c;
}

NVGcolor nvgRGBAf(float r, float g, float b, float a) {
	NVGcolor c;
	c.r = r;
	c.g = g;
	c.b = b;
	c.a = a;
	return c;
}

NVGcolor nvgLerpRGBA(NVGcolor c0, NVGcolor c1, float u) {
	// Without the clamp, a factor outside 0..1 would run past the two colours: u = 1.5 between 0
	// and 1 would give 1.5.
	u = clamp01(u);
	NVGcolor c;
	for (int i = 0; i < 4; i++)
		c.rgba[i] = c0.rgba[i] * (1.f - u) + c1.rgba[i] * u;
	return c;
}

NVGcolor nvgTransRGBA(NVGcolor c0, unsigned char a) {
	c0.a = a / 255.f;
	return c0;
}

NVGcolor nvgTransRGBAf(NVGcolor c0, float a) {
	c0.a = a;
	return c0;
}

// One colour channel as a function of hue: it climbs from m1 to m2 over the first sixth, holds m2
// until a half, falls back to m1 at two thirds and stays there. It wraps by a single turn at most,
// so h must lie in -1..2; the shifts of a third in nvgHSLA keep within that.
static float hue(float h, float m1, float m2) {
	if (h < 0.f)
		h += 1.f;
	if (h > 1.f)
		h -= 1.f;
	if (h < 1.f / 6.f)
		return m1 + (m2 - m1) * h * 6.f;
	if (h < 3.f / 6.f)
		return m2;
	if (h < 4.f / 6.f)
		return m1 + (m2 - m1) * (2.f / 3.f - h) * 6.f;
	return m1;
}

NVGcolor nvgHSL(float h, float s, float l) {
	return nvgHSLA(h, s, l, 255);
}

// Hue is a fraction of the colour wheel (0..1, wrapping), saturation and lightness 0..1.
NVGcolor nvgHSLA(float h, float s, float l, unsigned char a) {
	// fmod keeps the sign, so a negative hue needs a turn added: -1.25 becomes -0.25, then 0.75.
	h = std::fmod(h, 1.f);
	if (h < 0.f)
		h += 1.f;
	s = clamp01(s);
	l = clamp01(l);
	// m2 is the highest channel value and m1 the lowest, with l halfway between: l = 0.75 and s =
	// 1 give m2 = 1 and m1 = 0.5.
	float m2 = l <= 0.5f ? l * (1.f + s) : l + s - l * s;
	float m1 = 2.f * l - m2;
	NVGcolor c;
	c.r = clamp01(hue(h + 1.f / 3.f, m1, m2));
	c.g = clamp01(hue(h, m1, m2));
	c.b = clamp01(hue(h - 1.f / 3.f, m1, m2));
	c.a = a / 255.f;
	return c;
}

// Transforms

void nvgTransformIdentity(float* t) {
	t[0] = 1.f;
	t[1] = 0.f;
	t[2] = 0.f;
	t[3] = 1.f;
	t[4] = 0.f;
	t[5] = 0.f;
}

void nvgTransformTranslate(float* t, float tx, float ty) {
	nvgTransformIdentity(t);
	t[4] = tx;
	t[5] = ty;
}

void nvgTransformScale(float* t, float sx, float sy) {
	nvgTransformIdentity(t);
	t[0] = sx;
	t[3] = sy;
}

// With y pointing down, a positive angle turns clockwise: a quarter turn takes (1, 0) to (0, 1).
void nvgTransformRotate(float* t, float a) {
	float cs = std::cos(a), sn = std::sin(a);
	t[0] = cs;
	t[1] = sn;
	t[2] = -sn;
	t[3] = cs;
	t[4] = 0.f;
	t[5] = 0.f;
}

void nvgTransformSkewX(float* t, float a) {
	nvgTransformIdentity(t);
	t[2] = std::tan(a);
}

void nvgTransformSkewY(float* t, float a) {
	nvgTransformIdentity(t);
	t[1] = std::tan(a);
}

// t becomes "t, then s".
void nvgTransformMultiply(float* t, const float* s) {
	// These wait in locals because the old t[0], t[2] and t[4] are still needed for t[1], t[3] and
	// t[5]. s must not be t itself, since t[1] is overwritten while s[1] is still to be read.
	float t0 = t[0] * s[0] + t[1] * s[2];
	float t2 = t[2] * s[0] + t[3] * s[2];
	float t4 = t[4] * s[0] + t[5] * s[2] + s[4];
	t[1] = t[0] * s[1] + t[1] * s[3];
	t[3] = t[2] * s[1] + t[3] * s[3];
	t[5] = t[4] * s[1] + t[5] * s[3] + s[5];
	t[0] = t0;
	t[2] = t2;
	t[4] = t4;
}

// t becomes "s, then t".
void nvgTransformPremultiply(float* t, const float* s) {
	// nvgTransformMultiply writes into its first argument, so the product is built in a copy and s
	// stays as it was.
	float s2[6];
	std::memcpy(s2, s, sizeof(s2));
	nvgTransformMultiply(s2, t);
	std::memcpy(t, s2, sizeof(s2));
}

// Returns 1 with the inverse, or 0 with the identity when the determinant is within 1e-6 of zero;
// a uniform scale of 0.0005 (determinant 2.5e-7) already counts as singular. inv may be the same
// array as t, as the result is gathered in r first.
int nvgTransformInverse(float* inv, const float* t) {
	// In double: a near-singular determinant loses everything in float.
	double det = (double) t[0] * t[3] - (double) t[2] * t[1];
	if (det > -1e-6 && det < 1e-6) {
		nvgTransformIdentity(inv);
		return 0;
	}
	double invdet = 1.0 / det;
	float r[6];
	r[0] = (float) (t[3] * invdet);
	r[2] = (float) (-t[2] * invdet);
	r[4] = (float) (((double) t[2] * t[5] - (double) t[3] * t[4]) * invdet);
	r[1] = (float) (-t[1] * invdet);
	r[3] = (float) (t[0] * invdet);
	r[5] = (float) (((double) t[1] * t[4] - (double) t[0] * t[5]) * invdet);
	std::memcpy(inv, r, sizeof(r));
	return 1;
}

void nvgTransformPoint(float* dx, float* dy, const float* t, float sx, float sy) {
	float x = sx * t[0] + sy * t[2] + t[4];
	float y = sx * t[1] + sy * t[3] + t[5];
	*dx = x;
	*dy = y;
}

float nvgDegToRad(float deg) {
	return deg / 180.f * PI;
}

float nvgRadToDeg(float rad) {
	return rad / PI * 180.f;
}
