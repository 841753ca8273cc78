/*
 * Wraps nanosvg for the tests: text or a fixture goes in, and an Image owning the parsed tree
 * comes out. The readers walk its linked lists and return plain pointers into that tree, so the
 * Image must outlive them. A path's points can then be turned into text that one assertion
 * compares.
 */
#include "SvgTestSupport.hpp"
#include "TestHost.hpp"
#include <cmath>
#include <cstdio>

namespace svgtest {

Image parseText(const std::string& text, const char* units, float dpi) {
	std::vector<char> buffer(text.begin(), text.end());
	// nsvgParse reads up to a terminating zero, which the copied characters lack.
	buffer.push_back('\0');
	return Image(nsvgParse(buffer.data(), units, dpi));
}

Image parseBody(const std::string& body) {
	return parseText("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">" + body + "</svg>");
}

Image parseFixture(const std::string& name, const char* units, float dpi) {
	return Image(nsvgParseFromFile(ostreltest::fixture("svg/" + name).c_str(), units, dpi));
}

std::vector<const NSVGshape*> shapesOf(const NSVGimage* image) {
	std::vector<const NSVGshape*> shapes;
	for (const NSVGshape* s = image ? image->shapes : nullptr; s; s = s->next)
		shapes.push_back(s);
	return shapes;
}

std::vector<const NSVGpath*> pathsOf(const NSVGshape* shape) {
	std::vector<const NSVGpath*> paths;
	for (const NSVGpath* p = shape ? shape->paths : nullptr; p; p = p->next)
		paths.push_back(p);
	return paths;
}

std::string idsOf(const NSVGimage* image) {
	std::string ids;
	for (const NSVGshape* s : shapesOf(image))
		ids += std::string(ids.empty() ? "" : " ") + s->id;
	return ids;
}

const NSVGshape* shapeById(const NSVGimage* image, const std::string& id) {
	for (const NSVGshape* s : shapesOf(image)) {
		if (id == s->id)
			return s;
	}
	ADD_FAILURE() << "no shape with id " << id;
	return nullptr;
}

Point pointAt(const NSVGpath* path, int index) {
	// x and y alternate in pts, so point 1 is at pts[2] and pts[3].
	return {path->pts[2 * index], path->pts[2 * index + 1]};
}

std::vector<Point> anchorsOf(const NSVGpath* path) {
	std::vector<Point> points;
	// Steps over the two controls of each cubic: 7 points give indices 0, 3 and 6.
	for (int i = 0; i < path->npts; i += 3)
		points.push_back(pointAt(path, i));
	return points;
}

// Rounding comes before printing: -0.04 becomes -0.0, which the added 0 can still correct.
std::string describe(const std::vector<Point>& points) {
	std::string s;
	for (const Point& p : points) {
		char text[64];
		// Adding 0 turns -0.0 into 0.0 so that both print alike.
		std::snprintf(text, sizeof(text), "%s%.1f,%.1f", s.empty() ? "" : " ", std::round(p.x * 10.f) / 10.f + 0.f,
		              std::round(p.y * 10.f) / 10.f + 0.f);
		s += text;
	}
	return s;
}

} // namespace svgtest
