// Path data: every command, absolute and relative, implicit repeats, number
// forms, arcs, and where reading stops.
#include "SvgTestSupport.hpp"
#include <cmath>

using namespace svgtest;

namespace {

// The data is placed between single quotes without escaping, so it must not contain a single quote
// or markup characters.
Image parsePath(const std::string& d) {
	return parseBody("<path d='" + d + "'/>");
}

struct AnchorCase {
	const char* name;
	const char* d;
	// The anchors of each path in list order (last subpath first), '|' between paths.
	const char* anchors;
	const char* closed; // one letter per path: c closed, o open
};

// Returns the anchors of the shape's paths and adds one letter for each path to closed. It appends
// without clearing, so the caller must pass an empty string.
std::string anchorsOfShape(const NSVGshape* shape, std::string* closed) {
	std::string s;
	for (const NSVGpath* p : pathsOf(shape)) {
		s += (s.empty() ? "" : "|") + describe(anchorsOf(p));
		*closed += p->closed ? 'c' : 'o';
	}
	return s;
}

// Compares anchors alone, which are the segment ends; the controls between them have their own
// test below. An arc adds anchors where it is split: the half circle from (0, 0) to (20, 0) has a
// middle anchor at (10, -10). With radius 1 the ends are too far apart, so the radius grows to 10
// and gives the same points. In "0 0020 0" the two flags are single digits, which leaves 20 and 0
// as the end point.
TEST(SvgPathDataTest, AnchorsOfEveryCommand) {
	const AnchorCase cases[] = {
		{"absolute lineto", "M10 20 L30 40", "10.0,20.0 30.0,40.0", "o"},
		{"relative commands", "m10 20 l5 5 h10 v-5 z", "10.0,20.0 15.0,25.0 25.0,25.0 25.0,20.0 10.0,20.0", "c"},
		{"absolute H and V", "M0 0H10V5", "0.0,0.0 10.0,0.0 10.0,5.0", "o"},
		{"implicit lineto after M", "M0 0 10 0 10 10", "0.0,0.0 10.0,0.0 10.0,10.0", "o"},
		{"implicit relative lineto after m", "m1 1 2 0 0 2", "1.0,1.0 3.0,1.0 3.0,3.0", "o"},
		{"implicit repeated cubic", "M0 0 C1 1 2 1 3 0 4 -1 5 -1 6 0", "0.0,0.0 3.0,0.0 6.0,0.0", "o"},
		{"numbers run together", "M1.5.5L-1-2", "1.5,0.5 -1.0,-2.0", "o"},
		{"exponents", "M1e1 2E1L1e-3 0", "10.0,20.0 0.0,0.0", "o"},
		{"commas and no spaces", "M0,0L10,0,10,10", "0.0,0.0 10.0,0.0 10.0,10.0", "o"},
		{"relative cubic", "M10 10 c0 10 10 10 10 0", "10.0,10.0 20.0,10.0", "o"},
		{"smooth cubic", "M0 0 C0 10 10 10 10 0 S20 -10 20 0", "0.0,0.0 10.0,0.0 20.0,0.0", "o"},
		{"relative smooth cubic", "M0 0 C0 10 10 10 10 0 s10 -10 10 0", "0.0,0.0 10.0,0.0 20.0,0.0", "o"},
		{"quadratic and smooth quadratic", "M0 0 Q10 10 20 0 T40 0 t20 0", "0.0,0.0 20.0,0.0 40.0,0.0 60.0,0.0", "o"},
		{"relative quadratic", "M5 5 q5 5 10 0", "5.0,5.0 15.0,5.0", "o"},
		{"arc sweeping up", "M0 0 A10 10 0 0 1 20 0", "0.0,0.0 10.0,-10.0 20.0,0.0", "o"},
		{"relative arc sweeping down", "m0 0 a10 10 0 0 0 20 0", "0.0,0.0 10.0,10.0 20.0,0.0", "o"},
		{"arc flags run together", "M0 0a10 10 0 0020 0", "0.0,0.0 10.0,10.0 20.0,0.0", "o"},
		{"arc radius too small grows", "M0 0 A1 1 0 0 1 20 0", "0.0,0.0 10.0,-10.0 20.0,0.0", "o"},
		{"large arc", "M0 0 A10 10 0 1 1 10 10", "0.0,0.0 10.0,-10.0 20.0,0.0 10.0,10.0", "o"},
		{"rotated elliptical arc", "M0 0 A20 10 90 0 1 0 40", "0.0,0.0 10.0,20.0 0.0,40.0", "o"},
		{"arc without radius is a line", "M0 0 A0 5 0 0 1 20 0", "0.0,0.0 20.0,0.0", "o"},
		{"arc to its start draws nothing", "M0 0 L10 0 A5 5 0 0 1 10 0", "0.0,0.0 10.0,0.0", "o"},
		{"subpaths", "M0 0 L10 0 M20 20 L30 30", "20.0,20.0 30.0,30.0|0.0,0.0 10.0,0.0", "oo"},
		{"drawing after Z starts at the subpath start", "M0 0 L10 0 L10 10 Z l5 5",
		 "0.0,0.0 5.0,5.0|0.0,0.0 10.0,0.0 10.0,10.0 0.0,0.0", "oc"},
		{"relative moveto after Z is from the subpath start", "M10 10 L20 10 L20 20 z m5 0 l1 0",
		 "15.0,10.0 16.0,10.0|10.0,10.0 20.0,10.0 20.0,20.0 10.0,10.0", "oc"},
		{"reading stops at an error", "M0 0 L10 0 L5 X 7 7", "0.0,0.0 10.0,0.0", "o"},
		{"reading stops at an incomplete pair", "M0 0 L10 0 L5", "0.0,0.0 10.0,0.0", "o"},
		{"numbers after Z are an error", "M0 0 L10 0 L10 10 Z 5 5", "0.0,0.0 10.0,0.0 10.0,10.0 0.0,0.0", "c"},
		{"data must start with a moveto", "L10 10 L20 20", "", ""},
	};
	for (const AnchorCase& c : cases) {
		SCOPED_TRACE(c.name);
		Image image = parsePath(c.d);
		ASSERT_TRUE(image);
		std::string closed;
		EXPECT_EQ(anchorsOfShape(image->shapes, &closed), c.anchors);
		EXPECT_EQ(closed, c.closed);
	}
}

// The segment counts from zero, and controls holds its two control points in the image's units.
struct ControlCase {
	const char* name;
	const char* d;
	int segment; // which segment's two controls to check
	const char* controls;
};

// A quadratic is raised by moving two thirds of the way from each end to its control: for (0, 0),
// (15, 30), (30, 0) this gives (10, 20) and (20, 20). The smooth form first reflects the control
// about (30, 0) to (45, -30), which leads to (40, -20) and (50, -20). After a line there is
// nothing to reflect, so the current point serves as the control.
TEST(SvgPathDataTest, ControlPoints) {
	const ControlCase cases[] = {
		{"line controls at thirds", "M0 0 L30 60", 0, "10.0,20.0 20.0,40.0"},
		{"cubic controls as given", "M0 0 C1 2 3 4 5 6", 0, "1.0,2.0 3.0,4.0"},
		{"relative cubic controls", "M10 10 c1 2 3 4 5 6", 0, "11.0,12.0 13.0,14.0"},
		{"smooth cubic reflects the last control", "M0 0 C0 10 10 10 10 0 S20 -10 20 0", 1, "10.0,-10.0 20.0,-10.0"},
		{"smooth cubic after a line starts at the point", "M0 0 L10 0 S20 10 30 0", 1, "10.0,0.0 20.0,10.0"},
		{"quadratic raised to a cubic", "M0 0 Q15 30 30 0", 0, "10.0,20.0 20.0,20.0"},
		{"smooth quadratic reflects the control", "M0 0 Q15 30 30 0 T60 0", 1, "40.0,-20.0 50.0,-20.0"},
		{"smooth quadratic after a line has its control on the point", "M0 0 L30 0 T60 0", 1, "30.0,0.0 40.0,0.0"},
		{"quarter arc", "M10 0 A10 10 0 0 1 0 10", 0, "10.0,5.5 5.5,10.0"},
	};
	for (const ControlCase& c : cases) {
		SCOPED_TRACE(c.name);
		Image image = parsePath(c.d);
		ASSERT_TRUE(image && image->shapes);
		const NSVGpath* path = image->shapes->paths;
		// Segment n begins at index 3n and ends at 3n + 3, so the path needs at least 3n + 4
		// points before its two controls can be read.
		ASSERT_GE(path->npts, 3 * c.segment + 4);
		EXPECT_EQ(describe({pointAt(path, 3 * c.segment + 1), pointAt(path, 3 * c.segment + 2)}), c.controls);
	}
}

// The point count shows the number of pieces, as a path of n cubics has 1 + 3n points: 4 for one
// quarter, 7 for two and 10 for three. An arc shorter than a quarter still takes one whole cubic.
TEST(SvgPathDataTest, ArcsBecomeCubicsOfAtMostAQuarterTurn) {
	const struct {
		const char* d;
		int points;
	} cases[] = {
		{"M10 0 A10 10 0 0 1 0 10", 4},      // a quarter
		{"M0 0 A10 10 0 0 1 20 0", 7},       // a half
		{"M0 0 A10 10 0 1 1 10 10", 10},     // three quarters
		{"M0 0 A10 10 0 0 1 5 1", 4},        // a short arc
	};
	for (const auto& c : cases) {
		Image image = parsePath(c.d);
		ASSERT_TRUE(image && image->shapes) << c.d;
		EXPECT_EQ(image->shapes->paths->npts, c.points) << c.d;
	}
}

TEST(SvgPathDataTest, ArcPointsLieOnTheCircle) {
	Image image = parsePath("M0 0 A10 10 0 1 1 10 10");
	ASSERT_TRUE(image && image->shapes);
	const NSVGpath* path = image->shapes->paths;
	// Steps by three to visit the anchors, since control points lie off the curve. This arc has
	// its centre at (10, 0), which is why 10 is subtracted from x and nothing from y.
	for (int i = 0; i < path->npts; i += 3) {
		Point p = pointAt(path, i);
		EXPECT_NEAR(std::hypot(p.x - 10.f, p.y), 10.f, 1e-4) << i;
	}
}

// An exponent of 400 is beyond even a double, so the value is held at 1e30 with its sign kept, and
// 1e-400 becomes zero. The coordinates therefore stay finite.
TEST(SvgPathDataTest, NumbersBeyondRangeAreClamped) {
	Image image = parsePath("M1e400 0.5e400 L1e-400 -1e400");
	ASSERT_TRUE(image && image->shapes);
	const NSVGpath* path = image->shapes->paths;
	EXPECT_FLOAT_EQ(pointAt(path, 0).x, 1e30f);
	EXPECT_FLOAT_EQ(pointAt(path, 0).y, 1e30f);
	EXPECT_FLOAT_EQ(pointAt(path, 3).x, 0.f);
	EXPECT_FLOAT_EQ(pointAt(path, 3).y, -1e30f);
}

TEST(SvgPathDataTest, LongAndHostileDataDoesNotBreakTheReader) {
	std::string d = "M0 0";
	for (int i = 0; i < 100000; i++)
		d += " l1 1";
	Image image = parsePath(d);
	ASSERT_TRUE(image && image->shapes);
	// One start point and three points for each of the 100000 lines must all be there, so long
	// data is neither cut off nor merged.
	EXPECT_EQ(image->shapes->paths->npts, 1 + 3 * 100000);

	const char* hostile[] = {
		"M1e999 1e999 L-1e999 0",
		"M0 0 L1e38 1e38 L-1e38 -1e38 Z",
		"M0 0 A1e-40 1e-40 0 0 1 1e-40 0",
		"M0 0 A1e38 1e38 1e38 1 1 1e-38 1e38",
		"M0 0 A5 5 nan 0 1 10 0",
		"M0 0 C",
		"M.",
		"M-.e5 0",
		"M0 0 A10 10 0 2 1 20 0",
	};
	// Each text must come back as an image, and nothing is asked of its geometry, because bad data
	// may end a path early or leave it out. Returning at all is part of the check.
	for (const char* h : hostile) {
		Image parsed = parsePath(h);
		EXPECT_TRUE(parsed) << h;
	}
}

} // namespace
