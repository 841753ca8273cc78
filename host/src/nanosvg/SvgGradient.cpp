/*
 * Collects a document's gradient definitions by id and turns one into the paint of a shape.
 * collect runs over the tree before any shape is made, so a shape may refer to a gradient that is
 * defined after it. makePaint looks up the id, lets resolve fill unset values along the href
 * chain, and builds the matrix from a unit gradient to user space. The matrix stays in that
 * direction here; DocumentReader::scaleToUnits later adds the output scale and inverts it.
 */
#include "SvgGradient.hpp"
#include "SvgColor.hpp"
#include "SvgElements.hpp"
#include "SvgStyle.hpp"
#include <tinyxml2.h>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace svgparse {

// An unreadable length leaves *out unset, so it can still be inherited or take its default.
static void readLength(const char* value, std::optional<Length>* out) {
	Length l;
	if (parseLengthValue(value, &l))
		*out = l;
}

GradientTable::Definition GradientTable::read(const tinyxml2::XMLElement* el, bool radial) {
	Definition d;
	d.radial = radial;
	for (const tinyxml2::XMLAttribute* a = el->FirstAttribute(); a; a = a->Next()) {
		const char* name = a->Name();
		const char* value = a->Value();
		// Here and for spreadMethod an unknown keyword leaves the value unset, the same as a
		// missing attribute.
		if (std::strcmp(name, "gradientUnits") == 0) {
			if (std::strcmp(value, "userSpaceOnUse") == 0)
				d.userSpace = true;
			else if (std::strcmp(value, "objectBoundingBox") == 0)
				d.userSpace = false;
		}
		else if (std::strcmp(name, "gradientTransform") == 0) {
			Xform t;
			if (parseTransformList(value, &t))
				d.transform = t;
		}
		else if (std::strcmp(name, "spreadMethod") == 0) {
			if (std::strcmp(value, "pad") == 0)
				d.spread = NSVG_SPREAD_PAD;
			else if (std::strcmp(value, "reflect") == 0)
				d.spread = NSVG_SPREAD_REFLECT;
			else if (std::strcmp(value, "repeat") == 0)
				d.spread = NSVG_SPREAD_REPEAT;
		}
		else if (std::strcmp(name, "xlink:href") == 0 || std::strcmp(name, "href") == 0) {
			// Only references within the document are kept, without the '#', to match the ids used
			// as keys.
			if (value[0] == '#')
				d.href = value + 1;
		}
		else if (std::strcmp(name, "x1") == 0) readLength(value, &d.x1);
		else if (std::strcmp(name, "y1") == 0) readLength(value, &d.y1);
		else if (std::strcmp(name, "x2") == 0) readLength(value, &d.x2);
		else if (std::strcmp(name, "y2") == 0) readLength(value, &d.y2);
		else if (std::strcmp(name, "cx") == 0) readLength(value, &d.cx);
		else if (std::strcmp(name, "cy") == 0) readLength(value, &d.cy);
		else if (std::strcmp(name, "r") == 0) readLength(value, &d.r);
		else if (std::strcmp(name, "fx") == 0) readLength(value, &d.fx);
		else if (std::strcmp(name, "fy") == 0) readLength(value, &d.fy);
	}
	for (const tinyxml2::XMLElement* s = el->FirstChildElement(); s; s = s->NextSiblingElement()) {
		if (std::strcmp(localName(s), "stop") != 0)
			continue;
		// A stop that sets nothing is opaque black at offset 0.
		Stop stop = {0.f, 0u, 1.f};
		forEachProperty(s, [&](const char* name, const char* value) {
			if (std::strcmp(name, "offset") == 0)
				parseOpacity(value, &stop.offset); // a number or a percentage, clamped to 0..1
			else if (std::strcmp(name, "stop-color") == 0)
				parseColor(value, &stop.rgb);
			else if (std::strcmp(name, "stop-opacity") == 0)
				parseOpacity(value, &stop.opacity);
		});
		d.stops.push_back(stop);
	}
	return d;
}

void GradientTable::collect(const tinyxml2::XMLElement* root) {
	// Walks the tree in document order without recursion.
	const tinyxml2::XMLElement* el = root;
	while (el) {
		const char* name = localName(el);
		bool linear = std::strcmp(name, "linearGradient") == 0;
		bool radial = std::strcmp(name, "radialGradient") == 0;
		const char* id = el->Attribute("id");
		if ((linear || radial) && id && *id)
			definitions.emplace(id, read(el, radial));
		// Gradients are not descended into, since read has already taken their stops.
		const tinyxml2::XMLElement* next = (linear || radial) ? nullptr : el->FirstChildElement();
		// Without a child, goes to the next sibling, climbing until an ancestor has one. Arriving
		// back at root leaves next null, which ends the walk.
		while (!next && el && el != root) {
			next = el->NextSiblingElement();
			if (!next) {
				const tinyxml2::XMLNode* parent = el->Parent();
				el = parent ? parent->ToElement() : nullptr;
			}
		}
		el = next;
	}
}

// Values nearest to the start win, because a base only fills what is still unset. A gradient with
// its own x1 that refers to one with x1, x2 and stops keeps its x1 and takes the other two.
GradientTable::Definition GradientTable::resolve(const Definition& start) const {
	Definition d = start;
	const Definition* current = &start;
	// Bounded, so that a reference cycle ends.
	for (int hop = 0; hop < 32 && !current->href.empty(); hop++) {
		auto it = definitions.find(current->href);
		if (it == definitions.end())
			break;
		const Definition& base = it->second;
		// Tests whether a value is present, not whether it is true: an explicit objectBoundingBox
		// is not overridden by the base.
		if (!d.userSpace) d.userSpace = base.userSpace;
		if (!d.transform) d.transform = base.transform;
		if (!d.spread) d.spread = base.spread;
		if (d.stops.empty()) d.stops = base.stops;
		// Coordinates pass only between gradients of the same kind; a linear one referring to a
		// radial one still gets its stops.
		if (base.radial == d.radial) {
			if (!d.x1) d.x1 = base.x1;
			if (!d.y1) d.y1 = base.y1;
			if (!d.x2) d.x2 = base.x2;
			if (!d.y2) d.y2 = base.y2;
			if (!d.cx) d.cx = base.cx;
			if (!d.cy) d.cy = base.cy;
			if (!d.r) d.r = base.r;
			if (!d.fx) d.fx = base.fx;
			if (!d.fy) d.fy = base.fy;
		}
		current = &base;
	}
	return d;
}

static Length percent(float value) {
	Length l;
	l.value = value;
	l.unit = Unit::PERCENT;
	return l;
}

// False means the id is unknown, the bounding box has no area or memory ran out, and *paint is
// untouched. True means *paint was set, possibly to no paint or a plain colour.
bool GradientTable::makePaint(const std::string& id, const Xform& elementXform, const float lb[4],
                              const Viewport& vp, float paintOpacity, NSVGpaint* paint) const {
	auto found = definitions.find(id);
	if (found == definitions.end())
		return false;
	Definition g = resolve(found->second);
	if (g.stops.empty()) {
		paint->type = NSVG_PAINT_NONE;
		return true;
	}
	bool userSpace = g.userSpace.value_or(false);
	float bw = lb[2] - lb[0], bh = lb[3] - lb[1];
	if (!userSpace && !(bw > 0.f && bh > 0.f))
		return false;

	// Coordinates in the gradient's own system: user units, or fractions of the bounding box.
	auto along = [&](const std::optional<Length>& l, float fallback, bool vertical) {
		Length v = l.value_or(percent(fallback));
		if (!userSpace)
			return vp.toUser(v, 1.f);
		return vertical ? vp.toY(v) : vp.toX(v);
	};
	// The right-hand matrix applies first: a point passes gradientTransform, then the box, then
	// the element's transform. A box from (10, 20) to (110, 70) takes (0.5, 0.5) to (60, 45).
	Xform toUser = elementXform;
	if (!userSpace)
		toUser = multiply(toUser, Xform{bw, 0.f, 0.f, bh, lb[0], lb[1]});
	toUser = multiply(toUser, g.transform.value_or(identityXform()));

	Xform unit;
	float fx = 0.f, fy = 0.f;
	bool degenerate = false;
	if (!g.radial) {
		float x1 = along(g.x1, 0.f, false), y1 = along(g.y1, 0.f, true);
		float x2 = along(g.x2, 100.f, false), y2 = along(g.y2, 0.f, true);
		float dx = x2 - x1, dy = y2 - y1;
		degenerate = (dx == 0.f && dy == 0.f);
		// The unit gradient runs along y: (0, 0) lands on (x1, y1) and (0, 1) on (x2, y2). From
		// (0, 0) to (100, 0) the matrix is {0, -100, 100, 0, 0, 0}, which takes (0, 1) to (100,
		// 0).
		unit = {dy, -dx, dx, dy, x1, y1};
	}
	else {
		float cx = along(g.cx, 50.f, false), cy = along(g.cy, 50.f, true);
		Length rl = g.r.value_or(percent(50.f));
		float r = userSpace ? vp.toSize(rl) : along(g.r, 50.f, false);
		// A missing focal point follows the resolved centre, not the 50% default.
		float fxu = g.fx ? along(g.fx, 50.f, false) : cx;
		float fyu = g.fy ? along(g.fy, 50.f, true) : cy;
		degenerate = !(r > 0.f);
		if (!degenerate) {
			// Measured in radii from the centre, as the matrix below maps the unit circle onto
			// this one: with cx = 50, r = 50 and a focal x of 75, fx is 0.5.
			fx = (fxu - cx) / r;
			fy = (fyu - cy) / r;
			// A focal point outside the circle moves onto it.
			float d = std::hypot(fx, fy);
			if (d > 1.f) {
				fx /= d;
				fy /= d;
			}
		}
		unit = {r, 0.f, 0.f, r, cx, cy};
	}
	const Stop& last = g.stops.back();
	// No direction or no radius: the last stop's colour fills the shape, and here paintOpacity
	// does count.
	if (degenerate) {
		paint->type = NSVG_PAINT_COLOR;
		paint->color = withAlpha(last.rgb, last.opacity * paintOpacity);
		return true;
	}

	size_t n = g.stops.size();
	// NSVGgradient already holds one stop, hence n - 1; n is at least 1 because an empty list
	// returned earlier.
	NSVGgradient* grad = static_cast<NSVGgradient*>(std::malloc(sizeof(NSVGgradient) + (n - 1) * sizeof(NSVGgradientStop)));
	if (!grad)
		return false;
	Xform forward = multiply(toUser, unit);
	std::memcpy(grad->xform, forward.data(), sizeof(grad->xform));
	grad->spread = g.spread.value_or(NSVG_SPREAD_PAD);
	grad->fx = fx;
	grad->fy = fy;
	grad->nstops = int(n);
	// Running maximum: stops at 0, 0.6 and 0.4 are stored as 0, 0.6 and 0.6.
	float offset = 0.f;
	for (size_t i = 0; i < n; i++) {
		// Offsets never go back: a smaller one takes the previous one's.
		offset = std::fmax(offset, g.stops[i].offset);
		grad->stops[i].offset = offset;
		// The stops keep their own opacity: fill- and stroke-opacity leave a gradient alone, as in the host.
		grad->stops[i].color = withAlpha(g.stops[i].rgb, g.stops[i].opacity);
	}
	paint->type = g.radial ? NSVG_PAINT_RADIAL_GRADIENT : NSVG_PAINT_LINEAR_GRADIENT;
	paint->gradient = grad;
	return true;
}

} // namespace svgparse
