// Turning an element's outline and style into an NSVGshape, and releasing shapes.
#pragma once
#include "SvgGradient.hpp"
#include "SvgPathBuilder.hpp"
#include "SvgStyle.hpp"
#include <nanosvg.h>
#include <vector>

namespace svgparse {

/** A malloc'ed shape for the subpaths of one element, or nullptr when there
are none. Points are in root user units (the element's transform applied);
the stroke width and dashes are scaled by the transform's average scale;
the paths are in reverse order of their subpaths; bounds are tight. A shape
hidden by visibility or display keeps everything but NSVG_FLAGS_VISIBLE.
Gradient paints carry the forward transform GradientTable::makePaint describes. */
NSVGshape* makeShape(const std::vector<Subpath>& subpaths, const Style& style, const char* id,
                     const GradientTable& gradients, const Viewport& viewport);

/** Releases a shape, its paths and gradients; nullptr is allowed. */
void freeShape(NSVGshape* shape);

/** Whether the paint is a linear or radial gradient (and so owns a gradient). */
bool isGradient(const NSVGpaint& p);

/** Grows the bounds into (minx, miny, maxx, maxy) to take in the bounds b as well. */
void unionBounds(float* into, const float* b);

} // namespace svgparse
