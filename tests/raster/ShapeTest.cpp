// Fills, strokes, arcs, transforms, scissors and bad geometry, read back as pixels.
#include "RasterFixture.hpp"

#include <cmath>
#include <limits>
#include <vector>

using namespace rastertest;

namespace {

// Checks shapes by the pixels they leave behind. Most cases are rows in tables: each holds a
// drawing function, and CoverageTest runs it on a fresh transparent 100 × 100 image, then reads
// back listed pixels that must be covered or empty. Small helpers such as fillWith, strokeLine and
// corner supply the path and style, so a row states only what varies. A second table, run by
// BadInputTest, draws broken geometry inside a save, scissor and restore, then checks that an
// ordinary fill still lands correctly. The remaining tests stand alone because they count pixels,
// compare exact alpha or read stderr.
const NVGcolor RED = nvgRGBA(255, 0, 0, 255);

/** A drawing, the pixels it must cover and the pixels it must leave untouched. */
struct CoverageCase {
	// Printed by operator<< below, so it is what a failure message shows for the case.
	const char* name;
	// Takes the context as an argument because the case tables are built before a fixture has made
	// one. Being a std::function, it holds plain lambdas as well as those with captured settings,
	// such as the ones corner returns.
	std::function<void(NVGcontext*)> draw;
	// Must have alpha above 127. The list may be empty, as for bevel, which checks only what its
	// join leaves out.
	std::vector<Px> inked;
	// Must have alpha exactly 0, so the two lists are not opposites: a pixel with alpha 60 fails
	// in either. Keep pixels that an edge crosses out of both.
	std::vector<Px> untouched;
};

// GoogleTest finds this by argument lookup when it prints a parameter; without it the struct would
// be shown as raw bytes.
std::ostream& operator<<(std::ostream& os, const CoverageCase& c) {
	return os << c.name;
}

// Each case runs in a new fixture object, so SetUp gives it its own image and context and no
// transform, scissor or style leaks from one row to the next. The scale is 1, so one drawing unit
// is one pixel until a case changes the transform.
class CoverageTest : public RasterTest, public ::testing::WithParamInterface<CoverageCase> {};

TEST_P(CoverageTest, coversWhatItShouldAndNothingElse) {
	GetParam().draw(vg);
	// EXPECT rather than ASSERT in both loops: a failing case goes on and lists every wrong pixel,
	// which shows the shape of the error.
	for (Px p : GetParam().inked)
		EXPECT_TRUE(inked(p)) << "pixel " << p << " is " << ::testing::PrintToString(at(p));
	for (Px p : GetParam().untouched)
		EXPECT_TRUE(clear(p)) << "pixel " << p << " is " << ::testing::PrintToString(at(p));
}

// Runs path between nvgBeginPath and nvgFill, so the callback should only add subpaths. A
// transform or scissor set by the caller beforehand still applies, since starting a path resets
// neither. The fill paint does not survive: it is replaced by RED, so a case that needs a gradient
// must spell out its own fill.
void fillWith(NVGcontext* vg, const std::function<void()>& path) {
	nvgBeginPath(vg);
	path();
	nvgFillColor(vg, RED);
	nvgFill(vg);
}

// Pixels are chosen at least half a pixel from every edge, so anti-aliasing never decides them.

INSTANTIATE_TEST_SUITE_P(FillRule, CoverageTest,
                         ::testing::Values(
                             CoverageCase{"circleCentreAndOutside",
                                          [](NVGcontext* vg) { fillWith(vg, [&] { nvgCircle(vg, 50, 50, 20); }); },
                                          {{50, 50}, {50, 32}, {63, 63}},
                                          {{50, 72}, {65, 65}, {28, 50}}},
                             // Both circles are built turning the same way: only the hole flag cuts the inner one out.
                             CoverageCase{"holeMarkedWithPathWinding",
                                          [](NVGcontext* vg) {
	                                          // Capturing by reference is fine here: fillWith
	                                          // calls the lambda before it returns, while vg is
	                                          // still in scope.
	                                          fillWith(vg, [&] {
		                                          nvgCircle(vg, 50, 50, 30);
		                                          nvgCircle(vg, 50, 50, 10);
		                                          // Applies to the latest subpath, so it must directly
		                                          // follow the inner circle. Pixel (55, 45) has its
		                                          // centre 7.1 from the middle, inside the hole's
		                                          // radius of 10, while (50, 25) is 24.5 away, in the
		                                          // ring.
		                                          nvgPathWinding(vg, NVG_HOLE);
	                                          });
                                          },
                                          {{50, 25}, {75, 50}},
                                          {{50, 50}, {55, 45}}},
                             // Nonzero, not even-odd: where two solids overlap stays filled.
                             CoverageCase{"overlappingSolids",
                                          [](NVGcontext* vg) {
	                                          fillWith(vg, [&] {
		                                          // The squares share the area from 40 to 60 on both
		                                          // axes. Pixel (50, 50) is wound twice there, which
		                                          // an even-odd rule would leave empty.
		                                          nvgRect(vg, 20, 20, 40, 40);
		                                          nvgRect(vg, 40, 40, 40, 40);
	                                          });
                                          },
                                          {{50, 50}, {25, 25}, {75, 75}},
                                          {{75, 25}, {25, 75}}},
                             // A solid drawn the other way round is turned before filling, so it still adds to the first.
                             CoverageCase{"solidDrawnBackwards",
                                          [](NVGcontext* vg) {
	                                          fillWith(vg, [&] {
		                                          nvgRect(vg, 20, 20, 40, 40);
		                                          // These points run right, down, then left, whereas
		                                          // nvgRect goes down its left side first. Left
		                                          // unturned, the two windings would cancel to 0 in
		                                          // the overlap and (50, 50) would come out empty.
		                                          nvgMoveTo(vg, 40, 40);
		                                          nvgLineTo(vg, 80, 40);
		                                          nvgLineTo(vg, 80, 80);
		                                          nvgLineTo(vg, 40, 80);
		                                          nvgClosePath(vg);
	                                          });
                                          },
                                          {{50, 50}, {75, 75}},
                                          {{75, 25}}},
                             // Every subpath of a fill is closed, even without nvgClosePath.
                             CoverageCase{"openSubpathFilledClosed",
                                          [](NVGcontext* vg) {
	                                          fillWith(vg, [&] {
		                                          // The missing edge is the diagonal from (80, 80)
		                                          // back to (20, 20). Pixel (70, 30) lies above it
		                                          // inside the triangle, (30, 70) below it outside.
		                                          nvgMoveTo(vg, 20, 20);
		                                          nvgLineTo(vg, 80, 20);
		                                          nvgLineTo(vg, 80, 80);
	                                          });
                                          },
                                          {{70, 30}},
                                          {{30, 70}}}),
                         ostreltest::caseName<CoverageCase>);

// A horizontal line from x = 20 to x = 80, shared by the width, cap and scissor cases; changing
// its end points shifts the pixels all three expect.
void strokeLine(NVGcontext* vg, float width, int cap) {
	nvgBeginPath(vg);
	nvgMoveTo(vg, 20, 50);
	nvgLineTo(vg, 80, 50);
	nvgStrokeColor(vg, RED);
	nvgStrokeWidth(vg, width);
	nvgLineCap(vg, cap);
	nvgStroke(vg);
}

// A line 10 wide along y = 50 covers rows 45 to 54.
INSTANTIATE_TEST_SUITE_P(StrokeWidth, CoverageTest,
                         ::testing::Values(CoverageCase{"widthInPixels", [](NVGcontext* vg) { strokeLine(vg, 10, NVG_BUTT); },
                                                        {{50, 45}, {50, 54}},
                                                        {{50, 43}, {50, 56}}},
                                           CoverageCase{"widthScaledByTransform",
                                                        [](NVGcontext* vg) {
	                                                        // The last transform call acts on points first, so
	                                                        // this scales by 2 about (50, 50): x = 40 becomes 2
	                                                        // · (40 − 50) + 50 = 30 and x = 60 becomes 70, while
	                                                        // y = 50 stays. The width of 5 doubles to 10, hence
	                                                        // the same expected rows as in the unscaled case.
	                                                        nvgTranslate(vg, 50, 50);
	                                                        nvgScale(vg, 2, 2);
	                                                        nvgTranslate(vg, -50, -50);
	                                                        nvgBeginPath(vg);
	                                                        nvgMoveTo(vg, 40, 50);
	                                                        nvgLineTo(vg, 60, 50);
	                                                        nvgStrokeColor(vg, RED);
	                                                        nvgStrokeWidth(vg, 5);
	                                                        nvgStroke(vg);
                                                        },
                                                        {{50, 45}, {50, 54}},
                                                        {{50, 43}, {50, 56}}}),
                         ostreltest::caseName<CoverageCase>);

// The line starts at x = 20: a butt cap ends there, a square one 5 further out, a round one
// within 5 of the end point.
INSTANTIATE_TEST_SUITE_P(LineCap, CoverageTest,
                         ::testing::Values(CoverageCase{"butt", [](NVGcontext* vg) { strokeLine(vg, 10, NVG_BUTT); }, {{21, 50}}, {{18, 50}}},
                                           CoverageCase{"square", [](NVGcontext* vg) { strokeLine(vg, 10, NVG_SQUARE); }, {{15, 45}}, {{13, 50}}},
                                           CoverageCase{"round", [](NVGcontext* vg) { strokeLine(vg, 10, NVG_ROUND); }, {{15, 50}}, {{15, 45}, {13, 50}}}),
                         ostreltest::caseName<CoverageCase>);

// A right angle at (80, 20), 10 wide: its outer corner square reaches (85, 15).
std::function<void(NVGcontext*)> corner(int join, float miterLimit) {
	// Captures by value because the returned function runs long after corner has returned;
	// references to join and miterLimit would dangle.
	return [=](NVGcontext* vg) {
		nvgBeginPath(vg);
		nvgMoveTo(vg, 20, 20);
		nvgLineTo(vg, 80, 20);
		nvgLineTo(vg, 80, 80);
		nvgStrokeColor(vg, RED);
		nvgStrokeWidth(vg, 10);
		nvgLineJoin(vg, join);
		nvgMiterLimit(vg, miterLimit);
		nvgStroke(vg);
	};
}

// The two pixels separate the joins. The centre of (83, 17) is 4.3 from the corner point (80, 20),
// inside a round join's radius of 5; (84, 16) is 5.7 away, outside it but inside the miter's
// square. The bevel runs from (80, 15) to (85, 20), and both pixels lie beyond it.
INSTANTIATE_TEST_SUITE_P(LineJoin, CoverageTest,
                         ::testing::Values(CoverageCase{"miter", corner(NVG_MITER, 10), {{84, 16}, {83, 17}}, {}},
                                           CoverageCase{"round", corner(NVG_ROUND, 10), {{83, 17}}, {{84, 16}}},
                                           CoverageCase{"bevel", corner(NVG_BEVEL, 10), {}, {{84, 16}, {83, 17}}},
                                           // A right angle's miter is √2 widths long: a limit of 1 bevels it.
                                           CoverageCase{"miterBeyondLimit", corner(NVG_MITER, 1), {}, {{84, 16}, {83, 17}}}),
                         ostreltest::caseName<CoverageCase>);

// Draws the top, right and bottom of a square, leaving the left side to nvgClosePath. The flag is
// captured by value, as the function outlives this call.
std::function<void(NVGcontext*)> threeSides(bool close) {
	return [=](NVGcontext* vg) {
		nvgBeginPath(vg);
		nvgMoveTo(vg, 20, 20);
		nvgLineTo(vg, 80, 20);
		nvgLineTo(vg, 80, 80);
		nvgLineTo(vg, 20, 80);
		// Closing adds the side along x = 20, which at width 4 covers x from 18 to 22, and turns
		// the corner at (20, 20) into a join that fills pixel (18, 18). Left open, the top line
		// ends flat at x = 20, so both places stay empty.
		if (close)
			nvgClosePath(vg);
		nvgStrokeColor(vg, RED);
		nvgStrokeWidth(vg, 4);
		nvgStroke(vg);
	};
}

// A closed subpath is stroked back to its start and joined there; an open one is not.
INSTANTIATE_TEST_SUITE_P(ClosedStroke, CoverageTest,
                         ::testing::Values(CoverageCase{"closed", threeSides(true), {{20, 50}, {18, 18}}, {{50, 50}}},
                                           CoverageCase{"open", threeSides(false), {{80, 50}}, {{20, 50}, {18, 18}, {50, 50}}}),
                         ostreltest::caseName<CoverageCase>);

// Angles grow clockwise on screen, so 0 to π/2 clockwise is the bottom right quarter; the
// same angles counter-clockwise go the long way round. A pie needs the arc's implicit line
// from the centre to its start: without it the fill would be the chord's segment, missing the
// pixels near the centre.
std::function<void(NVGcontext*)> pie(int dir) {
	// The inner lambda may capture by reference because fillWith runs it at once, but dir itself
	// is held by value for the later call.
	return [=](NVGcontext* vg) {
		fillWith(vg, [&] {
			nvgMoveTo(vg, 50, 50);
			// From 0 to π/2 the clockwise sweep is a quarter turn. Counter-clockwise the sweep has
			// to be negative, so it becomes π/2 − 2π = −3π/2, three quarters of the circle.
			nvgArc(vg, 50, 50, 30, 0, PI / 2, dir);
			nvgClosePath(vg);
		});
	};
}

// The pixels sit one per quarter, so a wrong direction shows up as swapped results. Those at (53,
// 53) and (46, 46) are about 5 from the centre and check the tip of the pie.
INSTANTIATE_TEST_SUITE_P(Arc, CoverageTest,
                         ::testing::Values(CoverageCase{"clockwiseQuarter", pie(NVG_CW), {{65, 65}, {53, 53}}, {{65, 35}, {35, 35}, {35, 65}}},
                                           CoverageCase{"counterClockwiseThreeQuarters", pie(NVG_CCW), {{65, 35}, {35, 35}, {35, 65}, {46, 46}},
                                                        {{65, 65}}}),
                         ostreltest::caseName<CoverageCase>);

INSTANTIATE_TEST_SUITE_P(Transform, CoverageTest,
                         ::testing::Values(CoverageCase{"translate",
                                                        [](NVGcontext* vg) {
	                                                        nvgTranslate(vg, 40, 0);
	                                                        fillWith(vg, [&] { nvgRect(vg, 0, 0, 20, 20); });
                                                        },
                                                        {{50, 10}},
                                                        {{10, 10}}},
                                           CoverageCase{"scale",
                                                        [](NVGcontext* vg) {
	                                                        // The square from 10 to 20 lands on 20 to 40. Pixel
	                                                        // (15, 15) is where it would be without the scale,
	                                                        // so it must stay empty.
	                                                        nvgScale(vg, 2, 2);
	                                                        fillWith(vg, [&] { nvgRect(vg, 10, 10, 10, 10); });
                                                        },
                                                        {{35, 35}, {22, 22}},
                                                        {{15, 15}, {42, 42}}},
                                           // A square turned 45° about its centre is a diamond reaching 14.1 from it.
                                           CoverageCase{"rotate",
                                                        [](NVGcontext* vg) {
	                                                        // The translation comes first so that the square
	                                                        // turns about its own centre. In the opposite order
	                                                        // the offset itself would be rotated, putting the
	                                                        // centre at about (0, 70.7), off the image. Pixels
	                                                        // (59, 59) and (41, 41) are inside the unturned
	                                                        // square but outside the diamond.
	                                                        nvgTranslate(vg, 50, 50);
	                                                        nvgRotate(vg, PI / 4);
	                                                        fillWith(vg, [&] { nvgRect(vg, -10, -10, 20, 20); });
                                                        },
                                                        {{62, 50}, {50, 37}},
                                                        {{59, 59}, {41, 41}}},
                                           CoverageCase{"restoredAfterSave",
                                                        [](NVGcontext* vg) {
	                                                        // If the translation outlived nvgRestore, the square
	                                                        // would cover 40 to 60 and fill (50, 50) instead of
	                                                        // (10, 10).
	                                                        nvgSave(vg);
	                                                        nvgTranslate(vg, 40, 40);
	                                                        nvgRestore(vg);
	                                                        fillWith(vg, [&] { nvgRect(vg, 0, 0, 20, 20); });
                                                        },
                                                        {{10, 10}},
                                                        {{50, 50}}}),
                         ostreltest::caseName<CoverageCase>);

// Resets the transform so that the rectangle covers the whole image whatever the case did before.
// The scissor is unaffected: it keeps the transform that was current when nvgScissor was called,
// so the fill shows the clip's own shape.
void fillAll(NVGcontext* vg) {
	nvgResetTransform(vg);
	fillWith(vg, [&] { nvgRect(vg, 0, 0, 100, 100); });
}

INSTANTIATE_TEST_SUITE_P(Scissor, CoverageTest,
                         ::testing::Values(CoverageCase{"rectangle",
                                                        [](NVGcontext* vg) {
	                                                        // The last two arguments are a size, so the clip
	                                                        // ends at 50. Pixel (25, 55) is outside in y alone,
	                                                        // which checks that each axis is clipped by itself.
	                                                        nvgScissor(vg, 20, 20, 30, 30);
	                                                        fillAll(vg);
                                                        },
                                                        {{25, 25}, {48, 48}},
                                                        {{10, 10}, {55, 55}, {25, 55}}},
                                           // Turned 45° about (50, 50), a 40-wide scissor is a diamond reaching 28.3 from it.
                                           CoverageCase{"rotated",
                                                        [](NVGcontext* vg) {
	                                                        // The transform must be set before nvgScissor to
	                                                        // turn the clip. Pixels (68, 68) and (31, 31) would
	                                                        // pass an unturned scissor from 30 to 70 but lie
	                                                        // outside the diamond.
	                                                        nvgTranslate(vg, 50, 50);
	                                                        nvgRotate(vg, PI / 4);
	                                                        nvgScissor(vg, -20, -20, 40, 40);
	                                                        fillAll(vg);
                                                        },
                                                        {{50, 50}, {75, 50}, {50, 23}},
                                                        {{68, 68}, {31, 31}}},
                                           CoverageCase{"reset",
                                                        [](NVGcontext* vg) {
	                                                        nvgScissor(vg, 20, 20, 30, 30);
	                                                        nvgResetScissor(vg);
	                                                        fillAll(vg);
                                                        },
                                                        {{5, 5}, {95, 95}},
                                                        {}},
                                           CoverageCase{"restoredAfterSave",
                                                        [](NVGcontext* vg) {
	                                                        nvgSave(vg);
	                                                        nvgScissor(vg, 20, 20, 30, 30);
	                                                        nvgRestore(vg);
	                                                        fillAll(vg);
                                                        },
                                                        {{5, 5}, {95, 95}},
                                                        {}},
                                           // A clipped stroke, so that strokes meet the clip too.
                                           CoverageCase{"clipsStrokes",
                                                        [](NVGcontext* vg) {
	                                                        // The line runs from 20 to 80 and the clip cuts it
	                                                        // at x = 50, so one checked pixel lies on each side
	                                                        // of the cut.
	                                                        nvgScissor(vg, 0, 0, 50, 100);
	                                                        strokeLine(vg, 10, NVG_BUTT);
                                                        },
                                                        {{30, 50}},
                                                        {{70, 50}}}),
                         ostreltest::caseName<CoverageCase>);

using ShapeTest = RasterTest;

TEST_F(ShapeTest, antiAliasingOffLeavesNoPartlyCoveredPixels) {
	// Reads image at the time of each call, so after attach it counts in the new image.
	auto partlyCovered = [&] {
		int count = 0;
		for (int y = 0; y < 100; y++)
			for (int x = 0; x < 100; x++)
				count += image->pixel(x, y).a > 0 && image->pixel(x, y).a < 255;
		return count;
	};
	// The control half: a circle with smoothing on must give more than 20 partly covered pixels,
	// otherwise the zero expected below would prove nothing about the switch.
	fillWith(vg, [&] { nvgCircle(vg, 50, 50, 20.3f); });
	EXPECT_GT(partlyCovered(), 20);

	// Replaces both the image and the context, so the first circle's pixels are gone. Settings on
	// the old context go with it, which is why anti-aliasing is turned off only afterwards.
	attach(100, 100);
	nvgShapeAntiAlias(vg, 0);
	fillWith(vg, [&] { nvgCircle(vg, 50, 50, 20.3f); });
	EXPECT_EQ(partlyCovered(), 0);
	// A drawing that failed altogether would also have no partly covered pixels; this rules that
	// out.
	EXPECT_TRUE(inked({50, 50}));
}

TEST_F(ShapeTest, hairlineIsOnePixelFadedByItsWidthSquared) {
	nvgBeginPath(vg);
	// y = 50.5 is the centre line of pixel row 50, so a stroke one pixel wide covers exactly that
	// row. At y = 50 it would be split over two rows and the expected alpha would be wrong.
	nvgMoveTo(vg, 10, 50.5f);
	nvgLineTo(vg, 90, 50.5f);
	nvgStrokeColor(vg, RED);
	nvgStrokeWidth(vg, 0.5f);
	nvgStroke(vg);
	// 0.5² · 255 = 63.75, rounded to 64; fading by the plain width would give about 128.
	EXPECT_TRUE(near(at({50, 50}), rgba(255, 0, 0, 64), 2));
	EXPECT_TRUE(clear({50, 49}));
	EXPECT_TRUE(clear({50, 51}));
}

/** Something bad to draw; the image must survive it. */
struct BadInputCase {
	const char* name;
	// Has no expected pixels of its own, as the result of bad input is left open. A drawing has to
	// stay clear of the pixels that BadInputTest checks.
	std::function<void(NVGcontext*)> draw;
};

std::ostream& operator<<(std::ostream& os, const BadInputCase& c) {
	return os << c.name;
}

// Kept apart from CoverageTest because all its cases share one set of checks, made after the bad
// drawing.
class BadInputTest : public RasterTest, public ::testing::WithParamInterface<BadInputCase> {};

const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
const float INFINITE = std::numeric_limits<float>::infinity();

// After the bad drawing, at its own place in the frame, an ordinary fill must still come out
// right, and the corner that nothing drew on must still be empty.
TEST_P(BadInputTest, leavesLaterDrawingIntact) {
	::testing::internal::CaptureStderr();
	// Confines the state a case spoils, such as a NaN transform, global alpha or stroke width, so
	// that the later fill starts from ordinary settings.
	nvgSave(vg);
	// Holds stray ink to the top left 60 × 60 pixels, away from those checked below. nvgScissor
	// replaces this clip rather than narrowing it, so a case that sets its own must keep its shape
	// inside that area, as nanScissor does with 10 to 30.
	nvgScissor(vg, 0, 0, 60, 60);
	// Messages printed from here on are captured and dropped: only the pixels decide this test.
	GetParam().draw(vg);
	nvgRestore(vg);
	fillRect(70, 70, 20, 20, nvgRGBA(0, 0, 255, 255));
	::testing::internal::GetCapturedStderr();
	// Zero tolerance: any leftover alpha, blending or clipping from the bad drawing would show in
	// this opaque blue.
	EXPECT_TRUE(near(at({80, 80}), rgba(0, 0, 255, 255), 0));
	EXPECT_TRUE(clear({95, 5}));
	// Lies between the scissor's edge at 60 and the blue square's at 70, so ink here means that
	// one of them spilled.
	EXPECT_TRUE(clear({65, 65}));
}

INSTANTIATE_TEST_SUITE_P(
    Geometry, BadInputTest,
    ::testing::Values(BadInputCase{"nanPoints",
                                   [](NVGcontext* vg) {
	                                   // Puts NaN in the starting point, in a line's end and in
	                                   // curve control points; only the final line is wholly
	                                   // finite, and it has to cope with whatever became of the
	                                   // points before it.
	                                   fillWith(vg, [&] {
		                                   nvgMoveTo(vg, NOT_A_NUMBER, 10);
		                                   nvgLineTo(vg, 50, NOT_A_NUMBER);
		                                   nvgBezierTo(vg, NOT_A_NUMBER, 0, 0, NOT_A_NUMBER, 40, 40);
		                                   nvgLineTo(vg, 10, 40);
	                                   });
                                   }},
                      BadInputCase{"infinitePoints",
                                   [](NVGcontext* vg) {
	                                   // Starts from a finite point, so the infinities, one of
	                                   // each sign, arrive in the middle of a valid subpath.
	                                   fillWith(vg, [&] {
		                                   nvgMoveTo(vg, 10, 10);
		                                   nvgLineTo(vg, INFINITE, 10);
		                                   nvgLineTo(vg, 10, -INFINITE);
	                                   });
                                   }},
                      BadInputCase{"hugePoints",
                                   [](NVGcontext* vg) {
	                                   nvgBeginPath(vg);
	                                   // 1e30 is finite and passes a finiteness check, yet its
	                                   // square overflows a float. The triangle also spans the top
	                                   // right of the image, including (95, 5), so the scissor is
	                                   // what has to keep that pixel empty.
	                                   nvgMoveTo(vg, 10, 10);
	                                   nvgLineTo(vg, 1e30f, 10);
	                                   nvgLineTo(vg, 10, -1e30f);
	                                   nvgStroke(vg);
	                                   nvgFill(vg);
                                   }},
                      BadInputCase{"zeroArea",
                                   [](NVGcontext* vg) {
	                                   // A segment between equal points has no direction to
	                                   // normalise, and the rectangle has neither width nor
	                                   // height. Filling and stroking the same path tries both
	                                   // routes.
	                                   nvgBeginPath(vg);
	                                   nvgMoveTo(vg, 20, 20);
	                                   nvgLineTo(vg, 20, 20);
	                                   nvgRect(vg, 30, 30, 0, 0);
	                                   nvgFill(vg);
	                                   nvgStroke(vg);
                                   }},
                      BadInputCase{"zeroSweepArc",
                                   [](NVGcontext* vg) {
	                                   nvgBeginPath(vg);
	                                   // Start and end angle are equal. The usual handle length
	                                   // for a curve approximating an arc, 4/3 · (1 − cos h) / sin
	                                   // h, becomes 0/0 at zero sweep.
	                                   nvgArc(vg, 30, 30, 10, 1, 1, NVG_CW);
	                                   nvgFill(vg);
	                                   nvgStroke(vg);
                                   }},
                      BadInputCase{"nanTransform",
                                   [](NVGcontext* vg) {
	                                   // The rectangle's own numbers are fine; the transform is
	                                   // what turns its x coordinates into NaN.
	                                   nvgScale(vg, NOT_A_NUMBER, 1);
	                                   fillWith(vg, [&] { nvgRect(vg, 10, 10, 20, 20); });
                                   }},
                      BadInputCase{"singularTransform",
                                   [](NVGcontext* vg) {
	                                   // Collapses every point onto one and leaves a matrix with
	                                   // determinant 0, which has no inverse.
	                                   nvgScale(vg, 0, 0);
	                                   fillWith(vg, [&] { nvgRect(vg, 10, 10, 20, 20); });
	                                   nvgFillPaint(vg, nvgLinearGradient(vg, 0, 0, 10, 0, RED, nvgRGBA(0, 0, 0, 0)));
	                                   fillWith(vg, [&] { nvgRect(vg, 10, 10, 20, 20); });
                                   }},
                      BadInputCase{"nanStrokeStyle",
                                   [](NVGcontext* vg) {
	                                   nvgStrokeWidth(vg, NOT_A_NUMBER);
	                                   nvgMiterLimit(vg, NOT_A_NUMBER);
	                                   nvgBeginPath(vg);
	                                   nvgMoveTo(vg, 10, 10);
	                                   nvgLineTo(vg, 40, 40);
	                                   nvgStroke(vg);
	                                   // nvgStroke keeps the current path, so the same line is
	                                   // stroked again with an infinite width.
	                                   nvgStrokeWidth(vg, INFINITE);
	                                   nvgStroke(vg);
                                   }},
                      BadInputCase{"nanScissor",
                                   [](NVGcontext* vg) {
	                                   // Mixes a NaN position with an infinite height, while the
	                                   // rectangle filled afterwards is ordinary.
	                                   nvgScissor(vg, NOT_A_NUMBER, 0, 10, INFINITE);
	                                   fillWith(vg, [&] { nvgRect(vg, 10, 10, 20, 20); });
                                   }},
                      BadInputCase{"nanColoursAndAlpha",
                                   [](NVGcontext* vg) {
	                                   nvgGlobalAlpha(vg, NOT_A_NUMBER);
	                                   fillWith(vg, [&] { nvgRect(vg, 10, 10, 20, 20); });
	                                   // Set back to 1 so that the gradient below is tried with
	                                   // its own bad values alone, not under a NaN alpha.
	                                   nvgGlobalAlpha(vg, 1);
	                                   // Written out because fillWith would put plain RED in place
	                                   // of the gradient.
	                                   nvgBeginPath(vg);
	                                   nvgRect(vg, 10, 10, 20, 20);
	                                   nvgFillPaint(vg, nvgRadialGradient(vg, 20, 20, NOT_A_NUMBER, 10, nvgRGBAf(NOT_A_NUMBER, 0, 0, 1),
	                                                                      nvgRGBAf(0, INFINITE, 0, -1)));
	                                   nvgFill(vg);
                                   }},
                      BadInputCase{"unknownCapAndJoin",
                                   [](NVGcontext* vg) {
	                                   // Caps and joins are passed as plain ints, so values that
	                                   // match no NVG constant can reach the drawing code.
	                                   nvgLineCap(vg, 99);
	                                   nvgLineJoin(vg, -3);
	                                   nvgBeginPath(vg);
	                                   nvgMoveTo(vg, 10, 10);
	                                   nvgLineTo(vg, 40, 40);
	                                   nvgStroke(vg);
                                   }}),
    ostreltest::caseName<BadInputCase>);

TEST_F(ShapeTest, nonFinitePointsAreReportedOnce) {
	::testing::internal::CaptureStderr();
	// Repeats the same bad point in three separate paths; one message per path or per point would
	// print three lines.
	for (int i = 0; i < 3; i++) {
		fillWith(vg, [&] {
			nvgMoveTo(vg, 10, 10);
			nvgLineTo(vg, NOT_A_NUMBER, 10);
			nvgLineTo(vg, 10, 40);
		});
	}
	// Compares the whole captured text, so a repeated message or an extra one from elsewhere fails
	// the test too.
	EXPECT_EQ(::testing::internal::GetCapturedStderr(), "a path point that is not a finite number was left out of the drawing\n");
}

} // namespace
