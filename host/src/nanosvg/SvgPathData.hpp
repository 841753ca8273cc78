// The d attribute of <path>.
#pragma once
#include "SvgPathBuilder.hpp"

namespace svgparse {

/** Reads SVG path data (M L H V C S Q T A Z, absolute and relative, with
implicit repeats) into builder, then ends the last subpath. Reading stops at
the first error and keeps what came before it. */
void parsePathData(const char* d, PathBuilder& builder);

} // namespace svgparse
