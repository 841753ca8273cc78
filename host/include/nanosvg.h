// SVG parser API, as the host exports it to plug-ins. Every segment of every
// path is stored as a cubic Bezier: pts holds npts x,y pairs, a start point
// then (control 1, control 2, end) per segment.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum NSVGpaintType {
	NSVG_PAINT_NONE = 0,
	NSVG_PAINT_COLOR = 1,
	NSVG_PAINT_LINEAR_GRADIENT = 2,
	NSVG_PAINT_RADIAL_GRADIENT = 3,
};

enum NSVGspreadType {
	NSVG_SPREAD_PAD = 0,
	NSVG_SPREAD_REFLECT = 1,
	NSVG_SPREAD_REPEAT = 2,
};

enum NSVGlineJoin {
	NSVG_JOIN_MITER = 0,
	NSVG_JOIN_ROUND = 1,
	NSVG_JOIN_BEVEL = 2,
};

enum NSVGlineCap {
	NSVG_CAP_BUTT = 0,
	NSVG_CAP_ROUND = 1,
	NSVG_CAP_SQUARE = 2,
};

enum NSVGfillRule {
	NSVG_FILLRULE_NONZERO = 0,
	NSVG_FILLRULE_EVENODD = 1,
};

enum NSVGflags {
	NSVG_FLAGS_VISIBLE = 0x01,
};

typedef struct NSVGgradientStop {
	unsigned int color; // r | g << 8 | b << 16 | a << 24
	float offset;
} NSVGgradientStop;

// A gradient paint. xform (a, b, c, d, e, f: x' = a x + c y + e,
// y' = b x + d y + f) maps image space, in the units the image was parsed in,
// to gradient space: there a linear gradient runs from (0, 0), offset 0, to
// (0, 1), offset 1, and a radial gradient is the unit circle around the
// origin, with its focal point at (fx, fy). Stop colours carry the stop's
// opacity times the shape's fill- or stroke-opacity in their alpha; offsets
// are within 0..1 and never decrease.
typedef struct NSVGgradient {
	float xform[6];
	char spread; // NSVGspreadType
	float fx, fy;
	int nstops;
	NSVGgradientStop stops[1]; // nstops entries
} NSVGgradient;

typedef struct NSVGpaint {
	char type; // NSVGpaintType
	union {
		unsigned int color; // r | g << 8 | b << 16 | a << 24
		NSVGgradient* gradient;
	};
} NSVGpaint;

typedef struct NSVGpath {
	float* pts;            // npts x,y pairs
	int npts;              // 1 + 3 x segments
	char closed;           // the path is closed
	float bounds[4];       // tight bounds of the curve: minx, miny, maxx, maxy
	struct NSVGpath* next; // next path, or NULL
} NSVGpath;

// One drawable element. Everything is in the units the image was parsed in.
// A shape hidden by visibility:hidden, or by display:none on itself or an
// ancestor group, is kept with NSVG_FLAGS_VISIBLE cleared.
typedef struct NSVGshape {
	char id[64];            // the element's id, cut to 63 characters
	NSVGpaint fill;
	NSVGpaint stroke;
	float opacity;          // the element's opacity times its groups'
	float strokeWidth;      // scaled by the average scale of the element's transform
	float strokeDashOffset;
	float strokeDashArray[8];
	char strokeDashCount;
	char strokeLineJoin;
	char strokeLineCap;
	float miterLimit;
	char fillRule;
	unsigned char flags;    // NSVG_FLAGS_VISIBLE
	float bounds[4];        // union of the paths' bounds: minx, miny, maxx, maxy
	NSVGpath* paths;        // linked list of paths, the last subpath first
	struct NSVGshape* next; // next shape in document order, or NULL
} NSVGshape;

typedef struct NSVGimage {
	float width;  // in the units the image was parsed in
	float height;
	NSVGshape* shapes; // linked list of shapes
} NSVGimage;

// Parses a file; NULL when it cannot be read or holds no SVG. units: "px",
// "pt", "pc", "mm", "cm", "in" (anything else is "px"); dpi converts physical
// units to pixels (96 when not positive). The viewBox is mapped onto the
// width and height; the image's size and points come in those units.
// The caller owns the result and releases it with nsvgDelete.
NSVGimage* nsvgParseFromFile(const char* filename, const char* units, float dpi);
// Parses text in memory; the text is modified. This host leaves it intact,
// but callers must not rely on that.
NSVGimage* nsvgParse(char* input, const char* units, float dpi);
// Copies a single path (next is NULL); the caller frees pts and the path with free().
NSVGpath* nsvgDuplicatePath(NSVGpath* p);
// Releases an image and everything it owns. NULL is allowed.
void nsvgDelete(NSVGimage* image);

#ifdef __cplusplus
}
#endif
