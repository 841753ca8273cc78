/*
 * Turns lines, quadratics and arcs into cubics, so that an outline has one kind of segment. Points
 * gather in current, whose last pair is the current point, and end() moves them to done when a
 * subpath is complete. A moveTo has to come first: the drawing calls do nothing while current is
 * empty. curveBounds works apart from the builder, on point arrays in the same layout.
 */
#include "SvgPathBuilder.hpp"
#include <algorithm>
#include <cmath>

namespace svgparse {

void PathBuilder::moveTo(float x, float y) {
	end(false);
	current.push_back(x);
	current.push_back(y);
}

void PathBuilder::lineTo(float x, float y) {
	if (current.empty())
		return;
	float px = currentX(), py = currentY();
	float dx = x - px, dy = y - py;
	cubicTo(px + dx / 3.f, py + dy / 3.f, x - dx / 3.f, y - dy / 3.f, x, y);
}

void PathBuilder::cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
	if (current.empty())
		return;
	current.insert(current.end(), {c1x, c1y, c2x, c2y, x, y});
}

void PathBuilder::quadTo(float cx, float cy, float x, float y) {
	if (current.empty())
		return;
	float px = currentX(), py = currentY();
	// Each cubic control lies two thirds of the way from an end point to the quadratic control.
	// With ends 0 and 6 and control 3, the controls are 2 and 4.
	cubicTo(px + 2.f / 3.f * (cx - px), py + 2.f / 3.f * (cy - py),
	        x + 2.f / 3.f * (cx - x), y + 2.f / 3.f * (cy - y), x, y);
}

void PathBuilder::arcTo(float rxIn, float ryIn, float rotation, bool largeArc, bool sweep, float xIn, float yIn) {
	if (current.empty())
		return;
	const double pi = 3.14159265358979323846;
	double x1 = currentX(), y1 = currentY(), x2 = xIn, y2 = yIn;
	// An arc to its own start point draws nothing; one without a radius is a line.
	if (x1 == x2 && y1 == y2)
		return;
	double rx = std::fabs(double(rxIn)), ry = std::fabs(double(ryIn));
	if (rx == 0.0 || ry == 0.0) {
		lineTo(xIn, yIn);
		return;
	}
	// Endpoint to centre parameterisation.
	double phi = rotation * pi / 180.0;
	double cs = std::cos(phi), sn = std::sin(phi);
	// Half the chord, turned by -phi, so that the ellipse's axes line up with the coordinate axes
	// in the steps below.
	double dx2 = (x1 - x2) / 2.0, dy2 = (y1 - y2) / 2.0;
	double x1p = cs * dx2 + sn * dy2;
	double y1p = -sn * dx2 + cs * dy2;
	// Radii too small to reach the end point grow until they do.
	double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
	// From (0, 0) to (10, 0) with both radii 1, lambda is 25, so the radii grow to 5 and just span
	// the chord.
	if (lambda > 1.0) {
		double root = std::sqrt(lambda);
		rx *= root;
		ry *= root;
	}
	double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
	double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
	// Written as a negation so that NaN takes the straight line too.
	if (!(den > 0.0)) {
		lineTo(xIn, yIn);
		return;
	}
	// After the radii have grown, num should be 0 but may round to slightly below it; the max
	// keeps the root real.
	double coef = std::sqrt(std::max(0.0, num / den));
	// Two ellipses of this size pass through both points. The sign picks the centre that fits the
	// two flags.
	if (largeArc == sweep)
		coef = -coef;
	double cxp = coef * rx * y1p / ry;
	double cyp = -coef * ry * x1p / rx;
	double cx = cs * cxp - sn * cyp + (x1 + x2) / 2.0;
	double cy = sn * cxp + cs * cyp + (y1 + y2) / 2.0;
	double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
	double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
	double theta = std::atan2(uy, ux);
	double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
	// atan2 gives the short way round, so a turn against the wanted direction is replaced by its
	// complement. From (1, 0) to (0, 1) on the unit circle, a large arc without sweep changes
	// delta from 90 to -270 degrees.
	if (!sweep && delta > 0.0)
		delta -= 2.0 * pi;
	else if (sweep && delta < 0.0)
		delta += 2.0 * pi;
	// Must come before the segment count, because converting a non-finite value to int is
	// undefined.
	if (!std::isfinite(theta) || !std::isfinite(delta) || !std::isfinite(cx) || !std::isfinite(cy)) {
		lineTo(xIn, yIn);
		return;
	}
	// The small allowance keeps a quarter turn in one cubic when rounding puts it just above 90
	// degrees.
	int segments = int(std::ceil(std::fabs(delta) / (pi / 2.0) - 1e-6));
	segments = std::min(4, std::max(1, segments));
	double step = delta / segments;
	// Control distance as a fraction of the tangent, about 0.552 for 90 degrees. It is negative
	// for a negative step, which points the controls the right way.
	double k = 4.0 / 3.0 * std::tan(step / 4.0);
	auto point = [&](double a, double* px, double* py) {
		double ca = std::cos(a), sa = std::sin(a);
		*px = cx + rx * ca * cs - ry * sa * sn;
		*py = cy + rx * ca * sn + ry * sa * cs;
	};
	auto tangent = [&](double a, double* tx, double* ty) {
		double ca = std::cos(a), sa = std::sin(a);
		*tx = -rx * sa * cs - ry * ca * sn;
		*ty = -rx * sa * sn + ry * ca * cs;
	};
	double ax, ay, atx, aty;
	point(theta, &ax, &ay);
	tangent(theta, &atx, &aty);
	for (int i = 1; i <= segments; i++) {
		double a = theta + step * i;
		double bx, by, btx, bty;
		point(a, &bx, &by);
		tangent(a, &btx, &bty);
		// The last cubic ends on the given point itself, so rounding errors do not carry into the
		// next segment.
		if (i == segments) {
			bx = x2;
			by = y2;
		}
		cubicTo(float(ax + k * atx), float(ay + k * aty), float(bx - k * btx), float(by - k * bty), float(bx), float(by));
		ax = bx;
		ay = by;
		atx = btx;
		aty = bty;
	}
}

void PathBuilder::closePath() {
	end(true);
}

void PathBuilder::finish() {
	end(false);
}

void PathBuilder::end(bool closed) {
	// Four points are a start and one cubic. A moveTo followed by nothing has one point and is
	// dropped.
	if (current.size() / 2 >= 4) {
		if (closed)
			lineTo(current[0], current[1]);
		Subpath s;
		// The swap hands the points over without copying and leaves current empty.
		s.pts.swap(current);
		s.closed = closed;
		done.push_back(std::move(s));
	}
	current.clear();
}

// Widens range [lo, hi] by the extrema of one coordinate of a cubic.
static void cubicExtent(double p0, double p1, double p2, double p3, float* lo, float* hi) {
	// Coefficients of a third of the derivative, a*t*t + b*t + c; its roots are where the
	// coordinate turns. For 0, 4, 4, 0 they are 0, -8 and 4, so t is 0.5 and the curve reaches 3,
	// not the controls' 4.
	double a = -p0 + 3.0 * p1 - 3.0 * p2 + p3;
	double b = 2.0 * (p0 - 2.0 * p1 + p2);
	double c = p1 - p0;
	double roots[2];
	int n = 0;
	// Without a quadratic term the general formula would divide by about zero. If b vanishes as
	// well, there is no single turning point to add.
	if (std::fabs(a) < 1e-12) {
		if (std::fabs(b) > 1e-12)
			roots[n++] = -c / b;
	}
	else {
		double disc = b * b - 4.0 * a * c;
		if (disc >= 0.0) {
			double r = std::sqrt(disc);
			roots[n++] = (-b + r) / (2.0 * a);
			roots[n++] = (-b - r) / (2.0 * a);
		}
	}
	for (int i = 0; i < n; i++) {
		double t = roots[i];
		// The end points are already counted by curveBounds; the negated test also skips NaN.
		if (!(t > 0.0 && t < 1.0))
			continue;
		double mt = 1.0 - t;
		float v = float(mt * mt * mt * p0 + 3.0 * mt * mt * t * p1 + 3.0 * mt * t * t * p2 + t * t * t * p3);
		*lo = std::min(*lo, v);
		*hi = std::max(*hi, v);
	}
}

// pts must hold at least one point, as the bounds start from it.
void curveBounds(const float* pts, int npts, float bounds[4]) {
	bounds[0] = bounds[2] = pts[0];
	bounds[1] = bounds[3] = pts[1];
	// Neighbouring segments share a point, hence the step of 3: 7 points give segments at 0 and 3.
	for (int i = 0; i + 3 < npts; i += 3) {
		const float* p = &pts[2 * i];
		for (int axis = 0; axis < 2; axis++) {
			float* lo = &bounds[axis];
			float* hi = &bounds[axis + 2];
			*lo = std::min(*lo, p[6 + axis]);
			*hi = std::max(*hi, p[6 + axis]);
			// Controls inside the range cannot push the curve outside it.
			if (p[2 + axis] < *lo || p[2 + axis] > *hi || p[4 + axis] < *lo || p[4 + axis] > *hi)
				cubicExtent(p[axis], p[2 + axis], p[4 + axis], p[6 + axis], lo, hi);
		}
	}
}

} // namespace svgparse
