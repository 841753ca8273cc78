#include "SvgDraw.hpp"
#include <math.hpp>

namespace rack {

static NVGcolor unpackColor(unsigned int color) {
	return nvgRGBA(color & 0xff, (color >> 8) & 0xff, (color >> 16) & 0xff, (color >> 24) & 0xff);
}

// Gradients become NanoVG gradients between their first and last stops,
// which is how far NanoVG's two-colour paints reach.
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
	float r = std::hypot(ex - sx, ey - sy);
	return nvgRadialGradient(vg, sx, sy, 0.f, r, inner, outer);
}

static bool isGradient(const NSVGpaint& p) {
	return (p.type == NSVG_PAINT_LINEAR_GRADIENT || p.type == NSVG_PAINT_RADIAL_GRADIENT) && p.gradient && p.gradient->nstops > 0;
}

// Even-odd crossing test of a point against a path's control polygon.
static bool isPointInPath(float x, float y, const NSVGpath* path) {
	bool inside = false;
	for (int i = 0, j = path->npts - 1; i < path->npts; j = i++) {
		float xi = path->pts[2 * i], yi = path->pts[2 * i + 1];
		float xj = path->pts[2 * j], yj = path->pts[2 * j + 1];
		if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
			inside = !inside;
	}
	return inside;
}

static bool isInsideOtherPath(const NSVGshape* shape, const NSVGpath* path) {
	for (const NSVGpath* other = shape->paths; other; other = other->next) {
		if (other != path && isPointInPath(path->pts[0], path->pts[1], other))
			return true;
	}
	return false;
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
			// NanoVG makes every subpath solid unless told otherwise; a
			// subpath lying inside another one of the same shape is a hole.
			if (isInsideOtherPath(shape, path))
				nvgPathWinding(vg, NVG_HOLE);
		}

		if (shape->fill.type == NSVG_PAINT_COLOR) {
			nvgFillColor(vg, unpackColor(shape->fill.color));
			nvgFill(vg);
		}
		else if (isGradient(shape->fill)) {
			nvgFillPaint(vg, gradientPaint(vg, shape->fill));
			nvgFill(vg);
		}

		if (shape->stroke.type != NSVG_PAINT_NONE && shape->strokeWidth > 0.f) {
			nvgStrokeWidth(vg, shape->strokeWidth);
			nvgLineCap(vg, (int) shape->strokeLineCap == NSVG_CAP_ROUND ? NVG_ROUND : (shape->strokeLineCap == NSVG_CAP_SQUARE ? NVG_SQUARE : NVG_BUTT));
			nvgLineJoin(vg, shape->strokeLineJoin == NSVG_JOIN_ROUND ? NVG_ROUND : (shape->strokeLineJoin == NSVG_JOIN_BEVEL ? NVG_BEVEL : NVG_MITER));
			if (shape->stroke.type == NSVG_PAINT_COLOR) {
				nvgStrokeColor(vg, unpackColor(shape->stroke.color));
				nvgStroke(vg);
			}
			else if (isGradient(shape->stroke)) {
				nvgStrokePaint(vg, gradientPaint(vg, shape->stroke));
				nvgStroke(vg);
			}
		}
		nvgRestore(vg);
	}
}

} // namespace rack
