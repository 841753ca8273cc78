// The Cairo backend's parts. Private to this folder.
//
// Everything here works in image pixels: device coordinates times the
// backend's scale, with Cairo's matrix left at the identity.
#pragma once
#include "../Warnings.hpp"
#include <headless/DrawBackend.hpp>
#include <cairo.h>
#include <string>
#include <vector>

namespace headless {
namespace raster {

/** Cairo keeps coordinates in 24.8 fixed point; beyond this many image pixels from the origin
they wrap. */
constexpr float COORDINATE_LIMIT = 1e6f;

/** v clamped to 0..1, with NaN as 0, so that a bad colour draws as transparent rather than as noise. */
inline float unit(float v) {
	return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f;
}

/** A box of whole image pixels; x1 and y1 are one past the last column and row. */
struct PixelBox {
	int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
	bool empty() const { return x1 <= x0 || y1 <= y0; }
};

/** The pixels touched by the user-space box (x0, y0)–(x1, y1), plus margin pixels around, within limit. */
PixelBox pixelsOf(double x0, double y0, double x1, double y1, int margin, const PixelBox& limit);

// Paths

/** One piece of a subpath from (x0, y0) to (x, y); a cubic when curve, else a line. */
struct Segment {
	float x0, y0;
	float c1x, c1y, c2x, c2y;
	float x, y;
	bool curve;
};

/** Reused storage for building paths, so that drawing does not allocate once warmed up. */
struct PathScratch {
	std::vector<Segment> segments;
};

/** Adds paths to cr's path in image pixels. For a fill every subpath is closed and solid subpaths
are turned to a positive signed area, holes to a negative one, so that the nonzero rule cuts the
holes out. For a stroke only subpaths that hold a CLOSE are closed. Points that are not finite are
left out and points beyond a million pixels are clamped, each saying so once. */
void addPaths(cairo_t* cr, const PathList& paths, float scale, bool fill, PathScratch& scratch, Warnings& warnings);

// Paints and compositing

/** How a composite operation is drawn with Cairo. */
struct Compositing {
	cairo_operator_t op = CAIRO_OPERATOR_OVER;
	/** Cairo changes the destination outside the drawn shape for this operator; the host's renderer
	changes only what the shape covers, so the backend confines it to the shape's coverage. */
	bool unbounded = false;
	/** The destination stays as it is (blend factors ZERO, ONE). */
	bool nothing = false;
};

Compositing compositingOf(const DrawState& state, Warnings& warnings);

/** True when the paint has one colour everywhere. */
bool isPlain(const NVGpaint& paint);

/** The source that paints state's paint (its alpha times globalAlpha times alphaScale) over region,
exact at every pixel centre of it. A plain paint is a solid colour and needs no region. The caller
owns the pattern. */
cairo_pattern_t* createSource(const DrawState& state, float alphaScale, float scale, const PixelBox& region);

/** Clips cr to the scissor, mapped to image pixels. A scissor that is not finite clips everything away. */
void clipToScissor(cairo_t* cr, const Scissor& scissor, float scale, Warnings& warnings);

// Fonts

/** A font ready for Cairo. */
struct Face {
	cairo_font_face_t* cairoFace = nullptr;
	/** Glyph indices below this exist in the face. */
	long glyphCount = 0;
};

/** The face of a font, loaded with FreeType on first use and kept for the life of the process
(shared by every backend; locked). NULL when it cannot be loaded; *error then says why, the same
text on every later call. The caller does not own the face. */
const Face* fontFace(const FontSource& source, std::string* error);

} // namespace raster
} // namespace headless
