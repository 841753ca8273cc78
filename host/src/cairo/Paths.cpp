// Subpaths into Cairo paths: points scaled to image pixels, bad points dropped,
// fills oriented so that Cairo's nonzero rule cuts holes as the host does.
#include "Raster.hpp"
#include <cmath>

namespace headless {
namespace raster {

namespace {

struct PointFilter {
	Warnings& warnings;
	float scale;

	// False for a point to leave out; clamps a point that is merely far away.
	bool take(float x, float y, float* outX, float* outY) {
		float sx = x * scale, sy = y * scale;
		if (!std::isfinite(sx) || !std::isfinite(sy)) {
			warnings.once("a path point that is not a finite number was left out of the drawing");
			return false;
		}
		if (std::fabs(sx) > COORDINATE_LIMIT || std::fabs(sy) > COORDINATE_LIMIT) {
			warnings.once("a path point beyond a million pixels was moved to that limit");
			sx = std::fmax(-COORDINATE_LIMIT, std::fmin(COORDINATE_LIMIT, sx));
			sy = std::fmax(-COORDINATE_LIMIT, std::fmin(COORDINATE_LIMIT, sy));
		}
		*outX = sx;
		*outY = sy;
		return true;
	}
};

} // namespace

// Segments of one subpath; false when it has no usable point at all. A CLOSE is a line back to
// the start, from where later commands go on.
static bool collect(const SubPath& path, PointFilter& filter, std::vector<Segment>& segments, float* startX, float* startY) {
	segments.clear();
	bool started = false;
	float sx = 0.f, sy = 0.f, px = 0.f, py = 0.f;
	for (int i = 0; i < path.count; i++) {
		const PathCommand& c = path.commands[i];
		Segment s;
		s.curve = false;
		s.c1x = s.c1y = s.c2x = s.c2y = 0.f;
		switch (c.type) {
			case PathCommand::MOVE_TO:
			case PathCommand::LINE_TO: {
				if (!filter.take(c.pts[0], c.pts[1], &s.x, &s.y))
					continue;
				break;
			}
			case PathCommand::BEZIER_TO: {
				float x, y;
				if (!filter.take(c.pts[4], c.pts[5], &x, &y))
					continue;
				s.x = x;
				s.y = y;
				// A curve with a bad handle still reaches its end point.
				s.curve = filter.take(c.pts[0], c.pts[1], &s.c1x, &s.c1y) && filter.take(c.pts[2], c.pts[3], &s.c2x, &s.c2y);
				break;
			}
			case PathCommand::CLOSE: {
				if (!started)
					continue;
				s.x = sx;
				s.y = sy;
				break;
			}
			default:
				continue;
		}
		if (!started) {
			// The first usable point starts the subpath, whatever command carried it.
			started = true;
			sx = px = s.x;
			sy = py = s.y;
			continue;
		}
		if (!s.curve && s.x == px && s.y == py)
			continue;
		s.x0 = px;
		s.y0 = py;
		segments.push_back(s);
		px = s.x;
		py = s.y;
	}
	*startX = sx;
	*startY = sy;
	return started;
}

static float cubicAt(float a, float b, float c, float d, float t) {
	float u = 1.f - t;
	return u * u * u * a + 3.f * u * u * t * b + 3.f * u * t * t * c + t * t * t * d;
}

// Twice the signed area of the closed outline, curves followed closely enough to get its sign.
static double signedArea2(const std::vector<Segment>& segments) {
	double area = 0.0;
	for (const Segment& s : segments) {
		if (!s.curve) {
			area += (double) s.x0 * s.y - (double) s.x * s.y0;
			continue;
		}
		const int steps = 16;
		float ax = s.x0, ay = s.y0;
		for (int k = 1; k <= steps; k++) {
			float t = (float) k / steps;
			float bx = cubicAt(s.x0, s.c1x, s.c2x, s.x, t);
			float by = cubicAt(s.y0, s.c1y, s.c2y, s.y, t);
			area += (double) ax * by - (double) bx * ay;
			ax = bx;
			ay = by;
		}
	}
	if (!segments.empty()) {
		const Segment& last = segments.back();
		const Segment& first = segments.front();
		area += (double) last.x * first.y0 - (double) first.x0 * last.y;
	}
	return area;
}

void addPaths(cairo_t* cr, const PathList& paths, float scale, bool fill, PathScratch& scratch, Warnings& warnings) {
	PointFilter filter{warnings, scale};
	for (const SubPath& path : paths) {
		float sx, sy;
		if (!collect(path, filter, scratch.segments, &sx, &sy))
			continue;
		const std::vector<Segment>& segments = scratch.segments;
		bool reverse = false;
		if (fill) {
			double area = signedArea2(segments);
			reverse = path.winding == NVG_HOLE ? area > 0.0 : area < 0.0;
		}
		if (!reverse) {
			cairo_move_to(cr, sx, sy);
			for (const Segment& s : segments) {
				if (s.curve)
					cairo_curve_to(cr, s.c1x, s.c1y, s.c2x, s.c2y, s.x, s.y);
				else
					cairo_line_to(cr, s.x, s.y);
			}
		}
		else {
			// Only fills are reversed, and a fill's end joins its start, so where it starts does not matter.
			cairo_move_to(cr, segments.back().x, segments.back().y);
			for (size_t i = segments.size(); i-- > 0;) {
				const Segment& s = segments[i];
				if (s.curve)
					cairo_curve_to(cr, s.c2x, s.c2y, s.c1x, s.c1y, s.x0, s.y0);
				else
					cairo_line_to(cr, s.x0, s.y0);
			}
		}
		if (fill || path.closed)
			cairo_close_path(cr);
	}
}

} // namespace raster
} // namespace headless
