// Colour values of the SVG reader.
#pragma once

namespace svgparse {

/** Parses a trimmed value: "#rgb", "#rrggbb", "rgb(r, g, b)" (numbers 0-255
or percentages) or one of the 147 SVG colour keywords (any case). Gives
r | g << 8 | b << 16 in *rgb; false for anything else. */
bool parseColor(const char* s, unsigned int* rgb);

/** rgb with an alpha of opacity (0..1) x 255 in bits 24-31, the fraction dropped. */
unsigned int withAlpha(unsigned int rgb, float opacity);

} // namespace svgparse
