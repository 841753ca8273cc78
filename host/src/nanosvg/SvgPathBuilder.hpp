// Outlines as the SVG reader stores them: subpaths of cubic Béziers, in the
// element's user units.
#pragma once
#include <vector>

namespace svgparse {

/** One subpath: x,y pairs, a start point then (control 1, control 2, end) per segment. */
struct Subpath {
	std::vector<float> pts;
	bool closed = false;
	int pointCount() const { return int(pts.size() / 2); }
};

/** Collects subpaths. A subpath with fewer than 4 points when it ends is
dropped; a closed one gets a segment back to its first point, even when it
already ends there. */
class PathBuilder {
public:
	/** Ends the current subpath, open, and starts one at (x, y). */
	void moveTo(float x, float y);
	/** A straight segment, as a cubic with its controls at 1/3 and 2/3. Ignored without a current point. */
	void lineTo(float x, float y);
	void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
	/** A quadratic segment, raised to a cubic. */
	void quadTo(float cx, float cy, float x, float y);
	/** An elliptical arc as SVG path data gives it (rotation in degrees), in cubics of at most 90 degrees each. */
	void arcTo(float rx, float ry, float rotation, bool largeArc, bool sweep, float x, float y);
	/** Ends the current subpath, closed. */
	void closePath();
	/** Ends the current subpath, open. */
	void finish();

	float currentX() const { return current[current.size() - 2]; }
	float currentY() const { return current[current.size() - 1]; }
	const std::vector<Subpath>& subpaths() const { return done; }

private:
	void end(bool closed);
	std::vector<float> current;
	std::vector<Subpath> done;
};

/** Tight bounds (minx, miny, maxx, maxy) of the curve through pts, which holds npts points as in Subpath. */
void curveBounds(const float* pts, int npts, float bounds[4]);

} // namespace svgparse
