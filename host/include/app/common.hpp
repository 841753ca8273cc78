#pragma once
#include <common.hpp>
#include <math.hpp>

namespace rack {
namespace app {

/** Resolution at which the host parses SVGs: 75 px per inch. */
static const float SVG_DPI = 75.0;
static const float MM_PER_IN = 25.4;

/** Millimetres to pixels at the SVG resolution. */
inline float in2px(float in) {
	return in * SVG_DPI;
}
inline math::Vec in2px(math::Vec in) {
	return in.mult(SVG_DPI);
}
inline float mm2px(float mm) {
	return mm * (SVG_DPI / MM_PER_IN);
}
inline math::Vec mm2px(math::Vec mm) {
	return mm.mult(SVG_DPI / MM_PER_IN);
}

static const float RACK_GRID_WIDTH = 15;
static const float RACK_GRID_HEIGHT = 380;
static const math::Vec RACK_GRID_SIZE = math::Vec(RACK_GRID_WIDTH, RACK_GRID_HEIGHT);

} // namespace app
} // namespace rack
