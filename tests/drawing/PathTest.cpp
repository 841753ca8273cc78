// Paths as the backend receives them: arcs, rounded rectangles, circles, curves,
// subpaths and winding.
#include "DrawingFixture.hpp"

using namespace drawingtest;
using headless::PathCommand;
using headless::RecordedPath;

namespace {

class PathTest : public DrawingTest {};

// Arcs

struct ArcCase {
	const char* name;
	float a0, a1;
	int dir;
	// Quarter turns in the sweep, rounded to the nearest whole number but never below one. A sweep
	// of 0.7 PI is 1.4 quarters and takes one cubic; 0.8 PI is 1.6 and takes two.
	int cubics;
	/** The signed sweep the arc covers after wrapping; positive is clockwise on screen. */
	float sweep;
};

void PrintTo(const ArcCase& c, std::ostream* os) {
	*os << c.name;
}

class ArcTest : public PathTest, public ::testing::WithParamInterface<ArcCase> {};

TEST_P(ArcTest, WrapsTheSweepAndSplitsItIntoCubicsOnTheCircle) {
	const ArcCase& c = GetParam();
	const float cx = 10, cy = 20, r = 5;
	nvgBeginPath(vg);
	nvgArc(vg, cx, cy, r, c.a0, c.a1, c.dir);
	RecordedPath p = fillOne();
	// One move to the start point comes before the cubics.
	ASSERT_EQ((int) p.commands.size(), c.cubics + 1);
	ASSERT_EQ(p.commands[0].type, PathCommand::MOVE_TO) << "a fresh path starts with a move";
	EXPECT_NEAR(p.commands[0].pts[0], cx + r * std::cos(c.a0), 1e-4f);
	EXPECT_NEAR(p.commands[0].pts[1], cy + r * std::sin(c.a0), 1e-4f);
	// An arc leaves its subpath open, unlike the circle and rectangle shapes tested below.
	EXPECT_FALSE(p.closed);

	// A cubic command holds its two handles and its end but not its start, so the loop carries the
	// start along from the previous command.
	float x0 = p.commands[0].pts[0], y0 = p.commands[0].pts[1];
	for (int i = 0; i < c.cubics; i++) {
		const PathCommand& b = p.commands[i + 1];
		ASSERT_EQ(b.type, PathCommand::BEZIER_TO);
		// The sweep is divided evenly. From PI/4 over 3 PI/2 in three cubics, the ends are at 3
		// PI/4, 5 PI/4 and 7 PI/4.
		float end = c.a0 + c.sweep * (i + 1) / c.cubics;
		EXPECT_NEAR(b.pts[4], cx + r * std::cos(end), 1e-4f) << "cubic " << i;
		EXPECT_NEAR(b.pts[5], cy + r * std::sin(end), 1e-4f) << "cubic " << i;
		// The middle of each cubic lies on the circle halfway through its part of the sweep,
		// which pins both the handle length and the direction.
		float mid = c.a0 + c.sweep * (i + 0.5f) / c.cubics;
		Point m = cubicAt(x0, y0, b, 0.5f);
		EXPECT_NEAR(m.x, cx + r * std::cos(mid), 1e-4f) << "cubic " << i;
		EXPECT_NEAR(m.y, cy + r * std::sin(mid), 1e-4f) << "cubic " << i;
		x0 = b.pts[4];
		y0 = b.pts[5];
	}
}

// A clockwise sweep is brought into the range 0 to 2 PI and a counter-clockwise one into -2 PI to
// 0. From 0 to -PI/2 clockwise is therefore the long way round, -PI/2 + 2 PI = 3 PI/2. Sweeps of a
// full turn or more stop at one turn whose sign follows the direction argument, not the sign of
// the difference.
INSTANTIATE_TEST_SUITE_P(Drawing, ArcTest, ::testing::Values(
	ArcCase{"quarterClockwiseEndsBelowTheCentre", 0, PI / 2, NVG_CW, 1, PI / 2},
	ArcCase{"halfClockwise", 0, PI, NVG_CW, 2, PI},
	ArcCase{"threeQuarters", PI / 4, PI * 7 / 4, NVG_CW, 3, PI * 3 / 2},
	ArcCase{"clockwiseWrapsANegativeSweep", 0, -PI / 2, NVG_CW, 3, PI * 3 / 2},
	ArcCase{"clockwiseFullTurn", 0, 2 * PI, NVG_CW, 4, 2 * PI},
	ArcCase{"clockwiseCapsAtOneTurn", 0, 3 * PI, NVG_CW, 4, 2 * PI},
	ArcCase{"clockwiseCapsALargeNegativeSweepAtOnePositiveTurn", 0, -3 * PI, NVG_CW, 4, 2 * PI},
	ArcCase{"quarterCounterClockwiseEndsAboveTheCentre", 0, -PI / 2, NVG_CCW, 1, -PI / 2},
	ArcCase{"counterClockwiseWrapsAPositiveSweep", 0, PI / 2, NVG_CCW, 3, -PI * 3 / 2},
	ArcCase{"counterClockwiseCapsAtOneTurn", 0, 3 * PI, NVG_CCW, 4, -2 * PI},
	ArcCase{"smallSweepIsOneCubic", 1, 1.3f, NVG_CW, 1, 0.3f},
	ArcCase{"sweepRoundsDownToOneCubic", 0, 0.7f * PI, NVG_CW, 1, 0.7f * PI},
	ArcCase{"sweepRoundsUpToTwoCubics", 0, 0.8f * PI, NVG_CW, 2, 0.8f * PI},
	// A zero sweep stays one degenerate cubic at the start point instead of NaN handles.
	ArcCase{"zeroSweepIsADegenerateCubic", 0.5f, 0.5f, NVG_CW, 1, 0}
), ostreltest::caseName<ArcCase>);

TEST_F(PathTest, ArcContinuesAPathWithALineToItsStart) {
	nvgBeginPath(vg);
	nvgMoveTo(vg, 0, 0);
	nvgArc(vg, 10, 0, 5, PI, 2 * PI, NVG_CW);
	RecordedPath p = fillOne();
	// A move, the joining line and two cubics for the half turn.
	ASSERT_EQ(p.commands.size(), 4u);
	EXPECT_EQ(p.commands[0].type, PathCommand::MOVE_TO);
	EXPECT_EQ(p.commands[1].type, PathCommand::LINE_TO);
	// Angle PI on a circle about (10, 0) with radius 5 is the point (5, 0), where the joining line
	// must end.
	EXPECT_NEAR(p.commands[1].pts[0], 5.f, 1e-5f);
	EXPECT_NEAR(p.commands[1].pts[1], 0.f, 1e-5f);

	// Begin path forgets the commands: the next arc moves again.
	nvgBeginPath(vg);
	nvgArc(vg, 10, 0, 5, PI, 2 * PI, NVG_CW);
	EXPECT_EQ(fillOne().commands[0].type, PathCommand::MOVE_TO);

	// A closed shape counts as commands too.
	nvgBeginPath(vg);
	nvgRect(vg, 0, 0, 1, 1);
	nvgArc(vg, 10, 0, 5, PI, 2 * PI, NVG_CW);
	RecordedPath joined = fillOne();
	// The rectangle takes indices 0 to 4: a move, three lines and a close. Index 5 is thus the
	// first command the arc adds, and it is a line because the path wasn't empty.
	EXPECT_EQ(joined.commands[5].type, PathCommand::LINE_TO);
}

TEST_F(PathTest, ArcToRoundsTheCornerBetweenTwoLegs) {
	nvgBeginPath(vg);
	nvgMoveTo(vg, 0, 0);
	// The legs run from (0, 0) to the corner (10, 0) and on to (10, 10). For a right angle the
	// curve starts and ends one radius from the corner, at (5, 0) and (10, 5).
	nvgArcTo(vg, 10, 0, 10, 10, 5);
	RecordedPath p = fillOne();
	ASSERT_EQ(p.commands.size(), 3u);
	EXPECT_EQ(p.commands[1].type, PathCommand::LINE_TO);
	EXPECT_NEAR(p.commands[1].pts[0], 5.f, 1e-4f);
	EXPECT_NEAR(p.commands[1].pts[1], 0.f, 1e-4f);
	ASSERT_EQ(p.commands[2].type, PathCommand::BEZIER_TO);
	EXPECT_NEAR(p.commands[2].pts[4], 10.f, 1e-4f);
	EXPECT_NEAR(p.commands[2].pts[5], 5.f, 1e-4f);
	// Through the corner of the circle about (5, 5), not away from it.
	Point m = cubicAt(5, 0, p.commands[2], 0.5f);
	// Halfway round lies at 45 degrees from the centre (5, 5), about (8.54, 1.46). A curve bulging
	// the other way would share both end points, so only the middle tells the two apart.
	EXPECT_NEAR(m.x, 5 + 5 * std::sqrt(0.5f), 1e-3f);
	EXPECT_NEAR(m.y, 5 - 5 * std::sqrt(0.5f), 1e-3f);

	// Collinear legs give a straight line to the corner; an empty path ignores the call.
	nvgBeginPath(vg);
	nvgMoveTo(vg, 0, 0);
	nvgArcTo(vg, 10, 0, 20, 0, 5);
	RecordedPath straight = fillOne();
	ASSERT_EQ(straight.commands.size(), 2u);
	EXPECT_EQ(straight.commands[1].type, PathCommand::LINE_TO);
	EXPECT_EQ(straight.commands[1].pts[0], 10.f);
	nvgBeginPath(vg);
	// There is no current point to draw the first leg from, so the path stays empty and the fill
	// below has nothing to send.
	nvgArcTo(vg, 10, 0, 10, 10, 5);
	// The fills of the two paths above have to go, or the check for an empty list would see them.
	recorder.clear();
	nvgFill(vg);
	EXPECT_TRUE(recorder.fills().empty());
}

// Rounded rectangles

struct RoundedRectCase {
	const char* name;
	float x, y, w, h, r;
	/** Corner radii along x and y as they end up, signed like w and h. */
	float rx, ry;
	// True when the radius is below 0.1, negative ones included: the shape is then a rectangle
	// without cubics, and rx and ry are not looked at.
	bool plain;
};

void PrintTo(const RoundedRectCase& c, std::ostream* os) {
	*os << c.name;
}

class RoundedRectTest : public PathTest, public ::testing::WithParamInterface<RoundedRectCase> {};

TEST_P(RoundedRectTest, CapsTheRadiusAtHalfTheSides) {
	const RoundedRectCase& c = GetParam();
	nvgBeginPath(vg);
	nvgRoundedRect(vg, c.x, c.y, c.w, c.h, c.r);
	RecordedPath p = fillOne();
	EXPECT_TRUE(p.closed);
	std::vector<Point> points = onCurvePoints(p);
	// Width and height keep their signs, so x + w may lie to the left of x and y + h above y.
	float x = c.x, y = c.y, w = c.w, h = c.h;
	if (c.plain) {
		EXPECT_EQ(countCommands(p, PathCommand::BEZIER_TO), 0);
		EXPECT_TRUE(containsPoint(points, x, y));
		EXPECT_TRUE(containsPoint(points, x + w, y));
		EXPECT_TRUE(containsPoint(points, x + w, y + h));
		EXPECT_TRUE(containsPoint(points, x, y + h));
		return;
	}
	EXPECT_EQ(countCommands(p, PathCommand::BEZIER_TO), 4);
	float rx = c.rx, ry = c.ry;
	// The points where straight sides meet the corner curves. With a 40 by 10 box and radii 8 and
	// 5, the left side shrinks to the single point (0, 5), which then appears twice in this list;
	// that does no harm, as each entry is just looked up.
	const Point expected[] = {
		{x, y + ry}, {x + rx, y}, {x + w - rx, y}, {x + w, y + ry},
		{x + w, y + h - ry}, {x + w - rx, y + h}, {x + rx, y + h}, {x, y + h - ry},
	};
	for (const Point& e : expected)
		EXPECT_TRUE(containsPoint(points, e.x, e.y)) << "(" << e.x << ", " << e.y << ")";
	EXPECT_FALSE(containsPoint(points, x, y)) << "the corner itself is cut";
}

// The radius is capped for each axis on its own, so 8 in a 40 by 10 box becomes 8 along x and 5
// along y, an elliptical corner. A negative side turns its radius negative too: with x 50 and
// width -40 the first corner's curve meets the top side at 50 - 5 = 45, and the opposite one at 10
// + 5 = 15, both inside the box.
INSTANTIATE_TEST_SUITE_P(Drawing, RoundedRectTest, ::testing::Values(
	RoundedRectCase{"typical", 2, 2, 97, 18, 4, 4, 4, false},
	RoundedRectCase{"cappedByHalfTheHeight", 0, 0, 40, 10, 8, 8, 5, false},
	RoundedRectCase{"cappedByHalfBothSides", 0, 0, 40, 20, 50, 20, 10, false},
	RoundedRectCase{"belowATenthIsPlain", 0, 0, 40, 20, 0.09f, 0, 0, true},
	RoundedRectCase{"aTenthIsRounded", 0, 0, 40, 20, 0.1f, 0.1f, 0.1f, false},
	RoundedRectCase{"zeroIsPlain", 0, 0, 40, 20, 0, 0, 0, true},
	RoundedRectCase{"negativeIsPlain", 0, 0, 40, 20, -3, 0, 0, true},
	RoundedRectCase{"negativeWidthTurnsTheCornersInward", 50, 0, -40, 20, 5, -5, 5, false},
	RoundedRectCase{"negativeHeightToo", 0, 50, 40, -20, 30, 20, -10, false}
), ostreltest::caseName<RoundedRectCase>);

TEST_F(PathTest, RoundedRectVaryingRoundsEachCornerOnItsOwn) {
	nvgBeginPath(vg);
	// The radii go round from the top left: top right 4 gives (16, 0) and (20, 4), bottom right 8
	// gives (20, 12) and (12, 20), and bottom left 2 gives (2, 20) and (0, 18).
	nvgRoundedRectVarying(vg, 0, 0, 20, 20, 0, 4, 8, 2);
	RecordedPath p = fillOne();
	std::vector<Point> points = onCurvePoints(p);
	EXPECT_TRUE(containsPoint(points, 0, 0)) << "a zero corner stays square";
	EXPECT_TRUE(containsPoint(points, 16, 0));
	EXPECT_TRUE(containsPoint(points, 20, 4));
	EXPECT_TRUE(containsPoint(points, 20, 12));
	EXPECT_TRUE(containsPoint(points, 12, 20));
	EXPECT_TRUE(containsPoint(points, 2, 20));
	EXPECT_TRUE(containsPoint(points, 0, 18));

	nvgBeginPath(vg);
	// When every radius is under a tenth the whole shape falls back to a plain rectangle.
	nvgRoundedRectVarying(vg, 0, 0, 20, 20, 0.05f, 0, 0.01f, 0);
	EXPECT_EQ(countCommands(fillOne(), PathCommand::BEZIER_TO), 0);
}

// Circles, ellipses, rectangles

TEST_F(PathTest, CircleIsFourClosedQuartersOnTheCircle) {
	nvgBeginPath(vg);
	nvgCircle(vg, 10, 20, 5);
	RecordedPath p = fillOne();
	EXPECT_TRUE(p.closed);
	ASSERT_EQ(countCommands(p, PathCommand::BEZIER_TO), 4);
	std::vector<Point> points = onCurvePoints(p);
	EXPECT_TRUE(containsPoint(points, 5, 20));
	EXPECT_TRUE(containsPoint(points, 15, 20));
	EXPECT_TRUE(containsPoint(points, 10, 15));
	EXPECT_TRUE(containsPoint(points, 10, 25));
	// The first command is the move, whose point starts the first quarter.
	float x0 = p.commands[0].pts[0], y0 = p.commands[0].pts[1];
	for (const PathCommand& c : p.commands) {
		if (c.type != PathCommand::BEZIER_TO)
			continue;
		Point m = cubicAt(x0, y0, c, 0.5f);
		// The end points alone would also fit a badly bulged curve; the middle of each quarter has
		// to be one radius from the centre as well.
		EXPECT_NEAR(std::hypot(m.x - 10, m.y - 20), 5.f, 1e-4f);
		x0 = c.pts[4];
		y0 = c.pts[5];
	}
}

TEST_F(PathTest, EllipseAndRectReachTheirExtremes) {
	nvgBeginPath(vg);
	nvgEllipse(vg, 10, 20, 6, 3);
	std::vector<Point> e = onCurvePoints(fillOne());
	EXPECT_TRUE(containsPoint(e, 4, 20));
	EXPECT_TRUE(containsPoint(e, 16, 20));
	EXPECT_TRUE(containsPoint(e, 10, 17));
	EXPECT_TRUE(containsPoint(e, 10, 23));

	nvgBeginPath(vg);
	nvgRect(vg, 1, 2, 3, 4);
	RecordedPath r = fillOne();
	EXPECT_TRUE(r.closed);
	// Only three sides are lines. The close draws the fourth, back to the first corner.
	EXPECT_EQ(countCommands(r, PathCommand::LINE_TO), 3);
	EXPECT_EQ(countCommands(r, PathCommand::CLOSE), 1);
	std::vector<Point> points = onCurvePoints(r);
	EXPECT_TRUE(containsPoint(points, 1, 2));
	EXPECT_TRUE(containsPoint(points, 4, 6));
}

// Curves, subpaths, winding

TEST_F(PathTest, QuadToBecomesTheEquivalentCubicInDeviceSpace) {
	// Set before any point is added, as points are transformed on the way into the path.
	nvgScale(vg, 2, 2);
	nvgBeginPath(vg);
	nvgMoveTo(vg, 0, 0);
	nvgQuadTo(vg, 3, 3, 6, 0);
	RecordedPath p = fillOne();
	ASSERT_EQ(p.commands.size(), 2u);
	const PathCommand& c = p.commands[1];
	ASSERT_EQ(c.type, PathCommand::BEZIER_TO);
	// Each cubic handle lies two thirds of the way from an end to the quadratic's control point.
	// For (0, 0), (3, 3), (6, 0) that gives (2, 2) and (4, 2), which the scale doubles to (4, 4)
	// and (8, 4), with the end at (12, 0).
	const float expected[6] = {4, 4, 8, 4, 12, 0};
	for (int i = 0; i < 6; i++)
		EXPECT_NEAR(c.pts[i], expected[i], 1e-5f) << i;
}

TEST_F(PathTest, BezierPointsAreAllTransformed) {
	nvgTranslate(vg, 100, 200);
	nvgBeginPath(vg);
	nvgMoveTo(vg, 0, 0);
	nvgBezierTo(vg, 1, 2, 3, 4, 5, 6);
	RecordedPath p = fillOne();
	const float expected[6] = {101, 202, 103, 204, 105, 206};
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(p.commands[1].pts[i], expected[i]) << i;
}

TEST_F(PathTest, EveryMoveStartsASubpathWithItsOwnWinding) {
	nvgBeginPath(vg);
	nvgRect(vg, 0, 0, 10, 10);
	nvgRect(vg, 2, 2, 6, 6);
	// Applies to the latest subpath only: the first rectangle keeps its winding, and the move that
	// follows starts again with the solid default.
	nvgPathWinding(vg, NVG_HOLE);
	nvgMoveTo(vg, 20, 20);
	nvgLineTo(vg, 30, 20);
	recorder.clear();
	nvgFill(vg);
	const headless::RecordedFill& f = onlyFill();
	ASSERT_EQ(f.paths.size(), 3u);
	EXPECT_EQ(f.paths[0].winding, NVG_SOLID);
	EXPECT_EQ(f.paths[1].winding, NVG_HOLE);
	EXPECT_EQ(f.paths[2].winding, NVG_SOLID);
	EXPECT_TRUE(f.paths[0].closed);
	EXPECT_FALSE(f.paths[2].closed);
	// Just the move and the line: an open subpath gets no closing command when it is filled.
	EXPECT_EQ(f.paths[2].commands.size(), 2u);
	// The winding constants are the same numbers under both names.
	EXPECT_EQ(NVG_CW, NVG_HOLE);
	EXPECT_EQ(NVG_CCW, NVG_SOLID);
}

TEST_F(PathTest, UnknownWindingSaysSoAndStaysSolid) {
	nvgBeginPath(vg);
	nvgRect(vg, 0, 0, 10, 10);
	testing::internal::CaptureStderr();
	nvgPathWinding(vg, 7);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "nvgPathWinding: unknown winding 7, using NVG_SOLID\n");
	EXPECT_EQ(fillOne().winding, NVG_SOLID);
}

TEST_F(PathTest, NothingToDrawReachesNoBackendButTheCallIsRecorded) {
	nvgBeginPath(vg);
	nvgFill(vg);
	nvgStroke(vg);
	// Lines without a move first belong to no subpath.
	nvgLineTo(vg, 5, 5);
	nvgLineTo(vg, 6, 6);
	nvgFill(vg);
	EXPECT_TRUE(recorder.fills().empty());
	EXPECT_TRUE(recorder.strokes().empty());
	// The count includes the fill of the empty path and the one after the stray lines. Calls are
	// recorded whether or not they produce anything to draw, while fills() holds only what was
	// drawn.
	EXPECT_EQ(recorder.count("nvgFill"), 2u);
	EXPECT_EQ(recorder.count("nvgStroke"), 1u);
}

TEST_F(PathTest, TheSamePathFillsAndStrokesAlike) {
	nvgBeginPath(vg);
	nvgCircle(vg, 5, 5, 5);
	// Filling must not use up or alter the path, since the stroke after it relies on the same
	// commands.
	nvgFill(vg);
	nvgStroke(vg);
	ASSERT_EQ(recorder.fills().size(), 1u);
	ASSERT_EQ(recorder.strokes().size(), 1u);
	const RecordedPath& a = recorder.fills()[0].paths[0];
	const RecordedPath& b = recorder.strokes()[0].paths[0];
	ASSERT_EQ(a.commands.size(), b.commands.size());
	for (size_t i = 0; i < a.commands.size(); i++) {
		// Six slots are compared even for commands that use fewer, so the unused ones have to
		// agree as well.
		for (int k = 0; k < 6; k++)
			EXPECT_EQ(a.commands[i].pts[k], b.commands[i].pts[k]);
	}
	// The fill is the last call but one. Here the calls are begin path, circle, fill and stroke,
	// so its index is 4 - 2 = 2.
	EXPECT_EQ(recorder.fills()[0].callIndex, (int) recorder.calls().size() - 2);
	EXPECT_EQ(recorder.calls()[recorder.strokes()[0].callIndex].name, "nvgStroke");
}

} // namespace
