// A drawing context with a recorder attached, and what the tests need to read
// what was drawn.
#pragma once
#include <gtest/gtest.h>
#include <headless/Drawing.hpp>
#include <headless/RecordingBackend.hpp>
#include <nanovg.h>

#include "CaseName.hpp"
#include "FontFile.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace drawingtest {

static const float PI = 3.14159265358979323846f;

class DrawingTest : public ::testing::Test {
protected:
	headless::RecordingBackend recorder;
	NVGcontext* vg = nullptr;

	void SetUp() override { vg = headless::createContext(&recorder); }
	void TearDown() override { headless::deleteContext(vg); }

	/** The one fill recorded; fails the test when there is not exactly one. */
	const headless::RecordedFill& onlyFill() {
		EXPECT_EQ(recorder.fills().size(), 1u);
		static headless::RecordedFill none;
		return recorder.fills().empty() ? none : recorder.fills().back();
	}
	/** Fills the current path and returns its one subpath. */
	headless::RecordedPath fillOne() {
		recorder.clear();
		nvgFill(vg);
		const headless::RecordedFill& f = onlyFill();
		EXPECT_EQ(f.paths.size(), 1u);
		return f.paths.empty() ? headless::RecordedPath() : f.paths[0];
	}
};

struct Point {
	float x, y;
};

/** The points a subpath passes through: move and line targets, cubic end points. */
inline std::vector<Point> onCurvePoints(const headless::RecordedPath& path) {
	std::vector<Point> points;
	for (const headless::PathCommand& c : path.commands) {
		if (c.type == headless::PathCommand::MOVE_TO || c.type == headless::PathCommand::LINE_TO)
			points.push_back({c.pts[0], c.pts[1]});
		else if (c.type == headless::PathCommand::BEZIER_TO)
			points.push_back({c.pts[4], c.pts[5]});
	}
	return points;
}

inline int countCommands(const headless::RecordedPath& path, headless::PathCommand::Type type) {
	return (int) std::count_if(path.commands.begin(), path.commands.end(),
	                           [&](const headless::PathCommand& c) { return c.type == type; });
}

inline bool containsPoint(const std::vector<Point>& points, float x, float y, float tolerance = 1e-4f) {
	for (const Point& p : points) {
		if (std::fabs(p.x - x) <= tolerance && std::fabs(p.y - y) <= tolerance)
			return true;
	}
	return false;
}

/** The point at t of the cubic from (x0, y0) given by a BEZIER_TO command. */
inline Point cubicAt(float x0, float y0, const headless::PathCommand& c, float t) {
	float u = 1.f - t;
	float a = u * u * u, b = 3.f * u * u * t, d = 3.f * u * t * t, e = t * t * t;
	return {a * x0 + b * c.pts[0] + d * c.pts[2] + e * c.pts[4], a * y0 + b * c.pts[1] + d * c.pts[3] + e * c.pts[5]};
}

/** Each of the four components of c within tolerance of e's; the default allows for a colour computed from a gradient. */
inline void expectColorNear(const NVGcolor& c, const NVGcolor& e, float tolerance = 2e-3f) {
	for (int i = 0; i < 4; i++)
		EXPECT_NEAR(c.rgba[i], e.rgba[i], tolerance) << "component " << i;
}

/** The colour a paint gives at a device point, as DrawBackend.hpp tells a rasterizer to compute it. */
inline NVGcolor paintAt(const NVGpaint& paint, float x, float y) {
	float inverse[6];
	nvgTransformInverse(inverse, paint.xform);
	float qx, qy;
	nvgTransformPoint(&qx, &qy, inverse, x, y);
	float ex = paint.extent[0] - paint.radius, ey = paint.extent[1] - paint.radius;
	float dx = std::fabs(qx) - ex, dy = std::fabs(qy) - ey;
	float outside = std::sqrt(std::max(dx, 0.f) * std::max(dx, 0.f) + std::max(dy, 0.f) * std::max(dy, 0.f));
	float d = std::min(std::max(dx, dy), 0.f) + outside - paint.radius;
	float t = std::min(1.f, std::max(0.f, d / paint.feather + 0.5f));
	return nvgLerpRGBA(paint.innerColor, paint.outerColor, t);
}

using ostreltest::veraBoldBytes;
using ostreltest::veraBoldPath;

// Vera Bold's metrics in font units (2048 per em), read from its hhea, hmtx, glyf and kern tables.
struct VeraBold {
	static constexpr float UNITS_PER_EM = 2048.f;
	static constexpr float ASCENDER = 1901.f;
	static constexpr float DESCENDER = -483.f;
	/** A font size spans the ascender to the descender (the line gap is 0). */
	static constexpr float SPAN = ASCENDER - DESCENDER;
	static constexpr float ADVANCE_SPACE = 713.f;
	static constexpr float ADVANCE_A = 1382.f; // 'a'
	static constexpr float ADVANCE_B = 1466.f; // 'b'
	static constexpr float ADVANCE_W = 2259.f; // 'W'
	static constexpr float ADVANCE_T = 1397.f; // 'T'
	static constexpr float ADVANCE_O = 1407.f; // 'o'
	static constexpr float ADVANCE_E_ACUTE = 1389.f; // U+00E9
	/** The missing glyph, drawn for U+FFFD, which the font lacks. */
	static constexpr float ADVANCE_MISSING = 1229.f;
	/** The outline boxes' left and right edges of 'a' and 'b'. */
	static constexpr float BOX_A_LEFT = 88.f;
	static constexpr float BOX_A_RIGHT = 1221.f;
	static constexpr float BOX_B_LEFT = 172.f;
	static constexpr float BOX_B_RIGHT = 1374.f;
	/** Cap height: the top of 'H'. */
	static constexpr float CAP_HEIGHT = 1493.f;
	/** The kerning pair "To". */
	static constexpr float KERN_T_O = -272.f;

	/** Font units in pixels at a size, which spans ascender to descender. */
	static float px(float units, float size = 16.f) { return units * size / SPAN; }
	/** An advance as layout takes it: cut to tenths of a pixel, then rounded to a whole one. */
	static float advance(float units, float size = 16.f) { return std::floor(std::trunc(px(units, size) * 10.f) / 10.f + 0.5f); }
	/** Kerning plus letter spacing between two glyphs: rounded half up, then towards zero. */
	static float between(float kerning, float spacing, float size = 16.f) { return std::trunc(px(kerning, size) + spacing + 0.5f); }
	/** Where a glyph's box starts and ends from its pen: whole pixels, one more on each side. */
	static float boxLeft(float left, float size = 16.f) { return std::floor(px(left, size)) - 1.f; }
	static float boxRight(float right, float size = 16.f) { return std::ceil(px(right, size)) + 1.f; }
};

// Vera Bold at the default 16 px: the advances of 'a' and 'b' (9 and 10 pixels), the ascender
// and the descender.
const float A = VeraBold::advance(VeraBold::ADVANCE_A);
const float B = VeraBold::advance(VeraBold::ADVANCE_B);
const float ASC = VeraBold::px(VeraBold::ASCENDER);
const float DESC = VeraBold::px(VeraBold::DESCENDER);

/** A drawing context whose current font is Vera Bold, loaded as "vera"; the recorder starts empty. */
class FontTest : public DrawingTest {
protected:
	/** The handle nvgCreateFont gave "vera". */
	int font = -1;

	void SetUp() override {
		DrawingTest::SetUp();
		font = nvgCreateFont(vg, "vera", veraBoldPath().c_str());
		ASSERT_GE(font, 0) << veraBoldPath();
		nvgFontFaceId(vg, font);
		recorder.clear();
	}
};

} // namespace drawingtest
