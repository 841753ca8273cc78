/*
 * Builds an NSVGshape in C-allocated memory from an element's subpaths and resolved style.
 * makeShape first copies the outline into root user units and gathers its bounds, then resolves
 * fill and stroke, and last copies the stroke settings. Gradients are given the untransformed
 * outline's box together with the transform, so the original subpaths stay in use after the paths
 * are made. Until the shape is returned, freeShape is its owner's deleter, so it must cope with a
 * half-built one.
 */
#include "SvgShape.hpp"
#include "SvgColor.hpp"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace svgparse {

bool isGradient(const NSVGpaint& p) {
	return p.type == NSVG_PAINT_LINEAR_GRADIENT || p.type == NSVG_PAINT_RADIAL_GRADIENT;
}

void freeShape(NSVGshape* shape) {
	if (!shape)
		return;
	for (NSVGpath* path = shape->paths; path;) {
		NSVGpath* next = path->next;
		std::free(path->pts);
		std::free(path);
		path = next;
	}
	// The type has to be checked first, because colour and gradient pointer share storage in
	// NSVGpaint.
	if (isGradient(shape->fill))
		std::free(shape->fill.gradient);
	if (isGradient(shape->stroke))
		std::free(shape->stroke.gradient);
	std::free(shape);
}

void unionBounds(float* into, const float* b) {
	into[0] = std::min(into[0], b[0]);
	into[1] = std::min(into[1], b[1]);
	into[2] = std::max(into[2], b[2]);
	into[3] = std::max(into[3], b[3]);
}

// Tight bounds of the subpaths in their own, untransformed units: the box
// that bounding-box gradient units refer to.
static void localBounds(const std::vector<Subpath>& subpaths, float bounds[4]) {
	// Needs at least one subpath; makeShape returns early when there are none.
	curveBounds(subpaths[0].pts.data(), subpaths[0].pointCount(), bounds);
	for (size_t i = 1; i < subpaths.size(); i++) {
		float b[4];
		curveBounds(subpaths[i].pts.data(), subpaths[i].pointCount(), b);
		unionBounds(bounds, b);
	}
}

static void setPaint(NSVGpaint* out, const PaintValue& value, float paintOpacity, const Style& style,
                     const std::vector<Subpath>& subpaths, const GradientTable& gradients, const Viewport& vp) {
	PaintKind kind = value.kind;
	if (kind == PaintKind::URL) {
		float bounds[4];
		localBounds(subpaths, bounds);
		// On failure out is untouched, so the fallback below decides the paint.
		if (gradients.makePaint(value.url, style.xform, bounds, vp, paintOpacity, out))
			return;
		kind = value.fallback;
	}
	switch (kind) {
		case PaintKind::COLOR:
			out->type = NSVG_PAINT_COLOR;
			out->color = withAlpha(value.rgb, paintOpacity);
			break;
		default:
			out->type = NSVG_PAINT_NONE;
			out->color = 0;
			break;
	}
}

static NSVGpath* makePath(const Subpath& subpath, const Xform& xform) {
	// Zeroed memory gives a null next and pts before they are set.
	NSVGpath* path = static_cast<NSVGpath*>(std::calloc(1, sizeof(NSVGpath)));
	if (!path)
		return nullptr;
	int n = subpath.pointCount();
	path->pts = static_cast<float*>(std::malloc(sizeof(float) * 2 * size_t(n)));
	if (!path->pts) {
		std::free(path);
		return nullptr;
	}
	for (int i = 0; i < n; i++)
		transformPoint(xform, subpath.pts[2 * i], subpath.pts[2 * i + 1], &path->pts[2 * i], &path->pts[2 * i + 1]);
	path->npts = n;
	path->closed = subpath.closed ? 1 : 0;
	// Measured on the transformed points, since a rotated local box would no longer be tight.
	curveBounds(path->pts, n, path->bounds);
	return path;
}

NSVGshape* makeShape(const std::vector<Subpath>& subpaths, const Style& style, const char* id,
                     const GradientTable& gradients, const Viewport& vp) {
	if (subpaths.empty())
		return nullptr;
	// Owned here until returned, since resolving a gradient may throw.
	std::unique_ptr<NSVGshape, void (*)(NSVGshape*)> owner(static_cast<NSVGshape*>(std::calloc(1, sizeof(NSVGshape))), freeShape);
	NSVGshape* shape = owner.get();
	if (!shape)
		return nullptr;
	if (id) {
		std::strncpy(shape->id, id, sizeof(shape->id) - 1);
		// strncpy writes no terminator when it cuts a long id.
		shape->id[sizeof(shape->id) - 1] = '\0';
	}
	for (const Subpath& subpath : subpaths) {
		NSVGpath* path = makePath(subpath, style.xform);
		if (!path)
			return nullptr;
		// The first path's bounds are copied, not merged: the zeroed box would pull in the origin,
		// turning a range of 10 to 20 into 0 to 20.
		if (shape->paths)
			unionBounds(shape->bounds, path->bounds);
		else
			std::memcpy(shape->bounds, path->bounds, sizeof(shape->bounds));
		// Linked as soon as it is made, so that a later failure frees it with the shape. Putting
		// each path in front reverses their order.
		path->next = shape->paths;
		shape->paths = path;
	}
	setPaint(&shape->fill, style.fill, style.fillOpacity, style, subpaths, gradients, vp);
	setPaint(&shape->stroke, style.stroke, style.strokeOpacity, style, subpaths, gradients, vp);
	// Stroke sizes get one factor for all directions: if it is 2, a width of 3 becomes 6.
	float scale = averageScale(style.xform);
	// Kept apart from the fill and stroke opacities, which setPaint puts into plain colours.
	shape->opacity = style.opacity;
	shape->strokeWidth = style.strokeWidth * scale;
	shape->strokeDashOffset = style.strokeDashOffset * scale;
	shape->strokeDashCount = char(style.strokeDashCount);
	// Relies on a count of at most eight, the cap parseDashArray applies.
	for (int i = 0; i < style.strokeDashCount; i++)
		shape->strokeDashArray[i] = style.strokeDashArray[i] * scale;
	shape->strokeLineJoin = style.strokeLineJoin;
	shape->strokeLineCap = style.strokeLineCap;
	shape->miterLimit = style.miterLimit;
	shape->fillRule = style.fillRule;
	shape->flags = (style.visible && style.displayed) ? NSVG_FLAGS_VISIBLE : 0;
	// From here the caller owns the shape and releases it with freeShape.
	return owner.release();
}

} // namespace svgparse
