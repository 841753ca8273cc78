#pragma once
#include <nanovg.h>
#include <nanosvg.h>

namespace rack {

/** Draws every visible shape of the picture at its own coordinates through the NanoVG API. */
void drawSvgImage(NVGcontext* vg, NSVGimage* image);

} // namespace rack
