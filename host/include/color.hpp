// Colour helpers over NanoVG colours (components 0..1).
#pragma once
#include <common.hpp>
#include <nanovg.h>

namespace rack {
namespace color {

static const NVGcolor BLACK_TRANSPARENT = nvgRGBA(0x00, 0x00, 0x00, 0x00);
static const NVGcolor WHITE_TRANSPARENT = nvgRGBA(0xff, 0xff, 0xff, 0x00);
static const NVGcolor BLACK = nvgRGB(0x00, 0x00, 0x00);
static const NVGcolor RED = nvgRGB(0xff, 0x00, 0x00);
static const NVGcolor GREEN = nvgRGB(0x00, 0xff, 0x00);
static const NVGcolor BLUE = nvgRGB(0x00, 0x00, 0xff);
static const NVGcolor YELLOW = nvgRGB(0xff, 0xff, 0x00);
static const NVGcolor MAGENTA = nvgRGB(0xff, 0x00, 0xff);
static const NVGcolor CYAN = nvgRGB(0x00, 0xff, 0xff);
static const NVGcolor WHITE = nvgRGB(0xff, 0xff, 0xff);

/** Clamps every component, alpha included, into 0..1. */
NVGcolor clamp(NVGcolor a);
/** Component-wise a - b on r, g, b; alpha is a's. */
NVGcolor minus(NVGcolor a, NVGcolor b);
/** Component-wise a + b on r, g, b; alpha is a's. */
NVGcolor plus(NVGcolor a, NVGcolor b);
/** Component-wise a * b on r, g, b; alpha is a's. */
NVGcolor mult(NVGcolor a, NVGcolor b);
/** Scales r, g and b by x, leaving alpha alone. */
NVGcolor mult(NVGcolor a, float x);
/** Screen blend of a and b, weighted by their alphas. */
NVGcolor screen(NVGcolor a, NVGcolor b);
/** Multiplies the alpha by a. */
NVGcolor alpha(NVGcolor a, float alpha);
/** Parses "#RRGGBB" or "#RRGGBBAA" pair by pair: the pairs read before the first unreadable one are kept, the
others are 0 (alpha 255). */
NVGcolor fromHexString(std::string s);
/** "#rrggbb", or "#rrggbbaa" when the alpha does not round to 255; components clamped to 0..1. */
std::string toHexString(NVGcolor c);

} // namespace color
} // namespace rack
