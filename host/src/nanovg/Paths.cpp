// Path building, shapes, nvgFill and nvgStroke. Points are transformed when they
// are added, so a path keeps the transform each of its points was made under.
#include "Context.hpp"
#include <algorithm>
#include <cmath>

using namespace headless;
using namespace headless::vg;

static const float PI = 3.14159265358979323846f;
// Handle length of a cubic quarter circle, as a fraction of the radius.
static const float KAPPA90 = 0.5522847493f;

// All six coordinates are zeroed because a move or line fills just two and a close none, yet
// commands are copied whole.
static PathCommand command(PathCommand::Type type) {
	PathCommand c;
	c.type = type;
	std::fill(c.pts, c.pts + 6, 0.f);
	return c;
}

void NVGcontext::resetPath() {
	commands.clear();
	ranges.clear();
	penX = penY = startX = startY = 0.f;
}

// Starts a new subpath. The range takes the index its move command is about to get, so it must be
// made before the command is pushed; its count of 1 is the move itself.
void NVGcontext::moveTo(float x, float y) {
	PathCommand c = command(PathCommand::MOVE_TO);
	nvgTransformPoint(&c.pts[0], &c.pts[1], state().xform, x, y);
	SubPathRange range = {(int) commands.size(), 1, false, NVG_SOLID};
	ranges.push_back(range);
	commands.push_back(c);
	// The pen and the subpath's start are kept after the transform, like the points, so a later
	// change of transform does not shift them.
	penX = startX = c.pts[0];
	penY = startY = c.pts[1];
}

// Commands before the first move belong to no subpath; they still count as the path
// having commands (nvgArc then starts with a line), but nothing draws them.
static void append(NVGcontext* ctx, const PathCommand& c) {
	// Has to run before the push: the last range grows only if it ends exactly where the new
	// command will go.
	if (!ctx->ranges.empty() && ctx->ranges.back().first + ctx->ranges.back().count == (int) ctx->commands.size())
		ctx->ranges.back().count++;
	ctx->commands.push_back(c);
}

void NVGcontext::lineTo(float x, float y) {
	PathCommand c = command(PathCommand::LINE_TO);
	nvgTransformPoint(&c.pts[0], &c.pts[1], state().xform, x, y);
	append(this, c);
	penX = c.pts[0];
	penY = c.pts[1];
}

void NVGcontext::bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
	PathCommand c = command(PathCommand::BEZIER_TO);
	const float* t = state().xform;
	nvgTransformPoint(&c.pts[0], &c.pts[1], t, c1x, c1y);
	nvgTransformPoint(&c.pts[2], &c.pts[3], t, c2x, c2y);
	nvgTransformPoint(&c.pts[4], &c.pts[5], t, x, y);
	append(this, c);
	penX = c.pts[4];
	penY = c.pts[5];
}

void NVGcontext::closePath() {
	append(this, command(PathCommand::CLOSE));
	// The close command is already in, so the range must now end at the new size. A close before
	// the first move finds no range and marks nothing.
	if (!ranges.empty() && ranges.back().first + ranges.back().count == (int) commands.size())
		ranges.back().closed = true;
	// Drawing may go on from the subpath's start after a close; without a new move it stays in the
	// same range.
	penX = startX;
	penY = startY;
}

void NVGcontext::arc(float cx, float cy, float r, float a0, float a1, int dir) {
	// The sweep is brought to the sign its direction asks for: 0 to -π/2 clockwise becomes 3π/2. A
	// difference of a full turn or more is cut to exactly one turn, which also keeps the loops
	// short for huge angles.
	float da = a1 - a0;
	if (dir == NVG_CW) {
		if (std::fabs(da) >= PI * 2.f)
			da = PI * 2.f;
		else
			while (da < 0.f)
				da += PI * 2.f;
	}
	else {
		if (std::fabs(da) >= PI * 2.f)
			da = -PI * 2.f;
		else
			while (da > 0.f)
				da -= PI * 2.f;
	}

	// One cubic per quarter turn or less, rounded; compared as floats so that NaN stays harmless.
	float divs = std::floor(std::fabs(da) / (PI * 0.5f) + 0.5f);
	// Rounded to the nearest, not up: a sweep of 130 degrees is 1.44 quarters and gets one cubic,
	// 140 degrees is 1.56 and gets two. A full turn gets four.
	int ndivs = divs >= 5.f ? 5 : (divs >= 1.f ? (int) divs : 1);
	float hda = (da / (float) ndivs) / 2.f;
	// A zero sweep has no tangent length; the limit of the handle for a vanishing angle is 0.
	float sinHda = std::sin(hda);
	// The handle length as a fraction of the radius, from half the angle of one cubic. For a
	// quarter turn hda is 45 degrees and this gives 0.5523, the same as KAPPA90. The sign is
	// dropped here and set from the direction below.
	float kappa = sinHda != 0.f ? std::fabs(4.f / 3.f * (1.f - std::cos(hda)) / sinHda) : 0.f;
	if (dir == NVG_CCW)
		kappa = -kappa;

	float px = 0.f, py = 0.f, ptanx = 0.f, ptany = 0.f;
	// There is one more point than there are cubics: i = 0 just places the start, and each later
	// point closes a curve from the one before.
	for (int i = 0; i <= ndivs; i++) {
		float a = a0 + da * ((float) i / (float) ndivs);
		float dx = std::cos(a), dy = std::sin(a);
		float x = cx + dx * r, y = cy + dy * r;
		float tanx = -dy * r * kappa, tany = dx * r * kappa;
		if (i == 0) {
			// On a path that already has commands the arc is joined on by a straight line;
			// nvgArcTo relies on this to draw its first leg.
			if (commands.empty())
				moveTo(x, y);
			else
				lineTo(x, y);
		}
		else {
			// The first handle leaves the previous point along its tangent, the second reaches
			// back from this point against its own.
			bezierTo(px + ptanx, py + ptany, x - tanx, y - tany, x, y);
		}
		px = x;
		py = y;
		ptanx = tanx;
		ptany = tany;
	}
}

void NVGcontext::rect(float x, float y, float w, float h) {
	moveTo(x, y);
	lineTo(x, y + h);
	lineTo(x + w, y + h);
	lineTo(x + w, y);
	closePath();
}

// Zero counts as positive, so the result is a usable factor for a side of no length too.
static float signOf(float v) {
	return v >= 0.f ? 1.f : -1.f;
}

// Corner radii are capped at half the rectangle's width and height; below 0.1 everywhere it is a plain rectangle.
void NVGcontext::roundedRect(float x, float y, float w, float h, float tl, float tr, float br, float bl) {
	if (tl < 0.1f && tr < 0.1f && br < 0.1f && bl < 0.1f) {
		rect(x, y, w, h);
		return;
	}
	// Width and height cap the radius separately, so a corner may turn elliptical: 100 by 10 with
	// radius 20 gives rx = 20 and ry = 5.
	float halfw = std::fabs(w) * 0.5f, halfh = std::fabs(h) * 0.5f;
	// A negative size runs left or up from (x, y), and the radii take its sign to keep pointing
	// inwards: w = -100 with tl = 10 gives rxTL = -10.
	float sw = signOf(w), sh = signOf(h);
	float rxBL = std::min(bl, halfw) * sw, ryBL = std::min(bl, halfh) * sh;
	float rxBR = std::min(br, halfw) * sw, ryBR = std::min(br, halfh) * sh;
	float rxTR = std::min(tr, halfw) * sw, ryTR = std::min(tr, halfh) * sh;
	float rxTL = std::min(tl, halfw) * sw, ryTL = std::min(tl, halfh) * sh;
	// Handles are measured from the corner here, not from the tangent point, hence the complement
	// of KAPPA90.
	const float k = 1.f - KAPPA90;
	moveTo(x, y + ryTL);
	lineTo(x, y + h - ryBL);
	bezierTo(x, y + h - ryBL * k, x + rxBL * k, y + h, x + rxBL, y + h);
	lineTo(x + w - rxBR, y + h);
	bezierTo(x + w - rxBR * k, y + h, x + w, y + h - ryBR * k, x + w, y + h - ryBR);
	lineTo(x + w, y + ryTR);
	bezierTo(x + w, y + ryTR * k, x + w - rxTR * k, y, x + w - rxTR, y);
	lineTo(x + rxTL, y);
	bezierTo(x + rxTL * k, y, x, y + ryTL * k, x, y + ryTL);
	closePath();
}

// Four quarter curves from the leftmost point through (cx, cy + ry), the right and (cx, cy - ry),
// back to the start.
void NVGcontext::ellipse(float cx, float cy, float rx, float ry) {
	moveTo(cx - rx, cy);
	bezierTo(cx - rx, cy + ry * KAPPA90, cx - rx * KAPPA90, cy + ry, cx, cy + ry);
	bezierTo(cx + rx * KAPPA90, cy + ry, cx + rx, cy + ry * KAPPA90, cx + rx, cy);
	bezierTo(cx + rx, cy - ry * KAPPA90, cx + rx * KAPPA90, cy - ry, cx, cy - ry);
	bezierTo(cx - rx * KAPPA90, cy - ry, cx - rx, cy - ry * KAPPA90, cx - rx, cy);
	closePath();
}

// The backend's view of the path; pointers into commands, which no longer grows until the next path call.
static bool buildPathList(NVGcontext* ctx, PathList* list) {
	// Made anew for each draw, because commands may have moved in memory since the last one. False
	// means there is no subpath and nothing to hand over.
	ctx->subPaths.clear();
	for (const SubPathRange& r : ctx->ranges) {
		SubPath p;
		p.commands = ctx->commands.data() + r.first;
		p.count = r.count;
		p.closed = r.closed;
		p.winding = r.winding;
		ctx->subPaths.push_back(p);
	}
	list->paths = ctx->subPaths.data();
	list->count = (int) ctx->subPaths.size();
	return list->count > 0;
}

void nvgBeginPath(NVGcontext* ctx) {
	if (missing(ctx, "nvgBeginPath"))
		return;
	ctx->report("nvgBeginPath");
	ctx->resetPath();
}

void nvgMoveTo(NVGcontext* ctx, float x, float y) {
	if (missing(ctx, "nvgMoveTo"))
		return;
	ctx->report("nvgMoveTo", x, y);
	ctx->moveTo(x, y);
}

void nvgLineTo(NVGcontext* ctx, float x, float y) {
	if (missing(ctx, "nvgLineTo"))
		return;
	ctx->report("nvgLineTo", x, y);
	ctx->lineTo(x, y);
}

void nvgBezierTo(NVGcontext* ctx, float c1x, float c1y, float c2x, float c2y, float x, float y) {
	if (missing(ctx, "nvgBezierTo"))
		return;
	ctx->report("nvgBezierTo", c1x, c1y, c2x, c2y, x, y);
	ctx->bezierTo(c1x, c1y, c2x, c2y, x, y);
}

void nvgQuadTo(NVGcontext* ctx, float cx, float cy, float x, float y) {
	if (missing(ctx, "nvgQuadTo"))
		return;
	ctx->report("nvgQuadTo", cx, cy, x, y);
	// The cubic with the same curve; affine maps keep that, so it is built in device space.
	PathCommand c = command(PathCommand::BEZIER_TO);
	float dcx, dcy, dx, dy;
	nvgTransformPoint(&dcx, &dcy, ctx->state().xform, cx, cy);
	nvgTransformPoint(&dx, &dy, ctx->state().xform, x, y);
	// Each handle lies two thirds of the way from its end point to the quadratic's control point:
	// pen 0, control 30 and end 60 give handles at 20 and 40. The pen is in device space already,
	// so it is not transformed.
	c.pts[0] = ctx->penX + 2.f / 3.f * (dcx - ctx->penX);
	c.pts[1] = ctx->penY + 2.f / 3.f * (dcy - ctx->penY);
	c.pts[2] = dx + 2.f / 3.f * (dcx - dx);
	c.pts[3] = dy + 2.f / 3.f * (dcy - dy);
	c.pts[4] = dx;
	c.pts[5] = dy;
	append(ctx, c);
	ctx->penX = dx;
	ctx->penY = dy;
}

void nvgArcTo(NVGcontext* ctx, float x1, float y1, float x2, float y2, float radius) {
	if (missing(ctx, "nvgArcTo"))
		return;
	ctx->report("nvgArcTo", x1, y1, x2, y2, radius);
	// Without a current point there is no first leg, so nothing is added.
	if (ctx->commands.empty())
		return;
	// The current point in local coordinates.
	float inverse[6];
	// A transform that flattens everything cannot take the pen back to local coordinates, so the
	// corner gets a plain line.
	if (!nvgTransformInverse(inverse, ctx->state().xform)) {
		ctx->lineTo(x1, y1);
		return;
	}
	float x0, y0;
	nvgTransformPoint(&x0, &y0, inverse, ctx->penX, ctx->penY);

	const float tol = 0.01f;
	// Both legs point away from the corner (x1, y1).
	float d0x = x0 - x1, d0y = y0 - y1;
	float d1x = x2 - x1, d1y = y2 - y1;
	float l0 = std::sqrt(d0x * d0x + d0y * d0y), l1 = std::sqrt(d1x * d1x + d1y * d1y);
	// Collinear or degenerate corners get a straight line to the corner.
	float cross = d0x * d1y - d0y * d1x;
	// The cross product divided by the longer leg is how far the shorter leg's end lies off the
	// longer one's line, so this last test asks whether that is under tol.
	if (l0 < tol || l1 < tol || radius < tol || std::fabs(cross) < tol * std::max(l0, l1)) {
		ctx->lineTo(x1, y1);
		return;
	}
	d0x /= l0;
	d0y /= l0;
	d1x /= l1;
	d1y /= l1;
	// Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN.
	float a = std::acos(std::max(-1.f, std::min(1.f, d0x * d1x + d0y * d1y)));
	float halfTan = std::tan(a / 2.f);
	// Distance from the corner to each tangent point. A right angle with radius 10 gives d = 10;
	// the sharper the corner, the farther out the points move.
	float d = halfTan > 0.f ? radius / halfTan : INFINITY;
	// Written as a negated comparison so that a NaN distance also ends in the plain line.
	if (!(d <= 10000.f)) {
		ctx->lineTo(x1, y1);
		return;
	}
	// Tangent points on both legs, and the centre inside the corner.
	float t0x = x1 + d0x * d, t0y = y1 + d0y * d;
	float t1x = x1 + d1x * d, t1y = y1 + d1y * d;
	// A normal of the first leg, flipped if needed to face the second leg; the centre lies radius
	// along it from the first tangent point.
	float nx = -d0y, ny = d0x;
	if (nx * d1x + ny * d1y < 0.f) {
		nx = -nx;
		ny = -ny;
	}
	float cx = t0x + nx * radius, cy = t0y + ny * radius;
	float a0 = std::atan2(t0y - cy, t0x - cx);
	float a1 = std::atan2(t1y - cy, t1x - cx);
	// Angles grow clockwise on screen: a positive turn from t0 to t1 is NVG_CW.
	float turn = (t0x - cx) * (t1y - cy) - (t0y - cy) * (t1x - cx);
	ctx->arc(cx, cy, radius, a0, a1, turn > 0.f ? NVG_CW : NVG_CCW);
}

void nvgClosePath(NVGcontext* ctx) {
	if (missing(ctx, "nvgClosePath"))
		return;
	ctx->report("nvgClosePath");
	ctx->closePath();
}

void nvgPathWinding(NVGcontext* ctx, int dir) {
	if (missing(ctx, "nvgPathWinding"))
		return;
	ctx->report("nvgPathWinding", dir);
	if (dir != NVG_SOLID && dir != NVG_HOLE) {
		ctx->warnings.once("nvgPathWinding: unknown winding " + std::to_string(dir) + ", using NVG_SOLID");
		dir = NVG_SOLID;
	}
	// Applies to the latest subpath alone, so it must follow the shape it is meant for; moveTo
	// starts each subpath as NVG_SOLID.
	if (!ctx->ranges.empty())
		ctx->ranges.back().winding = dir;
}

void nvgArc(NVGcontext* ctx, float cx, float cy, float r, float a0, float a1, int dir) {
	if (missing(ctx, "nvgArc"))
		return;
	ctx->report("nvgArc", cx, cy, r, a0, a1, dir);
	ctx->arc(cx, cy, r, a0, a1, dir);
}

void nvgRect(NVGcontext* ctx, float x, float y, float w, float h) {
	if (missing(ctx, "nvgRect"))
		return;
	ctx->report("nvgRect", x, y, w, h);
	ctx->rect(x, y, w, h);
}

void nvgRoundedRect(NVGcontext* ctx, float x, float y, float w, float h, float r) {
	if (missing(ctx, "nvgRoundedRect"))
		return;
	ctx->report("nvgRoundedRect", x, y, w, h, r);
	ctx->roundedRect(x, y, w, h, r, r, r, r);
}

void nvgRoundedRectVarying(NVGcontext* ctx, float x, float y, float w, float h, float radTopLeft, float radTopRight, float radBottomRight, float radBottomLeft) {
	if (missing(ctx, "nvgRoundedRectVarying"))
		return;
	ctx->report("nvgRoundedRectVarying", x, y, w, h, radTopLeft, radTopRight, radBottomRight, radBottomLeft);
	ctx->roundedRect(x, y, w, h, radTopLeft, radTopRight, radBottomRight, radBottomLeft);
}

void nvgEllipse(NVGcontext* ctx, float cx, float cy, float rx, float ry) {
	if (missing(ctx, "nvgEllipse"))
		return;
	ctx->report("nvgEllipse", cx, cy, rx, ry);
	ctx->ellipse(cx, cy, rx, ry);
}

void nvgCircle(NVGcontext* ctx, float cx, float cy, float r) {
	if (missing(ctx, "nvgCircle"))
		return;
	ctx->report("nvgCircle", cx, cy, r);
	ctx->ellipse(cx, cy, r, r);
}

void nvgFill(NVGcontext* ctx) {
	if (missing(ctx, "nvgFill"))
		return;
	ctx->report("nvgFill");
	const State& s = ctx->state();
	// No image can exist on this host; nvgImagePattern has said so already.
	if (!ctx->backend || s.fill.image != 0)
		return;
	PathList list;
	if (buildPathList(ctx, &list))
		ctx->backend->fill(list, ctx->drawState(s.fill));
}

void nvgStroke(NVGcontext* ctx) {
	if (missing(ctx, "nvgStroke"))
		return;
	ctx->report("nvgStroke");
	const State& s = ctx->state();
	if (!ctx->backend || s.stroke.image != 0)
		return;
	PathList list;
	if (!buildPathList(ctx, &list))
		return;
	StrokeStyle style;
	// The points are in device space already, so the local width is scaled to match, by the
	// transform in force now and not the one the points were added under. A negative or NaN width
	// becomes 0.
	style.width = std::max(0.f, s.strokeWidth * averageScale(s.xform));
	style.lineCap = s.lineCap;
	style.lineJoin = s.lineJoin;
	style.miterLimit = s.miterLimit;
	ctx->backend->stroke(list, ctx->drawState(s.stroke), style);
}
