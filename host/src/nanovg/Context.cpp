// Contexts, frames, the state stack, render styles, transforms, scissors and
// composite operations.
#include "Context.hpp"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>

using namespace headless;
using namespace headless::vg;

namespace headless {
namespace vg {

// The set lives as long as the process and is shared by all contexts, hence the lock. Only the
// first insert of a text reports success, so repeats stay silent.
void warnProcessOnce(const char* what) {
	static std::mutex mutex;
	static std::set<std::string> printed;
	std::lock_guard<std::mutex> lock(mutex);
	if (printed.insert(what).second)
		std::fprintf(stderr, "%s\n", what);
}

// Porter-Duff factors for premultiplied colours.
static NVGcompositeOperationState blendOf(int op) {
	// These starting factors are source-over, so NVG_SOURCE_OVER needs no case and an unknown
	// operation draws the same way.
	int src = NVG_ONE, dst = NVG_ONE_MINUS_SRC_ALPHA;
	switch (op) {
		case NVG_SOURCE_IN: src = NVG_DST_ALPHA; dst = NVG_ZERO; break;
		case NVG_SOURCE_OUT: src = NVG_ONE_MINUS_DST_ALPHA; dst = NVG_ZERO; break;
		case NVG_ATOP: src = NVG_DST_ALPHA; dst = NVG_ONE_MINUS_SRC_ALPHA; break;
		case NVG_DESTINATION_OVER: src = NVG_ONE_MINUS_DST_ALPHA; dst = NVG_ONE; break;
		case NVG_DESTINATION_IN: src = NVG_ZERO; dst = NVG_SRC_ALPHA; break;
		case NVG_DESTINATION_OUT: src = NVG_ZERO; dst = NVG_ONE_MINUS_SRC_ALPHA; break;
		case NVG_DESTINATION_ATOP: src = NVG_ONE_MINUS_DST_ALPHA; dst = NVG_SRC_ALPHA; break;
		case NVG_LIGHTER: src = NVG_ONE; dst = NVG_ONE; break;
		case NVG_COPY: src = NVG_ONE; dst = NVG_ZERO; break;
		case NVG_XOR: src = NVG_ONE_MINUS_DST_ALPHA; dst = NVG_ONE_MINUS_SRC_ALPHA; break;
		default: break;
	}
	// Premultiplied colour and alpha take the same pair of factors, so the pair is stored twice.
	NVGcompositeOperationState state = {src, dst, src, dst};
	return state;
}

// With inner and outer colour equal, any gradient mix between them gives that same colour, so the
// paint's place and transform do not matter.
NVGpaint colorPaint(NVGcolor color) {
	NVGpaint p = emptyPaint();
	p.feather = 1.f;
	p.innerColor = color;
	p.outerColor = color;
	return p;
}

// Clears the bytes first, so State must stay plain data: a member with a constructor, such as a
// std::string, would be corrupted by the memset.
void setDefaults(State& s) {
	std::memset(&s, 0, sizeof(s));
	s.compositeOperation = NVG_SOURCE_OVER;
	s.blend = blendOf(NVG_SOURCE_OVER);
	s.shapeAntiAlias = true;
	s.fill = colorPaint(nvgRGBA(255, 255, 255, 255));
	s.stroke = colorPaint(nvgRGBA(0, 0, 0, 255));
	s.strokeWidth = 1.f;
	s.miterLimit = 10.f;
	s.lineJoin = NVG_MITER;
	s.lineCap = NVG_BUTT;
	s.alpha = 1.f;
	nvgTransformIdentity(s.xform);
	// A negative extent means no scissor. Zero would not do, since it describes a scissor of no
	// area.
	s.scissor.extent[0] = -1.f;
	s.scissor.extent[1] = -1.f;
	s.fontSize = 16.f;
	s.letterSpacing = 0.f;
	s.lineHeight = 1.f;
	s.fontBlur = 0.f;
	s.textAlign = NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE;
	s.fontId = -1;
}

// Uses the two column lengths and leaves translation out: {3, 4, 0, 1} gives (5 + 1) / 2 = 3.
float averageScale(const float* t) {
	float sx = std::sqrt(t[0] * t[0] + t[1] * t[1]);
	float sy = std::sqrt(t[2] * t[2] + t[3] * t[3]);
	return (sx + sy) * 0.5f;
}

} // namespace vg
} // namespace headless

// Public calls test this before they touch ctx. The message is tracked per process because there
// is no context whose warnings could remember it.
bool headless::vg::missing(NVGcontext* ctx, const char* function) {
	if (ctx)
		return false;
	warnProcessOnce((std::string(function) + ": NULL context; the call is ignored").c_str());
	return true;
}

// Gathers a copy of what a draw needs from the top state. The paint comes from the caller because
// fill and stroke are kept separately.
DrawState NVGcontext::drawState(const NVGpaint& paint) {
	const State& s = state();
	DrawState d;
	d.paint = paint;
	d.compositeOperation = s.compositeOperation;
	d.blend = s.blend;
	d.scissor = s.scissor;
	d.globalAlpha = s.alpha;
	d.antiAlias = s.shapeAntiAlias;
	return d;
}

// The face goes first, since FreeType may read from data for as long as a memory face is open.
// Owned data must come from malloc, to match the free.
vg::Font::~Font() {
	if (face)
		FT_Done_Face(face);
	if (ownsData)
		std::free(data);
}

// Contexts

NVGcontext* headless::createContext(DrawBackend* backend) {
	NVGcontext* ctx = new NVGcontext;
	ctx->backend = backend;
	// state() indexes stateCount - 1, so the count must be at least 1 from here on.
	ctx->stateCount = 1;
	setDefaults(ctx->states[0]);
	if (FT_Init_FreeType(&ctx->freetype) != 0) {
		// The context is still returned and usable for shapes; the null tells deleteContext that
		// there is no library to close.
		ctx->freetype = nullptr;
		std::fprintf(stderr, "Cannot start FreeType: fonts will not load in this drawing context\n");
	}
	// Room for the paths and text of a typical widget, so that drawing frames does not allocate.
	ctx->commands.reserve(512);
	ctx->ranges.reserve(64);
	ctx->subPaths.reserve(64);
	ctx->laid.reserve(256);
	ctx->runGlyphs.reserve(256);
	return ctx;
}

void headless::deleteContext(NVGcontext* ctx) {
	if (!ctx)
		return;
	// Faces go before the library that made them.
	ctx->fonts.clear();
	if (ctx->freetype)
		FT_Done_FreeType(ctx->freetype);
	// The backend is left alone: the context only borrows it.
	delete ctx;
}

void headless::setBackend(NVGcontext* ctx, DrawBackend* backend) {
	if (missing(ctx, "headless::setBackend"))
		return;
	// May be null: reports and frame calls are then dropped, while the state is still kept up to
	// date.
	ctx->backend = backend;
}

// Unlike setBackend, a null context is answered with null and no warning.
DrawBackend* headless::getBackend(NVGcontext* ctx) {
	return ctx ? ctx->backend : nullptr;
}

// Frames

void nvgBeginFrame(NVGcontext* ctx, float windowWidth, float windowHeight, float devicePixelRatio) {
	if (missing(ctx, "nvgBeginFrame"))
		return;
	ctx->report("nvgBeginFrame", windowWidth, windowHeight, devicePixelRatio);
	// Drops whatever levels an unbalanced nvgSave left behind, so each frame starts from a single
	// default state.
	ctx->stateCount = 1;
	setDefaults(ctx->states[0]);
	ctx->devicePixelRatio = devicePixelRatio;
	if (ctx->backend)
		ctx->backend->beginFrame(windowWidth, windowHeight, devicePixelRatio);
}

void nvgCancelFrame(NVGcontext* ctx) {
	if (missing(ctx, "nvgCancelFrame"))
		return;
	ctx->report("nvgCancelFrame");
	if (ctx->backend)
		ctx->backend->cancelFrame();
}

// Leaves the state stack as it is; the next nvgBeginFrame resets it.
void nvgEndFrame(NVGcontext* ctx) {
	if (missing(ctx, "nvgEndFrame"))
		return;
	ctx->report("nvgEndFrame");
	if (ctx->backend)
		ctx->backend->endFrame();
}

// Composite operations

void nvgGlobalCompositeOperation(NVGcontext* ctx, int op) {
	if (missing(ctx, "nvgGlobalCompositeOperation"))
		return;
	ctx->report("nvgGlobalCompositeOperation", op);
	// Runs after the report, so the backend sees the value as passed. The range test relies on the
	// operations being numbered without gaps from NVG_SOURCE_OVER to NVG_XOR.
	if (op < NVG_SOURCE_OVER || op > NVG_XOR) {
		ctx->warnings.once("nvgGlobalCompositeOperation: unknown operation " + std::to_string(op) + ", drawing with NVG_SOURCE_OVER");
		op = NVG_SOURCE_OVER;
	}
	ctx->state().compositeOperation = op;
	ctx->state().blend = blendOf(op);
}

void nvgGlobalCompositeBlendFunc(NVGcontext* ctx, int sfactor, int dfactor) {
	if (missing(ctx, "nvgGlobalCompositeBlendFunc"))
		return;
	ctx->report("nvgGlobalCompositeBlendFunc", sfactor, dfactor);
	NVGcompositeOperationState blend = {sfactor, dfactor, sfactor, dfactor};
	// No named operation describes custom factors, so -1 marks that only blend counts.
	ctx->state().compositeOperation = -1;
	ctx->state().blend = blend;
}

void nvgGlobalCompositeBlendFuncSeparate(NVGcontext* ctx, int srcRGB, int dstRGB, int srcAlpha, int dstAlpha) {
	if (missing(ctx, "nvgGlobalCompositeBlendFuncSeparate"))
		return;
	ctx->report("nvgGlobalCompositeBlendFuncSeparate", srcRGB, dstRGB, srcAlpha, dstAlpha);
	// With separate factors the colour pair comes first, then the alpha pair.
	NVGcompositeOperationState blend = {srcRGB, dstRGB, srcAlpha, dstAlpha};
	ctx->state().compositeOperation = -1;
	ctx->state().blend = blend;
}

// State stack

void nvgSave(NVGcontext* ctx) {
	if (missing(ctx, "nvgSave"))
		return;
	ctx->report("nvgSave");
	// The base state takes one of the 32 entries, so 31 nested saves fit; one more would write
	// past the array.
	if (ctx->stateCount >= MAX_STATES) {
		ctx->warnings.once("nvgSave: the state stack is full (32 levels); the call is ignored");
		return;
	}
	// The new level starts as a full copy, so drawing goes on unchanged until something is set.
	ctx->states[ctx->stateCount] = ctx->states[ctx->stateCount - 1];
	ctx->stateCount++;
}

void nvgRestore(NVGcontext* ctx) {
	if (missing(ctx, "nvgRestore"))
		return;
	ctx->report("nvgRestore");
	// The base state is never popped, which keeps state() valid.
	if (ctx->stateCount <= 1) {
		ctx->warnings.once("nvgRestore without a matching nvgSave; the call is ignored");
		return;
	}
	ctx->stateCount--;
}

void nvgReset(NVGcontext* ctx) {
	if (missing(ctx, "nvgReset"))
		return;
	ctx->report("nvgReset");
	// Only the top level returns to defaults, its transform, scissor and font settings included;
	// saved levels below keep theirs.
	setDefaults(ctx->state());
}

// Render styles

void nvgShapeAntiAlias(NVGcontext* ctx, int enabled) {
	if (missing(ctx, "nvgShapeAntiAlias"))
		return;
	ctx->report("nvgShapeAntiAlias", enabled);
	ctx->state().shapeAntiAlias = enabled != 0;
}

void nvgStrokeColor(NVGcontext* ctx, NVGcolor color) {
	if (missing(ctx, "nvgStrokeColor"))
		return;
	ctx->report("nvgStrokeColor", color);
	// No transform is folded in, as a single colour looks the same wherever it is placed.
	ctx->state().stroke = colorPaint(color);
}

void nvgStrokePaint(NVGcontext* ctx, NVGpaint paint) {
	if (missing(ctx, "nvgStrokePaint"))
		return;
	ctx->report("nvgStrokePaint", paint);
	State& s = ctx->state();
	s.stroke = paint;
	// Applies the paint's own transform first and the current one second, which fixes the paint in
	// device space. A gradient placed at x = 5 under a translation of 10 stays at 15, even if the
	// transform changes before the stroke.
	nvgTransformMultiply(s.stroke.xform, s.xform);
}

void nvgFillColor(NVGcontext* ctx, NVGcolor color) {
	if (missing(ctx, "nvgFillColor"))
		return;
	ctx->report("nvgFillColor", color);
	ctx->state().fill = colorPaint(color);
}

void nvgFillPaint(NVGcontext* ctx, NVGpaint paint) {
	if (missing(ctx, "nvgFillPaint"))
		return;
	ctx->report("nvgFillPaint", paint);
	State& s = ctx->state();
	s.fill = paint;
	// As with strokes, the transform in force now is what counts, not the one at the time of the
	// fill.
	nvgTransformMultiply(s.fill.xform, s.xform);
}

void nvgMiterLimit(NVGcontext* ctx, float limit) {
	if (missing(ctx, "nvgMiterLimit"))
		return;
	ctx->report("nvgMiterLimit", limit);
	ctx->state().miterLimit = limit;
}

void nvgStrokeWidth(NVGcontext* ctx, float size) {
	if (missing(ctx, "nvgStrokeWidth"))
		return;
	ctx->report("nvgStrokeWidth", size);
	ctx->state().strokeWidth = size;
}

void nvgLineCap(NVGcontext* ctx, int cap) {
	if (missing(ctx, "nvgLineCap"))
		return;
	ctx->report("nvgLineCap", cap);
	ctx->state().lineCap = cap;
}

void nvgLineJoin(NVGcontext* ctx, int join) {
	if (missing(ctx, "nvgLineJoin"))
		return;
	ctx->report("nvgLineJoin", join);
	// NanoVG strokes every join other than round and bevel as a miter.
	ctx->state().lineJoin = (join == NVG_ROUND || join == NVG_BEVEL) ? join : NVG_MITER;
}

void nvgGlobalAlpha(NVGcontext* ctx, float alpha) {
	if (missing(ctx, "nvgGlobalAlpha"))
		return;
	ctx->report("nvgGlobalAlpha", alpha);
	// Kept apart from the paints and handed on as DrawState::globalAlpha, so a change also affects
	// a paint set earlier.
	ctx->state().alpha = alpha;
}

// Transforms: each one acts in the current local space, before the transform in force.

static void applyLocal(NVGcontext* ctx, const float* t) {
	// Premultiplying makes t act first on a point. After nvgTranslate(10, 0), nvgScale(2, 2) takes
	// local x = 1 to 2 and then to 12.
	nvgTransformPremultiply(ctx->state().xform, t);
}

void nvgResetTransform(NVGcontext* ctx) {
	if (missing(ctx, "nvgResetTransform"))
		return;
	ctx->report("nvgResetTransform");
	// Goes back to device coordinates, not to the transform of the last save. Paints and scissor
	// already set do not move.
	nvgTransformIdentity(ctx->state().xform);
}

void nvgTransform(NVGcontext* ctx, float a, float b, float c, float d, float e, float f) {
	if (missing(ctx, "nvgTransform"))
		return;
	ctx->report("nvgTransform", a, b, c, d, e, f);
	// Same layout as State::xform: x' = a x + c y + e and y' = b x + d y + f.
	float t[6] = {a, b, c, d, e, f};
	applyLocal(ctx, t);
}

void nvgTranslate(NVGcontext* ctx, float x, float y) {
	if (missing(ctx, "nvgTranslate"))
		return;
	ctx->report("nvgTranslate", x, y);
	float t[6];
	nvgTransformTranslate(t, x, y);
	applyLocal(ctx, t);
}

void nvgRotate(NVGcontext* ctx, float angle) {
	if (missing(ctx, "nvgRotate"))
		return;
	ctx->report("nvgRotate", angle);
	float t[6];
	// The angle is in radians, unlike the degrees of the SVG transform parser.
	nvgTransformRotate(t, angle);
	applyLocal(ctx, t);
}

void nvgSkewX(NVGcontext* ctx, float angle) {
	if (missing(ctx, "nvgSkewX"))
		return;
	ctx->report("nvgSkewX", angle);
	float t[6];
	nvgTransformSkewX(t, angle);
	applyLocal(ctx, t);
}

void nvgSkewY(NVGcontext* ctx, float angle) {
	if (missing(ctx, "nvgSkewY"))
		return;
	ctx->report("nvgSkewY", angle);
	float t[6];
	nvgTransformSkewY(t, angle);
	applyLocal(ctx, t);
}

void nvgScale(NVGcontext* ctx, float x, float y) {
	if (missing(ctx, "nvgScale"))
		return;
	ctx->report("nvgScale", x, y);
	float t[6];
	nvgTransformScale(t, x, y);
	applyLocal(ctx, t);
}

void nvgCurrentTransform(NVGcontext* ctx, float* xform) {
	if (missing(ctx, "nvgCurrentTransform"))
		return;
	ctx->report("nvgCurrentTransform");
	// A null target is tolerated: the call is reported and nothing is copied.
	if (xform)
		std::memcpy(xform, ctx->state().xform, sizeof(float) * 6);
}

// Scissoring

// A negative or NaN width or height counts as 0.
static void setScissor(State& s, float x, float y, float w, float h) {
	// The order of the arguments matters: std::max returns its first one when the comparison with
	// NaN is false, so NaN becomes 0.
	w = std::max(0.f, w);
	h = std::max(0.f, h);
	nvgTransformIdentity(s.scissor.xform);
	// A scissor is stored as a centre and half sizes: x = 10 with w = 20 gives centre 20 and
	// extent 10.
	s.scissor.xform[4] = x + w * 0.5f;
	s.scissor.xform[5] = y + h * 0.5f;
	// Takes the centre and axes to device space, so later transform changes leave the scissor
	// where it is.
	nvgTransformMultiply(s.scissor.xform, s.xform);
	s.scissor.extent[0] = w * 0.5f;
	s.scissor.extent[1] = h * 0.5f;
}

void nvgScissor(NVGcontext* ctx, float x, float y, float w, float h) {
	if (missing(ctx, "nvgScissor"))
		return;
	ctx->report("nvgScissor", x, y, w, h);
	setScissor(ctx->state(), x, y, w, h);
}

void nvgIntersectScissor(NVGcontext* ctx, float x, float y, float w, float h) {
	if (missing(ctx, "nvgIntersectScissor"))
		return;
	ctx->report("nvgIntersectScissor", x, y, w, h);
	State& s = ctx->state();
	// Without a scissor in force its extents are -1 and describe no rectangle to intersect with.
	if (!s.scissor.enabled()) {
		setScissor(s, x, y, w, h);
		return;
	}
	// The old scissor's bounding box in the current local space, intersected with the new rectangle.
	float pxform[6], inverse[6];
	std::memcpy(pxform, s.scissor.xform, sizeof(pxform));
	nvgTransformInverse(inverse, s.xform);
	// pxform led from the scissor's space to the device; with the inverse appended it leads to the
	// current local space, where x, y, w and h are given.
	nvgTransformMultiply(pxform, inverse);
	float ex = s.scissor.extent[0], ey = s.scissor.extent[1];
	// Half sizes of the box around the possibly rotated old scissor: extents of 10 by 10 turned by
	// 45 degrees give about 14.14 each way. With aligned axes the box is exact.
	float tex = ex * std::fabs(pxform[0]) + ey * std::fabs(pxform[2]);
	float tey = ex * std::fabs(pxform[1]) + ey * std::fabs(pxform[3]);
	float minX = std::max(pxform[4] - tex, x);
	float minY = std::max(pxform[5] - tey, y);
	float maxX = std::min(pxform[4] + tex, x + w);
	float maxY = std::min(pxform[5] + tey, y + h);
	// Rectangles that do not meet give a negative size, which setScissor turns into 0. Old 0..10
	// and new 20..30 give minX 20 and maxX 10, so the width is 0 and not the -1 extent of no
	// scissor.
	setScissor(s, minX, minY, maxX - minX, maxY - minY);
}

void nvgResetScissor(NVGcontext* ctx) {
	if (missing(ctx, "nvgResetScissor"))
		return;
	ctx->report("nvgResetScissor");
	State& s = ctx->state();
	// Restores the same values that setDefaults leaves, so a later nvgIntersectScissor starts
	// afresh with its own rectangle.
	std::memset(s.scissor.xform, 0, sizeof(s.scissor.xform));
	s.scissor.extent[0] = -1.f;
	s.scissor.extent[1] = -1.f;
}
