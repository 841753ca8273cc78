// Gradients and images. Every paint is a rounded box in its own space (see
// DrawState in DrawBackend.hpp): the colour goes from inner to outer across
// feather, centred on the box's edge.
#include "Context.hpp"
#include <algorithm>
#include <cmath>

using namespace headless;
using namespace headless::vg;

// Image 0 stands for no image, and the identity lets the box and radial gradients set just the
// translation.
NVGpaint headless::vg::emptyPaint() {
	NVGpaint p;
	std::memset(&p, 0, sizeof(p));
	nvgTransformIdentity(p.xform);
	return p;
}

NVGpaint nvgLinearGradient(NVGcontext* ctx, float sx, float sy, float ex, float ey, NVGcolor icol, NVGcolor ocol) {
	if (ctx)
		ctx->report("nvgLinearGradient", sx, sy, ex, ey, icol, ocol);
	// A huge box whose edge runs through the middle of the gradient, across its direction.
	const float large = 1e5f;
	float dx = ex - sx, dy = ey - sy;
	float d = std::sqrt(dx * dx + dy * dy);
	// Ends that coincide give no direction and would divide by zero, so the gradient then points
	// straight down.
	if (d > 0.0001f) {
		dx /= d;
		dy /= d;
	}
	else {
		dx = 0.f;
		dy = 1.f;
	}
	NVGpaint p = emptyPaint();
	// The box's y axis lies along the gradient and its x axis across it, so extent[1] is the half
	// size that places the edge.
	p.xform[0] = dy;
	p.xform[1] = -dx;
	p.xform[2] = dx;
	p.xform[3] = dy;
	// The centre sits large units behind the start, so the edge falls d / 2 past the start. From
	// (0, 0) to (100, 0) the centre is at x = -100000 and the edge at x = 50; the feather of 100
	// then covers x = 0..100.
	p.xform[4] = sx - dx * large;
	p.xform[5] = sy - dy * large;
	p.extent[0] = large;
	p.extent[1] = large + d * 0.5f;
	p.radius = 0.f;
	// At least 1, so that coinciding ends still leave a width to spread the colours over.
	p.feather = std::max(1.f, d);
	p.innerColor = icol;
	p.outerColor = ocol;
	return p;
}

NVGpaint nvgBoxGradient(NVGcontext* ctx, float x, float y, float w, float h, float r, float f, NVGcolor icol, NVGcolor ocol) {
	// The context serves the report alone; with a null one the paint comes out the same.
	if (ctx)
		ctx->report("nvgBoxGradient", x, y, w, h, r, f, icol, ocol);
	NVGpaint p = emptyPaint();
	// The box is kept as centre and half sizes: x = 10 and w = 100 become centre 60 and extent 50.
	p.xform[4] = x + w * 0.5f;
	p.xform[5] = y + h * 0.5f;
	p.extent[0] = w * 0.5f;
	p.extent[1] = h * 0.5f;
	p.radius = r;
	p.feather = std::max(1.f, f);
	p.innerColor = icol;
	p.outerColor = ocol;
	return p;
}

NVGpaint nvgRadialGradient(NVGcontext* ctx, float cx, float cy, float inr, float outr, NVGcolor icol, NVGcolor ocol) {
	if (ctx)
		ctx->report("nvgRadialGradient", cx, cy, inr, outr, icol, ocol);
	// A box whose half sizes equal its corner radius is a circle. inr = 20 and outr = 60 give
	// radius 40 and feather 40, so the colour changes between 20 and 60 from the centre.
	float r = (inr + outr) * 0.5f;
	NVGpaint p = emptyPaint();
	p.xform[4] = cx;
	p.xform[5] = cy;
	p.extent[0] = r;
	p.extent[1] = r;
	p.radius = r;
	p.feather = std::max(1.f, outr - inr);
	p.innerColor = icol;
	p.outerColor = ocol;
	return p;
}

NVGpaint nvgImagePattern(NVGcontext* ctx, float ox, float oy, float ex, float ey, float angle, int image, float alpha) {
	if (ctx) {
		ctx->report("nvgImagePattern", ox, oy, ex, ey, angle, image, alpha);
		ctx->warnings.unsupported("nvgImagePattern");
	}
	// The paint as asked for; fills and strokes with an image paint draw nothing here.
	NVGpaint p = emptyPaint();
	// nvgTransformRotate also zeroes the translation, so the origin has to be written after it.
	nvgTransformRotate(p.xform, angle);
	p.xform[4] = ox;
	p.xform[5] = oy;
	p.extent[0] = ex;
	p.extent[1] = ey;
	p.image = image;
	p.innerColor = p.outerColor = nvgRGBAf(1.f, 1.f, 1.f, alpha);
	return p;
}

// Images: none can be created, so every handle is invalid.

int nvgCreateImage(NVGcontext* ctx, const char* filename, int imageFlags) {
	if (missing(ctx, "nvgCreateImage"))
		return 0;
	ctx->report("nvgCreateImage", StrArg{filename, nullptr}, imageFlags);
	ctx->warnings.unsupported("nvgCreateImage");
	return 0;
}

int nvgCreateImageMem(NVGcontext* ctx, int imageFlags, unsigned char* data, int ndata) {
	(void) data;
	if (missing(ctx, "nvgCreateImageMem"))
		return 0;
	ctx->report("nvgCreateImageMem", imageFlags, ndata);
	ctx->warnings.unsupported("nvgCreateImageMem");
	return 0;
}

int nvgCreateImageRGBA(NVGcontext* ctx, int w, int h, int imageFlags, const unsigned char* data) {
	(void) data;
	if (missing(ctx, "nvgCreateImageRGBA"))
		return 0;
	ctx->report("nvgCreateImageRGBA", w, h, imageFlags);
	ctx->warnings.unsupported("nvgCreateImageRGBA");
	return 0;
}

void nvgUpdateImage(NVGcontext* ctx, int image, const unsigned char* data) {
	(void) data;
	if (missing(ctx, "nvgUpdateImage"))
		return;
	ctx->report("nvgUpdateImage", image);
	ctx->warnings.unsupported("nvgUpdateImage");
}

void nvgImageSize(NVGcontext* ctx, int image, int* w, int* h) {
	// The sizes are zeroed before the context check, so a caller reads 0 by 0 whichever way this
	// returns. Either pointer may be null.
	if (w)
		*w = 0;
	if (h)
		*h = 0;
	if (missing(ctx, "nvgImageSize"))
		return;
	ctx->report("nvgImageSize", image);
	ctx->warnings.unsupported("nvgImageSize");
}

void nvgDeleteImage(NVGcontext* ctx, int image) {
	if (missing(ctx, "nvgDeleteImage"))
		return;
	ctx->report("nvgDeleteImage", image);
	ctx->warnings.unsupported("nvgDeleteImage");
}
