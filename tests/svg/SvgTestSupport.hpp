// Shared helpers of the SVG parser tests: parsing text and fixtures into
// images that free themselves, and reading shapes and points back.
#pragma once
#include <gtest/gtest.h>
#include <nanosvg.h>
#include <memory>
#include <string>
#include <vector>

namespace svgtest {

struct ImageDeleter {
	void operator()(NSVGimage* image) const { nsvgDelete(image); }
};
using Image = std::unique_ptr<NSVGimage, ImageDeleter>;

/** Parses a copy of text, since the parser may write into its input. */
Image parseText(const std::string& text, const char* units = "px", float dpi = 96.f);
/** Parses body inside a 100 x 100 px svg element. */
Image parseBody(const std::string& body);
/** Parses tests/fixtures/svg/<name>. */
Image parseFixture(const std::string& name, const char* units = "px", float dpi = 96.f);

std::vector<const NSVGshape*> shapesOf(const NSVGimage* image);
std::vector<const NSVGpath*> pathsOf(const NSVGshape* shape);
/** The ids of the image's shapes in document order, separated by spaces. */
std::string idsOf(const NSVGimage* image);
/** The shape with this id; fails the test and gives nullptr when there is none. */
const NSVGshape* shapeById(const NSVGimage* image, const std::string& id);

struct Point {
	float x, y;
};
Point pointAt(const NSVGpath* path, int index);
/** The start point and the end point of every segment. */
std::vector<Point> anchorsOf(const NSVGpath* path);
/** "x,y x,y ..." with one decimal, for comparing point lists in one assertion. */
std::string describe(const std::vector<Point>& points);

} // namespace svgtest
