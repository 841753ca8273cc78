// 2D vectors and rectangles. Units are whatever the caller uses (pixels on panels).
#pragma once
#include <common.hpp>

namespace rack {
namespace math {

template <typename T>
T clamp(T x, T a, T b) {
	return std::max(std::min(x, b), a);
}

inline float clamp(float x, float a = 0.f, float b = 1.f) {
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

inline float rescale(float x, float xMin, float xMax, float yMin, float yMax) {
	return yMin + (x - xMin) / (xMax - xMin) * (yMax - yMin);
}

inline bool isNear(float a, float b, float epsilon = 1e-6f) {
	return std::fabs(a - b) <= epsilon;
}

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
	float norm() const { return std::hypot(x, y); }
	Vec min(Vec b) const { return Vec(std::fmin(x, b.x), std::fmin(y, b.y)); }
	Vec max(Vec b) const { return Vec(std::fmax(x, b.x), std::fmax(y, b.y)); }
	Vec abs() const { return Vec(std::fabs(x), std::fabs(y)); }
	Vec round() const { return Vec(std::round(x), std::round(y)); }
	Vec floor() const { return Vec(std::floor(x), std::floor(y)); }
	Vec ceil() const { return Vec(std::ceil(x), std::ceil(y)); }
	bool isEqual(Vec b) const { return x == b.x && y == b.y; }
	bool isZero() const { return x == 0.f && y == 0.f; }
	bool isFinite() const { return std::isfinite(x) && std::isfinite(y); }
};

struct Rect {
	Vec pos;
	Vec size;

	Rect() {}
	Rect(Vec pos, Vec size) : pos(pos), size(size) {}
	Rect(float posX, float posY, float sizeX, float sizeY) : pos(posX, posY), size(sizeX, sizeY) {}
	static Rect fromMinMax(Vec a, Vec b) { return Rect(a, b.minus(a)); }

	/** Whether the point lies inside, edges at pos included, edges at pos + size excluded. */
	bool isContaining(Vec v) const {
		return (pos.x <= v.x) && (size.x == INFINITY || v.x < pos.x + size.x) &&
		       (pos.y <= v.y) && (size.y == INFINITY || v.y < pos.y + size.y);
	}
	/** Whether the two rectangles share interior; infinite sizes reach everywhere. */
	bool isIntersecting(Rect r) const {
		return (r.size.x == INFINITY || pos.x < r.pos.x + r.size.x) && (size.x == INFINITY || r.pos.x < pos.x + size.x) &&
		       (r.size.y == INFINITY || pos.y < r.pos.y + r.size.y) && (size.y == INFINITY || r.pos.y < pos.y + size.y);
	}
	bool isEqual(Rect r) const { return pos.isEqual(r.pos) && size.isEqual(r.size); }
	float getLeft() const { return pos.x; }
	float getRight() const { return pos.x + size.x; }
	float getTop() const { return pos.y; }
	float getBottom() const { return pos.y + size.y; }
	Vec getCenter() const { return pos.plus(size.mult(0.5f)); }
	Vec getTopLeft() const { return pos; }
	Vec getBottomRight() const { return pos.plus(size); }
	Rect grow(Vec delta) const { return Rect(pos.minus(delta), size.plus(delta.mult(2.f))); }
	Rect intersect(Rect r) const {
		Vec a = pos.max(r.pos);
		Vec b = getBottomRight().min(r.getBottomRight());
		return Rect(a, b.minus(a).max(Vec(0.f, 0.f)));
	}
	Rect zeroPos() const { return Rect(Vec(), size); }
};

} // namespace math
} // namespace rack
