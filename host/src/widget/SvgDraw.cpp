#include "SvgDraw.hpp"
#include <math.hpp>

namespace rack {

static NVGcolor unpackColor(unsigned int color) {
	return nvgRGBA(color & 0xff, (color >> 8) & 0xff, (color >> 16) & 0xff, (color >> 24) & 0xff);
}

// Gradients become NanoVG gradients between their first and last stops,
// which is how far NanoVG's two-colour paints reach. A radial one always
// reaches 160 units from its centre, as the host draws it.
static NVGpaint gradientPaint(NVGcontext* vg, const NSVGpaint& p) {
	const NSVGgradient* g = p.gradient;
	NVGcolor inner = unpackColor(g->stops[0].color);
	NVGcolor outer = unpackColor(g->stops[g->nstops - 1].color);
	// The gradient's transform maps user space into gradient space; invert it.
	float inverse[6];
	nvgTransformInverse(inverse, g->xform);
	float sx, sy, ex, ey;
	nvgTransformPoint(&sx, &sy, inverse, 0, 0);
	nvgTransformPoint(&ex, &ey, inverse, 0, 1);
	if (p.type == NSVG_PAINT_LINEAR_GRADIENT)
		return nvgLinearGradient(vg, sx, sy, ex, ey, inner, outer);
	return nvgRadialGradient(vg, sx, sy, 0.f, 160.f, inner, outer);
}

static bool isGradient(const NSVGpaint& p) {
	return (p.type == NSVG_PAINT_LINEAR_GRADIENT || p.type == NSVG_PAINT_RADIAL_GRADIENT) && p.gradient && p.gradient->nstops > 0;
}

// Where the lines through a0-a1 and b0-b1 meet, as a fraction of the way
// from b0 to b1; not a number when the two are parallel.
static float crossingAlong(math::Vec a0, math::Vec a1, math::Vec b0, math::Vec b1) {
	math::Vec d = a1.minus(a0), e = b1.minus(b0), b = b0.minus(a0);
	float m = d.x * e.y - d.y * e.x;
	if (std::fabs(m) < 1e-6f)
		return NAN;
	return -(d.x * b.y - d.y * b.x) / m;
}

// A subpath is a hole when a ray from its first point, out past its bounds'
// top-left corner, crosses the polygons through the other subpaths' anchor
// points (closing edge included) an odd number of times. Subpaths without a
// curve are not counted.
static bool isHole(const NSVGshape* shape, const NSVGpath* path) {
	math::Vec from(path->pts[0], path->pts[1]);
	math::Vec towards(path->bounds[0] - 1.f, path->bounds[1] - 1.f);
	int crossings = 0;
	for (const NSVGpath* other = shape->paths; other; other = other->next) {
		if (other == path || other->npts < 4)
			continue;
		for (int i = 0; i < other->npts; i += 3) {
			math::Vec p2(other->pts[2 * i], other->pts[2 * i + 1]);
			int next = (i + 3 < other->npts) ? i + 3 : 0;
			math::Vec p3(other->pts[2 * next], other->pts[2 * next + 1]);
			float onEdge = crossingAlong(from, towards, p2, p3);
			float onRay = crossingAlong(p2, p3, from, towards);
			if (0.f <= onEdge && onEdge < 1.f && 0.f <= onRay)
				crossings++;
		}
	}
	return crossings % 2 != 0;
}

void drawSvgImage(NVGcontext* vg, NSVGimage* image) {
	if (!image)
		return;
	for (NSVGshape* shape = image->shapes; shape; shape = shape->next) {
		if (!(shape->flags & NSVG_FLAGS_VISIBLE))
			continue;
		nvgSave(vg);
		if (shape->opacity < 1.f)
			nvgGlobalAlpha(vg, shape->opacity);

		nvgBeginPath(vg);
		for (NSVGpath* path = shape->paths; path; path = path->next) {
			nvgMoveTo(vg, path->pts[0], path->pts[1]);
			for (int i = 1; i + 2 < path->npts; i += 3) {
				const float* p = &path->pts[2 * i];
				nvgBezierTo(vg, p[0], p[1], p[2], p[3], p[4], p[5]);
			}
			if (path->closed)
				nvgClosePath(vg);
			nvgPathWinding(vg, isHole(shape, path) ? NVG_HOLE : NVG_SOLID);
		}

		if (shape->fill.type == NSVG_PAINT_COLOR) {
			nvgFillColor(vg, unpackColor(shape->fill.color));
			nvgFill(vg);
		}
		else if (isGradient(shape->fill)) {
			nvgFillPaint(vg, gradientPaint(vg, shape->fill));
			nvgFill(vg);
		}

		// Every stroke is drawn, whatever its width. Cap and join go over as
		// the numbers the reader gives them, as the host passes them: NanoVG
		// strokes a bevel join (2) as a miter. A gradient stroke keeps the
		// context's stroke paint, which the host never sets for one.
		if (shape->stroke.type != NSVG_PAINT_NONE) {
			nvgStrokeWidth(vg, shape->strokeWidth);
			nvgLineCap(vg, (int) shape->strokeLineCap);
			nvgLineJoin(vg, (int) shape->strokeLineJoin);
			if (shape->stroke.type == NSVG_PAINT_COLOR)
				nvgStrokeColor(vg, unpackColor(shape->stroke.color));
			nvgStroke(vg);
		}
		nvgRestore(vg);
	}
}

} // namespace rack
