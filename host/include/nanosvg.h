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

typedef struct NSVGgradient {
	float xform[6];
	char spread;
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
	float bounds[4];       // tight bounds: minx, miny, maxx, maxy
	struct NSVGpath* next; // next path, or NULL
} NSVGpath;

typedef struct NSVGshape {
	char id[64];
	NSVGpaint fill;
	NSVGpaint stroke;
	float opacity;
	float strokeWidth;
	float strokeDashOffset;
	float strokeDashArray[8];
	char strokeDashCount;
	char strokeLineJoin;
	char strokeLineCap;
	float miterLimit;
	char fillRule;
	unsigned char flags;    // NSVG_FLAGS_VISIBLE
	float bounds[4];        // minx, miny, maxx, maxy
	NSVGpath* paths;        // linked list of paths
	struct NSVGshape* next; // next shape in document order, or NULL
} NSVGshape;

typedef struct NSVGimage {
	float width;
	float height;
	NSVGshape* shapes; // linked list of shapes
} NSVGimage;

// Parses a file; NULL when it cannot be read or holds no SVG. units: "px",
// "pt", "pc", "mm", "cm", "in"; dpi converts physical units to pixels.
NSVGimage* nsvgParseFromFile(const char* filename, const char* units, float dpi);
// Parses text in memory; the text is modified.
NSVGimage* nsvgParse(char* input, const char* units, float dpi);
// Copies a single path.
NSVGpath* nsvgDuplicatePath(NSVGpath* p);
// Releases an image and everything it owns. NULL is allowed.
void nsvgDelete(NSVGimage* image);

#ifdef __cplusplus
}
#endif
