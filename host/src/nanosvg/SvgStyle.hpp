// Paint and stroke properties of the SVG reader, and how an element inherits
// them from its parent.
#pragma once
#include "SvgNumbers.hpp"
#include "SvgTransform.hpp"
#include <functional>
#include <string>

namespace tinyxml2 {
class XMLElement;
}

namespace svgparse {

enum class PaintKind { NONE, COLOR, URL };

/** A fill or stroke value as written: none, a colour, or url(#id) with its fallback. */
struct PaintValue {
	PaintKind kind = PaintKind::NONE;
	unsigned int rgb = 0; // r | g << 8 | b << 16 for COLOR and for a COLOR fallback
	std::string url;      // the gradient id for URL
	PaintKind fallback = PaintKind::NONE; // used when url names no gradient
};

/** What an element draws with, after inheritance. */
struct Style {
	Xform xform = identityXform(); // user space of the element to user space of the root
	PaintValue fill = {PaintKind::COLOR, 0u, std::string(), PaintKind::NONE};
	PaintValue stroke;
	float fillOpacity = 1.f;
	float strokeOpacity = 1.f;
	float opacity = 1.f; // the element's opacity, or the nearest ancestor's that has one
	float strokeWidth = 1.f;
	float strokeDashOffset = 0.f;
	float strokeDashArray[8] = {};
	int strokeDashCount = 0;
	char strokeLineJoin = 0; // NSVGlineJoin
	char strokeLineCap = 0;  // NSVGlineCap
	float miterLimit = 4.f;
	char fillRule = 0;       // NSVGfillRule
	bool visible = true;     // always: visibility is not read
	bool displayed = true;   // false in and below an element with display none
};

/** Calls visit(name, value) for each attribute of el but style, then for each
declaration of its style attribute, so that declarations win over attributes.
Values come trimmed, without "!important". */
void forEachProperty(const tinyxml2::XMLElement* el, const std::function<void(const char* name, const char* value)>& visit);

/** A number or a percentage, clamped to 0..1; false when value is neither. */
bool parseOpacity(const char* value, float* opacity);

/** Applies el's presentation properties and transform on top of the style it inherits. */
void applyElementStyle(Style& style, const tinyxml2::XMLElement* el, const Viewport& viewport);

} // namespace svgparse
