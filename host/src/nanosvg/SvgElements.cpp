/*
 * Translates an SVG shape element into move, line and cubic calls on a PathBuilder.
 * buildShapeOutline picks the branch by local name, and lengths are resolved against the viewport
 * on the way. Path data goes to parsePathData; the other outlines end with closePath or finish. An
 * element that fails its size test leaves the builder untouched.
 */
#include "SvgElements.hpp"
#include "SvgPathData.hpp"
#include <tinyxml2.h>
#include <algorithm>
#include <cstring>

namespace svgparse {

// Distance of the Bézier handles of a quarter circle, as a fraction of its radius.
static const float KAPPA = 0.5522847493f;

static bool lengthAttribute(const tinyxml2::XMLElement* el, const char* name, Length* l) {
	return parseLengthValue(el->Attribute(name), l);
}

// resolve is the viewport method that fits the attribute: toX, toY, or toSize for a circle's
// radius, which belongs to neither axis. A missing or unreadable attribute gives 0, so callers
// test sizes afterwards.
static float coordinate(const tinyxml2::XMLElement* el, const char* name, float (Viewport::*resolve)(const Length&) const, const Viewport& vp) {
	Length l;
	return lengthAttribute(el, name, &l) ? (vp.*resolve)(l) : 0.f;
}

// Four quarter arcs from (cx + rx, cy), turning towards +y.
static void addEllipse(PathBuilder& b, float cx, float cy, float rx, float ry) {
	b.moveTo(cx + rx, cy);
	b.cubicTo(cx + rx, cy + ry * KAPPA, cx + rx * KAPPA, cy + ry, cx, cy + ry);
	b.cubicTo(cx - rx * KAPPA, cy + ry, cx - rx, cy + ry * KAPPA, cx - rx, cy);
	b.cubicTo(cx - rx, cy - ry * KAPPA, cx - rx * KAPPA, cy - ry, cx, cy - ry);
	b.cubicTo(cx + rx * KAPPA, cy - ry, cx + rx, cy - ry * KAPPA, cx + rx, cy);
	b.closePath();
}

static void addRect(const tinyxml2::XMLElement* el, const Viewport& vp, PathBuilder& b) {
	float x = coordinate(el, "x", &Viewport::toX, vp);
	float y = coordinate(el, "y", &Viewport::toY, vp);
	float w = coordinate(el, "width", &Viewport::toX, vp);
	float h = coordinate(el, "height", &Viewport::toY, vp);
	if (!(w > 0.f && h > 0.f))
		return;
	Length l;
	// -1 marks a radius that was not given. If both are missing, both stay -1, the clamp raises
	// them to 0 and the corners are square.
	float rx = -1.f, ry = -1.f;
	if (lengthAttribute(el, "rx", &l))
		rx = vp.toX(l);
	if (lengthAttribute(el, "ry", &l))
		ry = vp.toY(l);
	// A missing or negative radius takes the other one.
	if (rx < 0.f)
		rx = ry;
	if (ry < 0.f)
		ry = rx;
	// Clamped after the copying, each to its own half side: with only rx = 10 on a 100 by 12 rect,
	// ry copies 10 and drops to 6 while rx stays 10.
	rx = std::min(std::max(rx, 0.f), w / 2.f);
	ry = std::min(std::max(ry, 0.f), h / 2.f);
	if (rx < 1e-5f || ry < 1e-5f) {
		b.moveTo(x, y);
		b.lineTo(x + w, y);
		b.lineTo(x + w, y + h);
		b.lineTo(x, y + h);
		b.closePath();
		return;
	}
	// Distance of a curve handle from the rect's corner, not from the arc's end: a radius of 10
	// gives about 4.48.
	float kx = rx * (1.f - KAPPA), ky = ry * (1.f - KAPPA);
	b.moveTo(x + rx, y);
	b.lineTo(x + w - rx, y);
	b.cubicTo(x + w - kx, y, x + w, y + ky, x + w, y + ry);
	b.lineTo(x + w, y + h - ry);
	b.cubicTo(x + w, y + h - ky, x + w - kx, y + h, x + w - rx, y + h);
	b.lineTo(x + rx, y + h);
	b.cubicTo(x + kx, y + h, x, y + h - ky, x, y + h - ry);
	b.lineTo(x, y + ry);
	b.cubicTo(x, y + ky, x + kx, y, x + rx, y);
	b.closePath();
}

static void addPoints(const tinyxml2::XMLElement* el, bool closed, PathBuilder& b) {
	const char* s = el->Attribute("points");
	if (!s)
		return;
	s = skipSpaces(s);
	bool first = true;
	// Each round needs a whole pair: "0,0 10,0 10" gives two points. Text that is no number ends
	// the list and keeps the points before it.
	for (;;) {
		float x, y;
		const char* p = parseNumber(s, &x);
		if (!p)
			break;
		p = parseNumber(skipSeparator(p), &y);
		if (!p)
			break; // an odd coordinate is dropped
		if (first)
			b.moveTo(x, y);
		else
			b.lineTo(x, y);
		first = false;
		s = skipSeparator(p);
	}
	if (closed)
		b.closePath();
	else
		b.finish();
}

const char* localName(const tinyxml2::XMLElement* el) {
	const char* name = el->Name();
	const char* colon = std::strrchr(name, ':');
	return colon ? colon + 1 : name;
}

bool isShapeElement(const char* name) {
	// Keep in step with the branches of buildShapeOutline: DocumentReader::walk skips a
	// non-container name missing here and never builds its outline.
	static const char* const NAMES[] = {"rect", "circle", "ellipse", "line", "polyline", "polygon", "path"};
	for (const char* n : NAMES) {
		if (std::strcmp(name, n) == 0)
			return true;
	}
	return false;
}

void buildShapeOutline(const char* name, const tinyxml2::XMLElement* el, const Viewport& vp, PathBuilder& b) {
	if (std::strcmp(name, "rect") == 0) {
		addRect(el, vp, b);
	}
	else if (std::strcmp(name, "circle") == 0) {
		float r = coordinate(el, "r", &Viewport::toSize, vp);
		if (r > 0.f)
			addEllipse(b, coordinate(el, "cx", &Viewport::toX, vp), coordinate(el, "cy", &Viewport::toY, vp), r, r);
	}
	else if (std::strcmp(name, "ellipse") == 0) {
		float rx = coordinate(el, "rx", &Viewport::toX, vp);
		float ry = coordinate(el, "ry", &Viewport::toY, vp);
		// Unlike in a rect, a missing radius does not take the other one: it reads as 0 and
		// nothing is drawn.
		if (rx > 0.f && ry > 0.f)
			addEllipse(b, coordinate(el, "cx", &Viewport::toX, vp), coordinate(el, "cy", &Viewport::toY, vp), rx, ry);
	}
	else if (std::strcmp(name, "line") == 0) {
		b.moveTo(coordinate(el, "x1", &Viewport::toX, vp), coordinate(el, "y1", &Viewport::toY, vp));
		b.lineTo(coordinate(el, "x2", &Viewport::toX, vp), coordinate(el, "y2", &Viewport::toY, vp));
		b.finish();
	}
	else if (std::strcmp(name, "polyline") == 0 || std::strcmp(name, "polygon") == 0) {
		addPoints(el, std::strcmp(name, "polygon") == 0, b);
	}
	else if (std::strcmp(name, "path") == 0) {
		parsePathData(el->Attribute("d"), b);
	}
}

} // namespace svgparse
