// The Cairo backend: an ARGB32 image, and fills, strokes and text drawn into it.
//
// Each operation gets a Cairo context of its own, so that whatever one bad call
// does to Cairo's state (an error is sticky on a context) ends with that call.
#include <headless/CairoBackend.hpp>
#include "Raster.hpp"
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace headless::raster;

namespace headless {

// Cairo's image surfaces hold at most this many pixels a side.
static const int MAX_SIDE = 32767;

struct CairoBackend::Impl {
	cairo_surface_t* surface = nullptr;
	int width = 1, height = 1;
	float scale = 1.f;
	/** The image at beginFrame, for cancelFrame. */
	std::vector<unsigned char> frameStart;
	bool frameSaved = false;
	cairo_font_options_t* fontOptions = nullptr;
	Warnings warnings;
	PathScratch scratch;
	std::vector<cairo_glyph_t> glyphs;
	/** Glyph runs of one font each: [first, first + count) of glyphs. */
	struct GlyphGroup {
		const Face* face;
		/** Image pixels per em. */
		double size;
		size_t first, count;
	};
	std::vector<GlyphGroup> groups;
	// The steps of drawing a run of text.
	void groupGlyphs(const TextRun& run);
	void addGlyphPaths(const TextRun& run, cairo_t* c) const;
	void fillGlyphs(const TextRun& run, const DrawState& state, cairo_t* cr);
	void maskBlurredGlyphs(const TextRun& run, const DrawState& state, cairo_t* cr, double sigma);
	/** Scratch for blurring text, reused. */
	std::vector<float> blurLine;

	PixelBox whole() const {
		PixelBox b;
		b.x1 = width;
		b.y1 = height;
		return b;
	}

	/** A context on the image, clipped to the scissor, with the state's anti-aliasing. */
	cairo_t* begin(const DrawState& state) {
		cairo_t* cr = cairo_create(surface);
		clipToScissor(cr, state.scissor, scale, warnings);
		cairo_set_antialias(cr, state.antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
		cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
		return cr;
	}

	void end(cairo_t* cr) {
		cairo_status_t status = cairo_status(cr);
		if (status != CAIRO_STATUS_SUCCESS)
			warnings.once(std::string("Cairo could not draw an operation: ") + cairo_status_to_string(status));
		cairo_destroy(cr);
	}

	/** Draws with state's paint and composite operation. extents(cr, box) gives the user-space
	bounds of what draw(cr) covers (needed for gradients only); draw(cr) builds and paints the
	shape with the source and operator already set, without touching either. */
	template <typename Extents, typename Draw>
	void composite(cairo_t* cr, const DrawState& state, float alphaScale, Extents extents, Draw draw) {
		Compositing c = compositingOf(state, warnings);
		if (c.nothing)
			return;
		PixelBox region;
		if (!isPlain(state.paint)) {
			double box[4] = {0, 0, 0, 0};
			extents(cr, box);
			double clip[4];
			cairo_clip_extents(cr, &clip[0], &clip[1], &clip[2], &clip[3]);
			region = pixelsOf(std::max(box[0], clip[0]), std::max(box[1], clip[1]), std::min(box[2], clip[2]), std::min(box[3], clip[3]), 1,
			                  whole());
			if (region.empty())
				return;
		}
		cairo_pattern_t* source = createSource(state, alphaScale, scale, region);
		if (!c.unbounded) {
			cairo_set_operator(cr, c.op);
			cairo_set_source(cr, source);
			draw(cr);
		}
		else {
			// The shape's coverage as a mask; the operator applied everywhere under the clip; then
			// the image moved towards that result only as far as the shape covers each pixel.
			cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
			cairo_set_source_rgba(cr, 0, 0, 0, 1);
			draw(cr);
			cairo_pattern_t* coverage = cairo_pop_group(cr);

			cairo_push_group_with_content(cr, CAIRO_CONTENT_COLOR_ALPHA);
			cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
			cairo_set_source_surface(cr, surface, 0, 0);
			cairo_paint(cr);
			cairo_set_operator(cr, c.op);
			cairo_set_source(cr, source);
			cairo_paint(cr);
			cairo_pattern_t* result = cairo_pop_group(cr);

			cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
			cairo_set_source(cr, result);
			cairo_mask(cr, coverage);
			cairo_pattern_destroy(result);
			cairo_pattern_destroy(coverage);
		}
		cairo_pattern_destroy(source);
	}
};

static int sideOf(float length, float scale) {
	// A hair over a whole pixel (from float rounding) does not add a column.
	double px = std::ceil((double) length * scale - 1e-3);
	if (!(px >= 1.0))
		return 1;
	return px > MAX_SIDE ? MAX_SIDE : (int) px;
}

CairoBackend::CairoBackend(float width, float height, float scale, NVGcolor clearColor) : impl(new Impl) {
	if (!std::isfinite(scale) || scale <= 0.f) {
		std::fprintf(stderr, "CairoBackend: scale %g is not a positive number; drawing at scale 1\n", (double) scale);
		scale = 1.f;
	}
	impl->scale = scale;
	impl->width = sideOf(width, scale);
	impl->height = sideOf(height, scale);
	double wantW = (double) width * scale, wantH = (double) height * scale;
	if (!(wantW > 0.0 && wantW <= MAX_SIDE + 1e-3) || !(wantH > 0.0 && wantH <= MAX_SIDE + 1e-3)) {
		std::fprintf(stderr, "CairoBackend: an image of %g x %g pixels is out of range (1 to %d pixels a side); drawing into %d x %d\n", wantW,
		             wantH, MAX_SIDE, impl->width, impl->height);
	}
	impl->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, impl->width, impl->height);
	impl->fontOptions = cairo_font_options_create();
	// Outlines as text layout measured them: no hinting, grey anti-aliasing.
	cairo_font_options_set_hint_style(impl->fontOptions, CAIRO_HINT_STYLE_NONE);
	cairo_font_options_set_hint_metrics(impl->fontOptions, CAIRO_HINT_METRICS_OFF);
	cairo_font_options_set_antialias(impl->fontOptions, CAIRO_ANTIALIAS_GRAY);
	clear(clearColor);
}

CairoBackend::~CairoBackend() {
	cairo_font_options_destroy(impl->fontOptions);
	cairo_surface_destroy(impl->surface);
}

int CairoBackend::widthPx() const {
	return impl->width;
}

int CairoBackend::heightPx() const {
	return impl->height;
}

float CairoBackend::scale() const {
	return impl->scale;
}

void CairoBackend::clear(NVGcolor color) {
	cairo_t* cr = cairo_create(impl->surface);
	cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
	cairo_set_source_rgba(cr, unit(color.r), unit(color.g), unit(color.b), unit(color.a));
	cairo_paint(cr);
	impl->end(cr);
}

Rgba8 CairoBackend::pixel(int x, int y) const {
	Rgba8 p = {0, 0, 0, 0};
	if (x < 0 || y < 0 || x >= impl->width || y >= impl->height)
		return p;
	cairo_surface_flush(impl->surface);
	const unsigned char* data = cairo_image_surface_get_data(impl->surface);
	if (!data)
		return p;
	int stride = cairo_image_surface_get_stride(impl->surface);
	uint32_t v = ((const uint32_t*) (data + (size_t) y * stride))[x];
	unsigned a = v >> 24;
	if (a == 0)
		return p;
	auto straight = [a](unsigned c) { return (unsigned char) std::min(255u, (c * 255u + a / 2u) / a); };
	p.r = straight((v >> 16) & 0xff);
	p.g = straight((v >> 8) & 0xff);
	p.b = straight(v & 0xff);
	p.a = (unsigned char) a;
	return p;
}

namespace {

struct PngFile {
	FILE* file;
	int error;
};

cairo_status_t writeBytes(void* closure, const unsigned char* data, unsigned int length) {
	PngFile* png = (PngFile*) closure;
	if (std::fwrite(data, 1, length, png->file) != length) {
		png->error = errno ? errno : EIO;
		return CAIRO_STATUS_WRITE_ERROR;
	}
	return CAIRO_STATUS_SUCCESS;
}

} // namespace

bool CairoBackend::writePng(const std::string& path, std::string* error) const {
	auto fail = [&](const std::string& why) {
		if (error)
			*error = "cannot write PNG file " + path + ": " + why;
		return false;
	};
	if (path.empty())
		return fail("the file name is empty");
	cairo_surface_flush(impl->surface);
	errno = 0;
	PngFile png = {std::fopen(path.c_str(), "wb"), 0};
	if (!png.file)
		return fail(std::strerror(errno));
	cairo_status_t status = cairo_surface_write_to_png_stream(impl->surface, writeBytes, &png);
	if (std::fclose(png.file) != 0 && status == CAIRO_STATUS_SUCCESS) {
		status = CAIRO_STATUS_WRITE_ERROR;
		png.error = errno;
	}
	if (status != CAIRO_STATUS_SUCCESS) {
		std::remove(path.c_str());
		return fail(png.error ? std::strerror(png.error) : cairo_status_to_string(status));
	}
	return true;
}

void CairoBackend::beginFrame(float width, float height, float devicePixelRatio) {
	(void) width;
	(void) height;
	(void) devicePixelRatio;
	cairo_surface_flush(impl->surface);
	const unsigned char* data = cairo_image_surface_get_data(impl->surface);
	size_t size = (size_t) cairo_image_surface_get_stride(impl->surface) * impl->height;
	if (!data)
		return;
	impl->frameStart.assign(data, data + size);
	impl->frameSaved = true;
}

void CairoBackend::cancelFrame() {
	if (!impl->frameSaved)
		return;
	cairo_surface_flush(impl->surface);
	unsigned char* data = cairo_image_surface_get_data(impl->surface);
	if (data)
		std::memcpy(data, impl->frameStart.data(), impl->frameStart.size());
	cairo_surface_mark_dirty(impl->surface);
	impl->frameSaved = false;
}

void CairoBackend::endFrame() {
	impl->frameSaved = false;
}

void CairoBackend::fill(const PathList& paths, const DrawState& state) {
	Impl& m = *impl;
	cairo_t* cr = m.begin(state);
	auto addPath = [&](cairo_t* c) { addPaths(c, paths, m.scale, true, m.scratch, m.warnings); };
	m.composite(
	    cr, state, 1.f,
	    [&](cairo_t* c, double* box) {
		    addPath(c);
		    cairo_fill_extents(c, &box[0], &box[1], &box[2], &box[3]);
		    cairo_new_path(c);
	    },
	    [&](cairo_t* c) {
		    addPath(c);
		    cairo_fill(c);
	    });
	m.end(cr);
}

static cairo_line_cap_t capOf(int cap, Warnings& warnings) {
	switch (cap) {
		case NVG_BUTT: return CAIRO_LINE_CAP_BUTT;
		case NVG_ROUND: return CAIRO_LINE_CAP_ROUND;
		case NVG_SQUARE: return CAIRO_LINE_CAP_SQUARE;
		default:
			warnings.once("line cap " + std::to_string(cap) + " is none of NVG_BUTT, NVG_ROUND and NVG_SQUARE; drawn as NVG_BUTT");
			return CAIRO_LINE_CAP_BUTT;
	}
}

static cairo_line_join_t joinOf(int join, Warnings& warnings) {
	switch (join) {
		case NVG_MITER: return CAIRO_LINE_JOIN_MITER;
		case NVG_ROUND: return CAIRO_LINE_JOIN_ROUND;
		case NVG_BEVEL: return CAIRO_LINE_JOIN_BEVEL;
		default:
			warnings.once("line join " + std::to_string(join) + " is none of NVG_MITER, NVG_ROUND and NVG_BEVEL; drawn as NVG_MITER");
			return CAIRO_LINE_JOIN_MITER;
	}
}

void CairoBackend::stroke(const PathList& paths, const DrawState& state, const StrokeStyle& style) {
	Impl& m = *impl;
	float width = style.width * m.scale;
	if (!std::isfinite(width)) {
		m.warnings.once("a stroke whose width is not a finite number is not drawn");
		return;
	}
	// Below a pixel the host draws a pixel-wide line, faded by the square of the width.
	float alphaScale = 1.f;
	if (width < 1.f) {
		alphaScale = std::max(0.f, width) * std::max(0.f, width);
		width = 1.f;
	}
	cairo_t* cr = m.begin(state);
	cairo_set_line_width(cr, width);
	cairo_set_line_cap(cr, capOf(style.lineCap, m.warnings));
	cairo_set_line_join(cr, joinOf(style.lineJoin, m.warnings));
	cairo_set_miter_limit(cr, std::isfinite(style.miterLimit) ? style.miterLimit : 10.0);
	auto addPath = [&](cairo_t* c) { addPaths(c, paths, m.scale, false, m.scratch, m.warnings); };
	m.composite(
	    cr, state, alphaScale,
	    [&](cairo_t* c, double* box) {
		    addPath(c);
		    cairo_stroke_extents(c, &box[0], &box[1], &box[2], &box[3]);
		    cairo_new_path(c);
	    },
	    [&](cairo_t* c) {
		    addPath(c);
		    cairo_stroke(c);
	    });
	m.end(cr);
}

// Blurs an A8 image in place with three box filters along each axis, which
// together come close to a Gaussian of standard deviation sigma (pixels); what
// spreads past the edges is lost, as if the image were zero beyond them.
static void blurAlpha(unsigned char* data, int width, int height, int stride, double sigma, std::vector<float>& scratch) {
	// Three boxes of 2r + 1 pixels have the variance r (r + 1).
	int r = (int) std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0);
	if (r < 1 || !data)
		return;
	float weight = 1.f / (2 * r + 1);
	auto blurLine = [&](unsigned char* p, int n, int step) {
		scratch.assign((size_t) n * 2, 0.f);
		float* a = scratch.data();
		float* b = a + n;
		for (int i = 0; i < n; i++)
			a[i] = p[i * step];
		for (int pass = 0; pass < 3; pass++) {
			float sum = 0.f;
			for (int i = 0; i < std::min(r, n); i++)
				sum += a[i];
			for (int i = 0; i < n; i++) {
				if (i + r < n)
					sum += a[i + r];
				if (i - r - 1 >= 0)
					sum -= a[i - r - 1];
				b[i] = sum * weight;
			}
			std::swap(a, b);
		}
		for (int i = 0; i < n; i++)
			p[i * step] = (unsigned char) std::lround(std::min(255.f, std::max(0.f, a[i])));
	};
	for (int y = 0; y < height; y++)
		blurLine(data + (size_t) y * stride, width, 1);
	for (int x = 0; x < width; x++)
		blurLine(data + x, height, stride);
}

float CairoBackend::pixelsPerUnit() const {
	return impl->scale;
}

// The run's glyphs as groups of one font (and so one size) each, at image
// pixels, in m.glyphs and m.groups; glyphs that cannot be drawn are left out,
// each kind of fault said once.
void CairoBackend::Impl::groupGlyphs(const TextRun& run) {
	Impl& m = *this;
	m.glyphs.clear();
	m.groups.clear();
	int lastFont = -2;
	const Face* face = nullptr;
	for (int i = 0; i < run.glyphCount; i++) {
		const TextGlyph& g = run.glyphs[i];
		if (g.font != lastFont) {
			lastFont = g.font;
			face = nullptr;
			if (g.font < 0 || g.font >= run.fontCount || !run.fonts) {
				m.warnings.once("a glyph names font " + std::to_string(g.font) + ", which the context does not have; it is not drawn");
			}
			else {
				std::string error;
				face = fontFace(run.fonts[g.font], &error);
				if (!face)
					m.warnings.once(error);
			}
			double size = (double) g.size * m.scale;
			if (face && !(size > 0.0 && std::isfinite(size)))
				face = nullptr;
			if (face)
				m.groups.push_back({face, size, m.glyphs.size(), 0});
		}
		if (!face)
			continue;
		if ((long) g.index >= face->glyphCount) {
			m.warnings.once("a glyph index beyond its font's glyphs is not drawn");
			continue;
		}
		double x = (double) g.x * m.scale, y = (double) g.y * m.scale;
		if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > COORDINATE_LIMIT || std::fabs(y) > COORDINATE_LIMIT)
			continue;
		m.glyphs.push_back({g.index, x, y});
		m.groups.back().count++;
	}
}

// The grouped glyphs' outlines as the current path of c. Outlines are filled
// as paths: Cairo would put shown glyphs on whole pixels, and layout places
// them on whole text pixels, which may be finer than the image's.
void CairoBackend::Impl::addGlyphPaths(const TextRun& run, cairo_t* c) const {
	const Impl& m = *this;
	// Text is always smoothed, whatever nvgShapeAntiAlias says.
	cairo_set_antialias(c, CAIRO_ANTIALIAS_GRAY);
	cairo_set_font_options(c, m.fontOptions);
	for (const GlyphGroup& group : m.groups) {
		if (group.count == 0)
			continue;
		cairo_matrix_t fontMatrix;
		cairo_matrix_init(&fontMatrix, run.xform[0] * group.size, run.xform[1] * group.size, run.xform[2] * group.size,
		                  run.xform[3] * group.size, 0, 0);
		cairo_set_font_face(c, group.face->cairoFace);
		cairo_set_font_matrix(c, &fontMatrix);
		cairo_glyph_path(c, m.glyphs.data() + group.first, (int) group.count);
	}
}

// Unblurred text: the outlines filled with the state's paint.
void CairoBackend::Impl::fillGlyphs(const TextRun& run, const DrawState& state, cairo_t* cr) {
	Impl& m = *this;
	m.composite(
	    cr, state, 1.f,
	    [&](cairo_t* c, double* box) {
		    m.addGlyphPaths(run, c);
		    cairo_fill_extents(c, &box[0], &box[1], &box[2], &box[3]);
		    cairo_new_path(c);
	    },
	    [&](cairo_t* c) {
		    m.addGlyphPaths(run, c);
		    cairo_fill(c);
	    });
}

// Blurred text: the glyphs' coverage, with room for the blur to spread,
// blurred and used as a mask.
void CairoBackend::Impl::maskBlurredGlyphs(const TextRun& run, const DrawState& state, cairo_t* cr, double sigma) {
	Impl& m = *this;
	double ink[4];
	m.addGlyphPaths(run, cr);
	cairo_fill_extents(cr, &ink[0], &ink[1], &ink[2], &ink[3]);
	cairo_new_path(cr);
	int spread = (int) std::ceil(3.0 * std::min(sigma, 64.0)) + 1;
	PixelBox region = pixelsOf(ink[0], ink[1], ink[2], ink[3], spread, m.whole());
	if (region.empty())
		return;
	cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, region.x1 - region.x0, region.y1 - region.y0);
	cairo_t* mc = cairo_create(mask);
	cairo_translate(mc, -region.x0, -region.y0);
	m.addGlyphPaths(run, mc);
	cairo_fill(mc);
	cairo_destroy(mc);
	cairo_surface_flush(mask);
	blurAlpha(cairo_image_surface_get_data(mask), region.x1 - region.x0, region.y1 - region.y0, cairo_image_surface_get_stride(mask),
	          std::min(sigma, 64.0), m.blurLine);
	cairo_surface_mark_dirty(mask);
	m.composite(
	    cr, state, 1.f,
	    [&](cairo_t*, double* box) {
		    box[0] = region.x0;
		    box[1] = region.y0;
		    box[2] = region.x1;
		    box[3] = region.y1;
	    },
	    [&](cairo_t* c) { cairo_mask_surface(c, mask, region.x0, region.y0); });
	cairo_surface_destroy(mask);
}

void CairoBackend::text(const TextRun& run, const DrawState& state) {
	Impl& m = *impl;
	if (run.glyphCount <= 0 || !run.glyphs)
		return;
	// The linear part of the transform; each font's size is applied per group of glyphs.
	double det = (double) run.xform[0] * run.xform[3] - (double) run.xform[1] * run.xform[2];
	if (!std::isfinite(det) || !std::isfinite(run.size)) {
		m.warnings.once("text whose size or transform is not a finite number is not drawn");
		return;
	}
	// A zero size or a transform that flattens everything leaves nothing to see.
	if (std::fabs(det) < 1e-12 || !(run.size > 0.f))
		return;
	m.groupGlyphs(run);
	if (m.glyphs.empty())
		return;
	cairo_t* cr = m.begin(state);
	const double sigma = (double) run.blurSigma * m.scale;
	if (sigma > 0.0 && std::isfinite(sigma))
		m.maskBlurredGlyphs(run, state, cr, sigma);
	else
		m.fillGlyphs(run, state, cr);
	m.end(cr);
}

} // namespace headless
