// 2D vectors and rectangles. Units are whatever the caller uses (pixels on panels).
#pragma once
#include <common.hpp>

namespace rack {
namespace math {

/** Whether x is even. */
inline bool isEven(int x) {
	return x % 2 == 0;
}

inline bool isOdd(int x) {
	return x % 2 != 0;
}

/** x held to [a, b]; a when b < a. */
inline int clamp(int x, int a, int b) {
	return std::max(std::min(x, b), a);
}

/** clamp() that accepts the limits in either order. */
inline int clampSafe(int x, int a, int b) {
	return (a <= b) ? clamp(x, a, b) : clamp(x, b, a);
}

/** The remainder of a / b in 0 .. b - 1, for b above 0. */
inline int eucMod(int a, int b) {
	int mod = a % b;
	return mod < 0 ? mod + b : mod;
}

/** a / b rounded towards minus infinity, for b above 0. */
inline int eucDiv(int a, int b) {
	int div = a / b;
	return (a % b < 0) ? div - 1 : div;
}

inline void eucDivMod(int a, int b, int* div, int* mod) {
	*div = eucDiv(a, b);
	*mod = eucMod(a, b);
}

/** floor(log2(n)) for n of 1 or more. */
inline int log2(int n) {
	int bits = 0;
	for (; n > 1; n >>= 1)
		bits++;
	return bits;
}

template <typename T>
bool isPow2(T n) {
	return n > 0 && (n & (n - 1)) == 0;
}

/** 1, -1 or 0 by the sign of x. */
template <typename T>
T sgn(T x) {
	return x > 0 ? 1 : (x < 0 ? -1 : 0);
}

/** x held to [a, b]; a when b < a; b when x is not a number. */
inline float clamp(float x, float a, float b) {
	return std::fmax(std::fmin(x, b), a);
}

/** clamp() that accepts the limits in either order. */
inline float clampSafe(float x, float a, float b) {
	return (a <= b) ? clamp(x, a, b) : clamp(x, b, a);
}

/** -0 becomes 0; every other value is kept. */
inline float normalizeZero(float x) {
	return x + 0.f;
}

/** The remainder of a / b in [0, b), for b above 0. */
inline float eucMod(float a, float b) {
	float mod = std::fmod(a, b);
	return mod < 0.f ? mod + b : mod;
}

inline bool isNear(float a, float b, float epsilon = 1e-6f) {
	return std::fabs(a - b) <= epsilon;
}

/** 0 when |x| is at most epsilon, else x. */
inline float chop(float x, float epsilon = 1e-6f) {
	return std::fabs(x) <= epsilon ? 0.f : x;
}

inline float rescale(float x, float xMin, float xMax, float yMin, float yMax) {
	return yMin + (x - xMin) / (xMax - xMin) * (yMax - yMin);
}

/** a at p = 0, b at p = 1. */
inline float crossfade(float a, float b, float p) {
	return a + (b - a) * p;
}

/** p read at fractional index x by straight lines; p must hold floor(x) + 2 values. */
inline float interpolateLinear(const float* p, float x) {
	int i = (int) x;
	return crossfade(p[i], p[i + 1], x - i);
}

/** c = a * b over complex numbers; the outputs may be the inputs. */
inline void complexMult(float ar, float ai, float br, float bi, float* cr, float* ci) {
	float re = ar * br - ai * bi;
	float im = ar * bi + ai * br;
	*cr = re;
	*ci = im;
}

struct Rect;

struct Vec {
	float x = 0.f;
	float y = 0.f;

	Vec() {}
	Vec(float x, float y) : x(x), y(y) {}

	float& operator[](int i) { return (i == 0) ? x : y; }
	Vec neg() const { return Vec(-x, -y); }
	Vec plus(Vec b) const { return Vec(x + b.x, y + b.y); }
	Vec minus(Vec b) const { return Vec(x - b.x, y - b.y); }
	Vec mult(float s) const { return Vec(x * s, y * s); }
	Vec mult(Vec b) const { return Vec(x * b.x, y * b.y); }
	Vec div(float s) const { return Vec(x / s, y / s); }
	Vec div(Vec b) const { return Vec(x / b.x, y / b.y); }
	float dot(Vec b) const { return x * b.x + y * b.y; }
	/** The angle from the x axis, in radians. */
	float arg() const { return std::atan2(y, x); }
	float norm() const { return std::hypot(x, y); }
	Vec normalize() const { return div(norm()); }
	float square() const { return x * x + y * y; }
	/** Turned by angle radians. */
	Vec rotate(float angle) {
		float s = std::sin(angle), c = std::cos(angle);
		return Vec(x * c - y * s, x * s + y * c);
	}
	/** x and y swapped. */
	Vec flip() const { return Vec(y, x); }
	Vec min(Vec b) const { return Vec(std::fmin(x, b.x), std::fmin(y, b.y)); }
	Vec max(Vec b) const { return Vec(std::fmax(x, b.x), std::fmax(y, b.y)); }
	Vec abs() const { return Vec(std::fabs(x), std::fabs(y)); }
	Vec round() const { return Vec(std::round(x), std::round(y)); }
	Vec floor() const { return Vec(std::floor(x), std::floor(y)); }
	Vec ceil() const { return Vec(std::ceil(x), std::ceil(y)); }
	bool isEqual(Vec b) const { return x == b.x && y == b.y; }
	bool isZero() const { return x == 0.f && y == 0.f; }
	bool isFinite() const { return std::isfinite(x) && std::isfinite(y); }
	/** Each coordinate held to the rectangle's span. */
	Vec clamp(Rect bound) const;
	Vec clampSafe(Rect bound) const;
	Vec crossfade(Vec b, float p) { return plus(b.minus(*this).mult(p)); }
};

struct Rect {
	Vec pos;
	Vec size;

	Rect() {}
	Rect(Vec pos, Vec size) : pos(pos), size(size) {}
	Rect(float posX, float posY, float sizeX, float sizeY) : pos(posX, posY), size(sizeX, sizeY) {}
	static Rect fromMinMax(Vec a, Vec b) { return Rect(a, b.minus(a)); }

	/** Whether the point lies inside, edges at pos included, edges at pos + size excluded. */
	bool isContaining(Vec v) const { return pos.x <= v.x && v.x < pos.x + size.x && pos.y <= v.y && v.y < pos.y + size.y; }
	/** Whether r lies wholly inside. */
	bool isContaining(Rect r) const {
		return pos.x <= r.pos.x && r.pos.x + r.size.x <= pos.x + size.x && pos.y <= r.pos.y && r.pos.y + r.size.y <= pos.y + size.y;
	}
	/** Whether the two rectangles share interior. */
	bool isIntersecting(Rect r) const {
		return (pos.x + size.x > r.pos.x && r.pos.x + r.size.x > pos.x) && (pos.y + size.y > r.pos.y && r.pos.y + r.size.y > pos.y);
	}
	bool isEqual(Rect r) const { return pos.isEqual(r.pos) && size.isEqual(r.size); }
	float getRight() const { return pos.x + size.x; }
	float getBottom() const { return pos.y + size.y; }
	Vec getCenter() const { return pos.plus(size.mult(0.5f)); }
	Vec getTopLeft() const { return pos; }
	Vec getTopRight() const { return pos.plus(Vec(size.x, 0.f)); }
	Vec getBottomLeft() const { return pos.plus(Vec(0.f, size.y)); }
	Vec getBottomRight() const { return pos.plus(size); }
	/** The part inside bound, its edges held to bound's. */
	Rect clamp(Rect bound) const {
		Rect r;
		r.pos.x = math::clampSafe(pos.x, bound.pos.x, bound.getRight());
		r.pos.y = math::clampSafe(pos.y, bound.pos.y, bound.getBottom());
		r.size.x = math::clamp(getRight(), bound.pos.x, bound.getRight()) - r.pos.x;
		r.size.y = math::clamp(getBottom(), bound.pos.y, bound.getBottom()) - r.pos.y;
		return r;
	}
	/** The same size, moved to lie inside bound as far as it fits. */
	Rect nudge(Rect bound) const {
		Rect r;
		r.size = size;
		r.pos.x = math::clampSafe(pos.x, bound.pos.x, bound.getRight() - size.x);
		r.pos.y = math::clampSafe(pos.y, bound.pos.y, bound.getBottom() - size.y);
		return r;
	}
	/** The smallest rectangle holding both. */
	Rect expand(Rect b) const {
		Vec a = pos.min(b.pos);
		return Rect(a, getBottomRight().max(b.getBottomRight()).minus(a));
	}
	/** The overlap; its size is negative where the two do not meet. */
	Rect intersect(Rect b) const {
		Vec a = pos.max(b.pos);
		return Rect(a, getBottomRight().min(b.getBottomRight()).minus(a));
	}
	Rect zeroPos() const { return Rect(Vec(), size); }
	/** Grown by delta on every side; a negative delta shrinks it. */
	Rect grow(Vec delta) const { return Rect(pos.minus(delta), size.plus(delta.mult(2.f))); }
	DEPRECATED bool contains(Vec v) const { return isContaining(v); }
	DEPRECATED bool contains(Rect r) const { return isContaining(r); }
	DEPRECATED bool intersects(Rect r) const { return isIntersecting(r); }
};

inline Vec Vec::clamp(Rect bound) const {
	return Vec(math::clamp(x, bound.pos.x, bound.getRight()), math::clamp(y, bound.pos.y, bound.getBottom()));
}

inline Vec Vec::clampSafe(Rect bound) const {
	return Vec(math::clampSafe(x, bound.pos.x, bound.getRight()), math::clampSafe(y, bound.pos.y, bound.getBottom()));
}

} // namespace math
} // namespace rack
