// Geometry of the drawable elements: rect, circle, ellipse, line, polyline,
// polygon and path.
#pragma once
#include "SvgNumbers.hpp"
#include "SvgPathBuilder.hpp"

namespace tinyxml2 {
class XMLElement;
}

namespace svgparse {

/** el's name without its namespace prefix ("svg:rect" is "rect"). */
const char* localName(const tinyxml2::XMLElement* el);

/** Whether an element of this (local) name draws an outline. */
bool isShapeElement(const char* name);

/** Adds the outline of el, in its own user units, to builder. Elements whose
size disables them (a rect without width, a circle without radius) add nothing. */
void buildShapeOutline(const char* name, const tinyxml2::XMLElement* el, const Viewport& viewport, PathBuilder& builder);

} // namespace svgparse
