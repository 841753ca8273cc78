// Paints, composite operations and scissors as Cairo sources, operators and clips.
//
// Gradients are not handed to Cairo's own gradient patterns: the host's renderer
// mixes the two colours premultiplied by their alpha, while Cairo mixes them
// straight, which darkens every fade to a transparent colour. Instead the paint
// is evaluated at each pixel centre of the area drawn, into a small image that
// becomes the source, so that linear, radial and box gradients all come out as
// the host draws them.
#include "Raster.hpp"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace headless {
namespace raster {

PixelBox pixelsOf(double x0, double y0, double x1, double y1, int margin, const PixelBox& limit) {
	PixelBox box;
	if (!(x0 <= x1) || !(y0 <= y1))
		return box;
	// Clamped as doubles first, so that huge or infinite extents never reach an int.
	auto clampTo = [](double v, int lo, int hi) { return (int) std::max((double) lo, std::min((double) hi, v)); };
	box.x0 = clampTo(std::floor(x0) - margin, limit.x0, limit.x1);
	box.y0 = clampTo(std::floor(y0) - margin, limit.y0, limit.y1);
	box.x1 = clampTo(std::ceil(x1) + margin, limit.x0, limit.x1);
	box.y1 = clampTo(std::ceil(y1) + margin, limit.y0, limit.y1);
	return box;
}

// Compositing

namespace {

struct FactorOperator {
	int src, dst;
	cairo_operator_t op;
	bool unbounded;
	/** Drawn close to, not exactly as, the factors ask. */
	bool approximate;
};

// Blend factor pairs for premultiplied colours and the operator that draws them. The first
// eleven are the named composite operations.
const FactorOperator FACTOR_OPERATORS[] = {
	{NVG_ONE, NVG_ONE_MINUS_SRC_ALPHA, CAIRO_OPERATOR_OVER, false, false},
	{NVG_DST_ALPHA, NVG_ZERO, CAIRO_OPERATOR_IN, true, false},
	{NVG_ONE_MINUS_DST_ALPHA, NVG_ZERO, CAIRO_OPERATOR_OUT, true, false},
	{NVG_DST_ALPHA, NVG_ONE_MINUS_SRC_ALPHA, CAIRO_OPERATOR_ATOP, false, false},
	{NVG_ONE_MINUS_DST_ALPHA, NVG_ONE, CAIRO_OPERATOR_DEST_OVER, false, false},
	{NVG_ZERO, NVG_SRC_ALPHA, CAIRO_OPERATOR_DEST_IN, true, false},
	{NVG_ZERO, NVG_ONE_MINUS_SRC_ALPHA, CAIRO_OPERATOR_DEST_OUT, false, false},
	{NVG_ONE_MINUS_DST_ALPHA, NVG_SRC_ALPHA, CAIRO_OPERATOR_DEST_ATOP, true, false},
	{NVG_ONE, NVG_ONE, CAIRO_OPERATOR_ADD, false, false},
	{NVG_ONE, NVG_ZERO, CAIRO_OPERATOR_SOURCE, false, false},
	{NVG_ONE_MINUS_DST_ALPHA, NVG_ONE_MINUS_SRC_ALPHA, CAIRO_OPERATOR_XOR, false, false},
	// Pairs that Cairo has no exact operator for.
	{NVG_ZERO, NVG_ZERO, CAIRO_OPERATOR_CLEAR, false, false},
	{NVG_ONE, NVG_ONE_MINUS_SRC_COLOR, CAIRO_OPERATOR_SCREEN, false, false},
	// Multiply: exact over an opaque destination.
	{NVG_DST_COLOR, NVG_ZERO, CAIRO_OPERATOR_MULTIPLY, false, true},
	{NVG_ZERO, NVG_SRC_COLOR, CAIRO_OPERATOR_MULTIPLY, false, true},
	{NVG_DST_COLOR, NVG_ONE_MINUS_SRC_ALPHA, CAIRO_OPERATOR_MULTIPLY, false, true},
	// Blending meant for straight colours, used with the host's premultiplied ones.
	{NVG_SRC_ALPHA, NVG_ONE_MINUS_SRC_ALPHA, CAIRO_OPERATOR_OVER, false, true},
	{NVG_SRC_ALPHA, NVG_ONE, CAIRO_OPERATOR_ADD, false, true},
};

const char* factorName(int f) {
	switch (f) {
		case NVG_ZERO: return "NVG_ZERO";
		case NVG_ONE: return "NVG_ONE";
		case NVG_SRC_COLOR: return "NVG_SRC_COLOR";
		case NVG_ONE_MINUS_SRC_COLOR: return "NVG_ONE_MINUS_SRC_COLOR";
		case NVG_DST_COLOR: return "NVG_DST_COLOR";
		case NVG_ONE_MINUS_DST_COLOR: return "NVG_ONE_MINUS_DST_COLOR";
		case NVG_SRC_ALPHA: return "NVG_SRC_ALPHA";
		case NVG_ONE_MINUS_SRC_ALPHA: return "NVG_ONE_MINUS_SRC_ALPHA";
		case NVG_DST_ALPHA: return "NVG_DST_ALPHA";
		case NVG_ONE_MINUS_DST_ALPHA: return "NVG_ONE_MINUS_DST_ALPHA";
		case NVG_SRC_ALPHA_SATURATE: return "NVG_SRC_ALPHA_SATURATE";
		default: return "an unknown factor";
	}
}

} // namespace

Compositing compositingOf(const DrawState& state, Warnings& warnings) {
	static_assert(NVG_XOR == 10, "the named operations lead FACTOR_OPERATORS in their order");
	Compositing c;
	if (state.compositeOperation >= 0 && state.compositeOperation <= NVG_XOR) {
		const FactorOperator& f = FACTOR_OPERATORS[state.compositeOperation];
		c.op = f.op;
		c.unbounded = f.unbounded;
		return c;
	}
	const NVGcompositeOperationState& b = state.blend;
	if (b.srcRGB == NVG_ZERO && b.dstRGB == NVG_ONE) {
		c.nothing = true;
		return c;
	}
	std::string pair = std::string(factorName(b.srcRGB)) + ", " + factorName(b.dstRGB);
	if (b.srcAlpha != b.srcRGB || b.dstAlpha != b.dstRGB)
		warnings.unsupported("separate alpha blend factors (alpha is blended with the colour factors " + pair + ")");
	for (const FactorOperator& f : FACTOR_OPERATORS) {
		if (f.src != b.srcRGB || f.dst != b.dstRGB)
			continue;
		if (f.approximate)
			warnings.once("blend factors " + pair + " are drawn approximately, as the nearest Cairo operator");
		c.op = f.op;
		c.unbounded = f.unbounded;
		return c;
	}
	warnings.unsupported("blend factors " + pair + " (drawn as NVG_SOURCE_OVER)");
	return c;
}

// Paints

bool isPlain(const NVGpaint& paint) {
	return std::memcmp(paint.innerColor.rgba, paint.outerColor.rgba, sizeof(paint.innerColor.rgba)) == 0;
}

namespace {

struct Premultiplied {
	float r, g, b, a;
};

Premultiplied premultiply(const NVGcolor& c, float alpha) {
	float a = unit(c.a) * alpha;
	return {unit(c.r) * a, unit(c.g) * a, unit(c.b) * a, a};
}

} // namespace

// Signed distance from p to the rectangle of half size (ex, ey) centred at the origin, with
// corners rounded by radius; negative inside.
static float roundedBoxDistance(float px, float py, float ex, float ey, float radius) {
	float dx = std::fabs(px) - (ex - radius);
	float dy = std::fabs(py) - (ey - radius);
	float outside = std::sqrt(std::max(dx, 0.f) * std::max(dx, 0.f) + std::max(dy, 0.f) * std::max(dy, 0.f));
	return std::min(std::max(dx, dy), 0.f) + outside - radius;
}

cairo_pattern_t* createSource(const DrawState& state, float alphaScale, float scale, const PixelBox& region) {
	const NVGpaint& paint = state.paint;
	float alpha = unit(state.globalAlpha) * unit(alphaScale);
	if (isPlain(paint) || region.empty()) {
		Premultiplied c = premultiply(paint.innerColor, alpha);
		// Cairo takes straight colours; the division undoes premultiply exactly enough for 8 bits.
		if (c.a <= 0.f)
			return cairo_pattern_create_rgba(0, 0, 0, 0);
		return cairo_pattern_create_rgba(c.r / c.a, c.g / c.a, c.b / c.a, c.a);
	}

	Premultiplied inner = premultiply(paint.innerColor, alpha);
	Premultiplied outer = premultiply(paint.outerColor, alpha);
	float inverse[6];
	if (!nvgTransformInverse(inverse, paint.xform))
		nvgTransformIdentity(inverse);
	float feather = paint.feather;

	int width = region.x1 - region.x0, height = region.y1 - region.y0;
	cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
	if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(image);
		return cairo_pattern_create_rgba(0, 0, 0, 0);
	}
	cairo_surface_flush(image);
	unsigned char* data = cairo_image_surface_get_data(image);
	int stride = cairo_image_surface_get_stride(image);
	for (int row = 0; row < height; row++) {
		uint32_t* out = (uint32_t*) (data + (size_t) row * stride);
		float py = (region.y0 + row + 0.5f) / scale;
		for (int col = 0; col < width; col++) {
			float px = (region.x0 + col + 0.5f) / scale;
			float qx = inverse[0] * px + inverse[2] * py + inverse[4];
			float qy = inverse[1] * px + inverse[3] * py + inverse[5];
			float d = roundedBoxDistance(qx, qy, paint.extent[0], paint.extent[1], paint.radius);
			// A zero feather is a hard edge.
			float t = feather > 0.f ? unit(d / feather + 0.5f) : (d >= 0.f ? 1.f : 0.f);
			float u = 1.f - t;
			float a = inner.a * u + outer.a * t;
			float r = inner.r * u + outer.r * t;
			float g = inner.g * u + outer.g * t;
			float b = inner.b * u + outer.b * t;
			auto byte = [](float v) { return (uint32_t) (unit(v) * 255.f + 0.5f); };
			uint32_t ab = byte(a);
			// Rounding may lift a colour byte above alpha, which premultiplied pixels must not have.
			out[col] = ab << 24 | std::min(byte(r), ab) << 16 | std::min(byte(g), ab) << 8 | std::min(byte(b), ab);
		}
	}
	cairo_surface_mark_dirty(image);
	cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
	cairo_surface_destroy(image);
	cairo_matrix_t m;
	cairo_matrix_init_translate(&m, -region.x0, -region.y0);
	cairo_pattern_set_matrix(pattern, &m);
	cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
	cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
	return pattern;
}

// Scissors

void clipToScissor(cairo_t* cr, const Scissor& scissor, float scale, Warnings& warnings) {
	if (!scissor.enabled())
		return;
	const float* t = scissor.xform;
	float ex = scissor.extent[0], ey = scissor.extent[1];
	double corners[4][2];
	const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
	bool finite = std::isfinite(ex) && std::isfinite(ey);
	const double limit = COORDINATE_LIMIT;
	for (int i = 0; i < 4; i++) {
		float x = signs[i][0] * ex, y = signs[i][1] * ey;
		corners[i][0] = ((double) t[0] * x + (double) t[2] * y + t[4]) * scale;
		corners[i][1] = ((double) t[1] * x + (double) t[3] * y + t[5]) * scale;
		finite = finite && std::isfinite(corners[i][0]) && std::isfinite(corners[i][1]);
		// Kept where Cairo's fixed point does not wrap; a scissor that large clips nothing visible anyway.
		for (double& v : corners[i])
			v = std::max(-limit, std::min(limit, v));
	}
	cairo_new_path(cr);
	if (!finite) {
		warnings.once("a scissor that is not a finite rectangle hides everything drawn inside it");
		cairo_rectangle(cr, 0, 0, 0, 0);
	}
	else {
		cairo_move_to(cr, corners[0][0], corners[0][1]);
		for (int i = 1; i < 4; i++)
			cairo_line_to(cr, corners[i][0], corners[i][1]);
		cairo_close_path(cr);
	}
	cairo_clip(cr);
}

} // namespace raster
} // namespace headless
