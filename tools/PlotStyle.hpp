// The colours of `ostrelrack run --plot`'s pictures, shared with the test that
// reads the pictures back.
#pragma once

namespace tools {
namespace plotstyle {

struct Rgb {
	unsigned char r, g, b;
};

/** The picture's background, a strip's face, and its grid lines (the 0 V line brighter). */
const Rgb BACKGROUND = {22, 23, 26};
const Rgb STRIP = {33, 35, 40};
const Rgb GRID = {56, 59, 66};
const Rgb ZERO_LINE = {82, 86, 96};
/** Texts: a strip's name, the grey of the rest. */
const Rgb NAME = {228, 228, 232};
const Rgb LABEL = {146, 151, 162};

/** The trace of an input and of a parameter of one channel; an output of one channel is drawn in CHANNELS[0]. */
const Rgb INPUT = {127, 212, 193};
const Rgb PARAMETER = {190, 165, 240};

/** The colours of a polyphonic cable's channels, channel 1 first. */
const Rgb CHANNELS[16] = {
	{240, 180, 70},  {95, 195, 245},  {240, 105, 130}, {140, 220, 105}, {185, 140, 245}, {250, 135, 60},
	{80, 220, 200},  {235, 230, 110}, {115, 140, 250}, {230, 115, 220}, {175, 210, 160}, {250, 200, 165},
	{150, 120, 200}, {105, 185, 135}, {215, 80, 80},   {190, 190, 190},
};

} // namespace plotstyle
} // namespace tools
