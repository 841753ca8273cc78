// 2-D affine transforms as the SVG reader keeps them, and the parser of the
// transform attribute.
#pragma once
#include <array>

namespace svgparse {

/** a, b, c, d, e, f: x' = a x + c y + e, y' = b x + d y + f (the layout of NSVGgradient::xform). */
using Xform = std::array<float, 6>;

Xform identityXform();
Xform translationXform(float tx, float ty);
Xform scalingXform(float sx, float sy);

/** outer * inner: the transform that applies inner first, then outer. */
Xform multiply(const Xform& outer, const Xform& inner);
/** false, leaving inverse alone, when m is singular. */
bool invert(const Xform& m, Xform* inverse);
void transformPoint(const Xform& m, float x, float y, float* outX, float* outY);
/** Mean of the lengths the transform gives the unit x and y vectors: how much it scales a stroke width. */
float averageScale(const Xform& m);

/** Parses a transform list (matrix, translate, scale, rotate with an optional
centre, skewX, skewY; angles in degrees) into one transform. false when the
list has a syntax error; the attribute is then ignored as a whole. */
bool parseTransformList(const char* s, Xform* out);

} // namespace svgparse
