// The drawable elements as stored: every segment a cubic, closed outlines
// ending with a segment back to their first point.
#include "SvgTestSupport.hpp"

using namespace svgtest;

namespace {

// One row of the table below; closed is compared only when points is not 0.
struct PrimitiveCase {
	const char* name;
	const char* element;
	int points; // 0: the element gives no shape
	bool closed;
};

TEST(SvgPrimitivesTest, PointCountsAndClosedFlags) {
	// A stored path has one start point and three more points per segment, the closing one
	// included. The plain rect has 4 segments, so 1 + 3 * 4 = 13; the rounded one has 4 edges, 4
	// corners and a zero-length close, so 1 + 3 * 9 = 28. The polyline with an odd coordinate
	// loses its unpaired 10 and keeps one segment, 4 points.
	const PrimitiveCase cases[] = {
		{"rect", "<rect x='10' y='20' width='30' height='40'/>", 13, true},
		{"rounded rect", "<rect width='40' height='20' rx='5'/>", 28, true},
		{"rect with ry only", "<rect width='40' height='20' ry='5'/>", 28, true},
		{"rect with a zero radius", "<rect width='40' height='20' rx='0'/>", 13, true},
		{"circle", "<circle cx='50' cy='50' r='10'/>", 16, true},
		{"ellipse", "<ellipse cx='50' cy='50' rx='20' ry='10'/>", 16, true},
		{"line", "<line x1='0' y1='0' x2='30' y2='30'/>", 4, false},
		{"zero-length line", "<line x1='5' y1='5' x2='5' y2='5'/>", 4, false},
		{"polyline", "<polyline points='0,0 10,0 10,10'/>", 7, false},
		{"polyline with an odd coordinate", "<polyline points='0,0 10,0 10'/>", 4, false},
		{"polygon", "<polygon points='0 0 10 0 10 10'/>", 10, true},
		{"closed path", "<path d='M0 0 L10 0 L10 10 Z'/>", 10, true},
		{"open path", "<path d='M0 0 L10 0 L10 10'/>", 7, false},
		{"rect without width", "<rect height='10'/>", 0, false},
		{"rect with negative height", "<rect width='10' height='-1'/>", 0, false},
		{"circle without radius", "<circle cx='5' cy='5'/>", 0, false},
		{"ellipse without ry", "<ellipse rx='5'/>", 0, false},
		{"polyline of one point", "<polyline points='3 3'/>", 0, false},
		{"path of one point", "<path d='M 5 5'/>", 0, false},
		{"closed path of one point", "<path d='M 5 5 Z'/>", 0, false},
		{"path without data", "<path/>", 0, false},
	};
	for (const PrimitiveCase& c : cases) {
		SCOPED_TRACE(c.name);
		Image image = parseBody(c.element);
		ASSERT_TRUE(image);
		std::vector<const NSVGshape*> shapes = shapesOf(image.get());
		// An element without a shape must still leave a valid image, which is why the image is
		// asserted before this.
		if (c.points == 0) {
			EXPECT_TRUE(shapes.empty());
			continue;
		}
		ASSERT_EQ(shapes.size(), 1u);
		std::vector<const NSVGpath*> paths = pathsOf(shapes[0]);
		ASSERT_EQ(paths.size(), 1u);
		EXPECT_EQ(paths[0]->npts, c.points);
		EXPECT_EQ(paths[0]->closed != 0, c.closed);
		// anchorsOf steps by three and relies on this to end on the last point.
		EXPECT_EQ((paths[0]->npts - 1) % 3, 0);
	}
}

// One of each element, from tests/fixtures/svg/primitives.svg.
class SvgPrimitivesFileTest : public ::testing::Test {
protected:
	// A fatal failure here makes GoogleTest skip the test body, so the tests use image unchecked.
	void SetUp() override {
		image = parseFixture("primitives.svg");
		ASSERT_TRUE(image);
	}
	Image image;
};

TEST_F(SvgPrimitivesFileTest, ShapesKeepDocumentOrder) {
	EXPECT_EQ(idsOf(image.get()), "rect rounded circle ellipse line polyline polygon path");
}

TEST_F(SvgPrimitivesFileTest, RectCornersAndLineControlsAtThirds) {
	const NSVGshape* rect = shapeById(image.get(), "rect");
	// shapeById only records a failure when the id is missing, so the test has to stop here before
	// it uses the pointer.
	ASSERT_TRUE(rect);
	const NSVGpath* path = rect->paths;
	EXPECT_EQ(describe(anchorsOf(path)), "10.0,20.0 40.0,20.0 40.0,60.0 10.0,60.0 10.0,20.0");
	// The top edge runs from x = 10 to 40, so its controls stand at 10 + 30 / 3 = 20 and 10 + 60 /
	// 3 = 30.
	EXPECT_EQ(describe({pointAt(path, 1), pointAt(path, 2)}), "20.0,20.0 30.0,20.0");
	EXPECT_FLOAT_EQ(path->bounds[0], 10.f);
	EXPECT_FLOAT_EQ(path->bounds[1], 20.f);
	EXPECT_FLOAT_EQ(path->bounds[2], 40.f);
	EXPECT_FLOAT_EQ(path->bounds[3], 60.f);
}

TEST_F(SvgPrimitivesFileTest, CircleIsFourQuarterCubicsAndAZeroLengthClose) {
	const NSVGshape* circle = shapeById(image.get(), "circle");
	ASSERT_TRUE(circle);
	const NSVGpath* path = circle->paths;
	ASSERT_EQ(path->npts, 16);
	// Five segments give six anchors: the rightmost point, then bottom, left, top (y grows
	// downwards) and the start again, which the close repeats.
	EXPECT_EQ(describe(anchorsOf(path)), "60.0,50.0 50.0,60.0 40.0,50.0 50.0,40.0 60.0,50.0 60.0,50.0");
	Point handle = pointAt(path, 1);
	EXPECT_FLOAT_EQ(handle.x, 60.f);
	// The control lies straight below the start point, at y = 55.523; the tolerance allows for a
	// factor given to four decimals.
	EXPECT_NEAR(handle.y, 50.f + 0.5523f * 10.f, 1e-3);
	// The closing segment has its controls on the start point too.
	EXPECT_EQ(describe({pointAt(path, 13), pointAt(path, 14)}), "60.0,50.0 60.0,50.0");
	EXPECT_FLOAT_EQ(circle->bounds[0], 40.f);
	EXPECT_FLOAT_EQ(circle->bounds[3], 60.f);
}

TEST_F(SvgPrimitivesFileTest, RoundedRectStartsAfterTheCornerRadius) {
	const NSVGshape* rounded = shapeById(image.get(), "rounded");
	ASSERT_TRUE(rounded);
	EXPECT_EQ(describe(anchorsOf(rounded->paths)),
	          "5.0,0.0 35.0,0.0 40.0,5.0 40.0,15.0 35.0,20.0 5.0,20.0 0.0,15.0 0.0,5.0 5.0,0.0 5.0,0.0");
}

TEST(SvgPrimitivesTest, RadiiAreClampedToHalfTheSize) {
	// Both radii at their limit leave the straight edges no length: the top one runs from x = 20
	// to 40 - 20 = 20. These segments are still stored, so there are ten anchors as for any
	// rounded rect.
	Image image = parseBody("<rect width='40' height='20' rx='30' ry='30'/>");
	ASSERT_TRUE(image && image->shapes);
	// rx stops at 20 and ry at 10: the outline is a stadium.
	EXPECT_EQ(describe(anchorsOf(image->shapes->paths)),
	          "20.0,0.0 20.0,0.0 40.0,10.0 40.0,10.0 20.0,20.0 20.0,20.0 0.0,10.0 0.0,10.0 20.0,0.0 20.0,0.0");
}

TEST(SvgPrimitivesTest, PathsOfOneShapeComeLastSubpathFirst) {
	Image image = parseBody("<path d='M0 0 L10 0 M20 20 L30 30 M40 40 L50 50'/>");
	ASSERT_TRUE(image && image->shapes);
	std::vector<const NSVGpath*> paths = pathsOf(image->shapes);
	ASSERT_EQ(paths.size(), 3u);
	EXPECT_EQ(describe(anchorsOf(paths[0])), "40.0,40.0 50.0,50.0");
	EXPECT_EQ(describe(anchorsOf(paths[1])), "20.0,20.0 30.0,30.0");
	EXPECT_EQ(describe(anchorsOf(paths[2])), "0.0,0.0 10.0,0.0");
	// The shape's bounds span all its subpaths: the 0 comes from the last path in the list, the 50
	// from the first.
	EXPECT_FLOAT_EQ(image->shapes->bounds[0], 0.f);
	EXPECT_FLOAT_EQ(image->shapes->bounds[3], 50.f);
}

TEST(SvgPrimitivesTest, BoundsAreTightAroundCurves) {
	// The controls reach y = 100; the curve itself only 75.
	Image image = parseBody("<path d='M0 0 C 0 100 100 100 100 0'/>");
	ASSERT_TRUE(image && image->shapes);
	const float* b = image->shapes->paths->bounds;
	EXPECT_FLOAT_EQ(b[0], 0.f);
	EXPECT_FLOAT_EQ(b[1], 0.f);
	EXPECT_FLOAT_EQ(b[2], 100.f);
	// The curve peaks at t = 0.5, where each control weighs 3/8: y = 37.5 + 37.5 = 75.
	EXPECT_NEAR(b[3], 75.f, 1e-4);
	EXPECT_NEAR(image->shapes->bounds[3], 75.f, 1e-4);
}

TEST(SvgPrimitivesTest, DuplicatePathCopiesOnePath) {
	Image image = parseBody("<path d='M0 0 L10 0 M20 20 L30 30'/>");
	ASSERT_TRUE(image && image->shapes);
	NSVGpath* original = image->shapes->paths;
	// Without a second path in the list, the null next expected below would prove nothing about
	// the copy.
	ASSERT_TRUE(original->next);
	NSVGpath* copy = nsvgDuplicatePath(original);
	ASSERT_TRUE(copy);
	EXPECT_EQ(copy->next, nullptr);
	EXPECT_NE(copy->pts, original->pts);
	EXPECT_EQ(copy->npts, original->npts);
	EXPECT_EQ(copy->closed, original->closed);
	EXPECT_EQ(describe(anchorsOf(copy)), describe(anchorsOf(original)));
	EXPECT_FLOAT_EQ(copy->bounds[2], original->bounds[2]);
	// The copy belongs to the caller, since deleting the image does not reach it. Its points are a
	// separate allocation and go first, while copy can still be read.
	free(copy->pts);
	free(copy);
	EXPECT_EQ(nsvgDuplicatePath(nullptr), nullptr);
}

} // namespace
