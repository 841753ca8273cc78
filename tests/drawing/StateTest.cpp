// The state a context draws with: defaults, the save/restore stack, transforms,
// scissors, composite operations and colours.
#include "DrawingFixture.hpp"

#include <functional>

using namespace drawingtest;
using headless::PathCommand;
using headless::RecordedFill;
using headless::RecordedStroke;

namespace {

class StateTest : public DrawingTest {
protected:
	/** Fills and strokes a unit square; returns what the fill and the stroke were drawn with. */
	void drawSquare(RecordedFill* fill, RecordedStroke* stroke) {
		recorder.clear();
		nvgBeginPath(vg);
		nvgRect(vg, 0, 0, 1, 1);
		nvgFill(vg);
		nvgStroke(vg);
		// ASSERT_EQ returns from this helper and works only in a function returning void, which is
		// why the results go out through pointers. On failure they are left as the caller made
		// them, and the calling test carries on.
		ASSERT_EQ(recorder.fills().size(), 1u);
		ASSERT_EQ(recorder.strokes().size(), 1u);
		*fill = recorder.fills()[0];
		*stroke = recorder.strokes()[0];
	}

	// Finds where a local point lands by stroking a line of no length and reading its first
	// command. It replaces the current path and clears the recorder, so read anything needed from
	// either beforehand.
	Point devicePoint(float x, float y) {
		recorder.clear();
		nvgBeginPath(vg);
		nvgMoveTo(vg, x, y);
		nvgLineTo(vg, x, y);
		nvgStroke(vg);
		// An EXPECT has to do here, as an ASSERT can't be used in a function that returns a value;
		// the check below therefore guards the access itself.
		EXPECT_EQ(recorder.strokes().size(), 1u);
		// NAN compares unequal to everything, so the caller's checks fail too.
		if (recorder.strokes().empty())
			return {NAN, NAN};
		const PathCommand& c = recorder.strokes()[0].paths[0].commands[0];
		return {c.pts[0], c.pts[1]};
	}

	// Gives the width as the backend receives it, after scaling by the current transform. Like
	// drawSquare, it replaces the path and the recording.
	float strokeWidth() {
		RecordedFill f;
		RecordedStroke s;
		drawSquare(&f, &s);
		return s.style.width;
	}
};

TEST_F(StateTest, AFreshContextDrawsWithTheDefaults) {
	RecordedFill f;
	RecordedStroke s;
	drawSquare(&f, &s);
	expectColorNear(f.state.paint.innerColor, nvgRGBAf(1, 1, 1, 1), 1e-6f);
	expectColorNear(f.state.paint.outerColor, nvgRGBAf(1, 1, 1, 1), 1e-6f);
	expectColorNear(s.state.paint.innerColor, nvgRGBAf(0, 0, 0, 1), 1e-6f);
	EXPECT_FLOAT_EQ(s.style.width, 1.f);
	EXPECT_FLOAT_EQ(s.style.miterLimit, 10.f);
	EXPECT_EQ(s.style.lineCap, NVG_BUTT);
	EXPECT_EQ(s.style.lineJoin, NVG_MITER);
	EXPECT_EQ(f.state.compositeOperation, NVG_SOURCE_OVER);
	EXPECT_EQ(f.state.blend.srcRGB, NVG_ONE);
	EXPECT_EQ(f.state.blend.dstRGB, NVG_ONE_MINUS_SRC_ALPHA);
	EXPECT_FLOAT_EQ(f.state.globalAlpha, 1.f);
	EXPECT_FALSE(f.state.scissor.enabled());
	EXPECT_TRUE(f.state.antiAlias);

	float xform[6];
	nvgCurrentTransform(vg, xform);
	const float identity[6] = {1, 0, 0, 1, 0, 0};
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(xform[i], identity[i]) << i;
	// No font is selected: text draws nothing and goes nowhere.
	EXPECT_EQ(nvgText(vg, 3, 4, "abc", NULL), 3.f);
	EXPECT_TRUE(recorder.texts().empty());
}

TEST_F(StateTest, SaveKeepsAtMost32LevelsAndRestoreNeverRemovesTheLast) {
	// Level n holds stroke width n; saves past the 32nd are ignored, so the width
	// set after them lands on level 32.
	testing::internal::CaptureStderr();
	// 39 saves are tried. A fresh context is already at level 1, so 31 of them succeed and reach
	// level 32; the last eight, for widths 33 to 40, are ignored.
	for (int level = 2; level <= 40; level++) {
		nvgSave(vg);
		nvgStrokeWidth(vg, (float) level);
	}
	std::string err = testing::internal::GetCapturedStderr();
	// The ignored saves left level 32 current, so each later width overwrote the one before it and
	// 40 remains.
	EXPECT_EQ(strokeWidth(), 40.f);

	nvgRestore(vg);
	// One restore leaves level 32 and uncovers level 31 with its own width. Had the extra saves
	// been counted, this would read 39.
	EXPECT_EQ(strokeWidth(), 31.f);
	// Thirty more steps lead from level 31 down to level 1, which was never given a width and so
	// has the default 1.
	for (int i = 0; i < 30; i++)
		nvgRestore(vg);
	EXPECT_EQ(strokeWidth(), 1.f);

	// A width other than the default shows that the extra restores neither drop the last level nor
	// reset it.
	nvgStrokeWidth(vg, 7.f);
	testing::internal::CaptureStderr();
	// Five restores without a save must leave a single message.
	for (int i = 0; i < 5; i++)
		nvgRestore(vg);
	std::string restoreErr = testing::internal::GetCapturedStderr();
	EXPECT_EQ(strokeWidth(), 7.f) << "the last level stays";

	// Each misuse is reported once, when it first happens.
	EXPECT_EQ(err, "nvgSave: the state stack is full (32 levels); the call is ignored\n");
	EXPECT_EQ(restoreErr, "nvgRestore without a matching nvgSave; the call is ignored\n");
}

TEST_F(StateTest, RestoreBringsBackEveryPartOfTheState) {
	// Every setting from here to the restore differs from its default, so a part missing from the
	// saved state would show up in the checks below.
	nvgSave(vg);
	nvgFillColor(vg, nvgRGBA(255, 0, 0, 128));
	nvgStrokeColor(vg, nvgRGB(0, 255, 0));
	nvgStrokeWidth(vg, 3.f);
	nvgMiterLimit(vg, 2.f);
	nvgLineCap(vg, NVG_ROUND);
	nvgLineJoin(vg, NVG_BEVEL);
	nvgGlobalAlpha(vg, 0.5f);
	nvgGlobalCompositeOperation(vg, NVG_LIGHTER);
	nvgShapeAntiAlias(vg, 0);
	nvgTranslate(vg, 10, 20);
	nvgScissor(vg, 0, 0, 5, 5);
	nvgRestore(vg);

	RecordedFill f;
	RecordedStroke s;
	drawSquare(&f, &s);
	expectColorNear(f.state.paint.innerColor, nvgRGBAf(1, 1, 1, 1), 1e-6f);
	expectColorNear(s.state.paint.innerColor, nvgRGBAf(0, 0, 0, 1), 1e-6f);
	EXPECT_FLOAT_EQ(s.style.width, 1.f);
	EXPECT_FLOAT_EQ(s.style.miterLimit, 10.f);
	EXPECT_EQ(s.style.lineCap, NVG_BUTT);
	EXPECT_EQ(s.style.lineJoin, NVG_MITER);
	EXPECT_FLOAT_EQ(f.state.globalAlpha, 1.f);
	EXPECT_EQ(f.state.compositeOperation, NVG_SOURCE_OVER);
	EXPECT_TRUE(f.state.antiAlias);
	EXPECT_FALSE(f.state.scissor.enabled());
	// The square starts at (0, 0); an x of 10 here would mean that the translation had survived
	// the restore.
	EXPECT_FLOAT_EQ(f.paths[0].commands[0].pts[0], 0.f);
}

TEST_F(StateTest, ResetClearsTheCurrentLevelOnly) {
	nvgStrokeWidth(vg, 5.f);
	nvgSave(vg);
	nvgStrokeWidth(vg, 9.f);
	nvgTranslate(vg, 3, 3);
	// Puts defaults into the current level but doesn't pop it, so the restore further down still
	// has a level to go back to.
	nvgReset(vg);
	EXPECT_EQ(strokeWidth(), 1.f);
	// Shows that the translation by 3 is gone as well; with it x would be 4.
	EXPECT_EQ(devicePoint(1, 1).x, 1.f);
	nvgRestore(vg);
	// The level below was not touched by the reset and still has its own width.
	EXPECT_EQ(strokeWidth(), 5.f);
}

TEST_F(StateTest, BeginFrameStartsFromOneDefaultLevel) {
	nvgSave(vg);
	nvgSave(vg);
	nvgStrokeWidth(vg, 4.f);
	// Drops both saved levels along with the width of 4, so state can't leak from one frame into
	// the next.
	nvgBeginFrame(vg, 100, 50, 2);
	EXPECT_EQ(strokeWidth(), 1.f);
	testing::internal::CaptureStderr();
	nvgRestore(vg);
	// The warning proves that a single level is left: had either save survived, this restore would
	// have been silent.
	EXPECT_NE(testing::internal::GetCapturedStderr(), "") << "a fresh frame has nothing to restore";
	nvgEndFrame(vg);
	EXPECT_EQ(recorder.frames(), 1);
}

// Transforms

struct TransformCase {
	const char* name;
	// Runs on a fresh context, so the case sees its own calls applied to the identity.
	std::function<void(NVGcontext*)> apply;
	Point local;
	Point device;
};

void PrintTo(const TransformCase& c, std::ostream* os) {
	*os << c.name;
}

class TransformTest : public StateTest, public ::testing::WithParamInterface<TransformCase> {};

TEST_P(TransformTest, MapsPointsAsTheyAreAdded) {
	GetParam().apply(vg);
	Point p = devicePoint(GetParam().local.x, GetParam().local.y);
	EXPECT_NEAR(p.x, GetParam().device.x, 1e-5f);
	EXPECT_NEAR(p.y, GetParam().device.y, 1e-5f);

	// nvgCurrentTransform reports the same mapping.
	float t[6], x, y;
	nvgCurrentTransform(vg, t);
	// Applies the reported matrix by hand to the same local point; the result must agree with what
	// the path recorded.
	nvgTransformPoint(&x, &y, t, GetParam().local.x, GetParam().local.y);
	EXPECT_NEAR(x, GetParam().device.x, 1e-5f);
	EXPECT_NEAR(y, GetParam().device.y, 1e-5f);
}

// The newest transform acts on a point first. Translating by 10 and then scaling by 2 takes x = 1
// to 1 * 2 + 10 = 12, while the reverse order gives (1 + 10) * 2 = 22. The matrix case computes x
// as 1 + 3 + 5 = 9 and y as 2 + 4 + 6 = 12. With y pointing down, a positive rotation turns the x
// axis towards the bottom of the screen.
INSTANTIATE_TEST_SUITE_P(Drawing, TransformTest, ::testing::Values(
	TransformCase{"identity", [](NVGcontext*) {}, {3, 4}, {3, 4}},
	TransformCase{"translate", [](NVGcontext* vg) { nvgTranslate(vg, 10, 20); }, {3, 4}, {13, 24}},
	TransformCase{"scale", [](NVGcontext* vg) { nvgScale(vg, 2, -3); }, {3, 4}, {6, -12}},
	TransformCase{"rotateQuarterTurnIsClockwiseOnScreen", [](NVGcontext* vg) { nvgRotate(vg, PI / 2); }, {1, 0}, {0, 1}},
	TransformCase{"skewX", [](NVGcontext* vg) { nvgSkewX(vg, PI / 4); }, {0, 2}, {2, 2}},
	TransformCase{"skewY", [](NVGcontext* vg) { nvgSkewY(vg, PI / 4); }, {2, 0}, {2, 2}},
	TransformCase{"matrix", [](NVGcontext* vg) { nvgTransform(vg, 1, 2, 3, 4, 5, 6); }, {1, 1}, {9, 12}},
	TransformCase{"translateThenScaleScalesInsideTheTranslation",
	              [](NVGcontext* vg) { nvgTranslate(vg, 10, 0); nvgScale(vg, 2, 2); }, {1, 1}, {12, 2}},
	TransformCase{"scaleThenTranslateScalesTheTranslation",
	              [](NVGcontext* vg) { nvgScale(vg, 2, 2); nvgTranslate(vg, 10, 0); }, {1, 1}, {22, 2}},
	TransformCase{"rotateAfterTranslateTurnsAboutTheNewOrigin",
	              [](NVGcontext* vg) { nvgTranslate(vg, 5, 5); nvgRotate(vg, PI); }, {1, 0}, {4, 5}},
	TransformCase{"resetForgetsEverything",
	              [](NVGcontext* vg) { nvgTranslate(vg, 5, 5); nvgScale(vg, 3, 3); nvgResetTransform(vg); }, {1, 2}, {1, 2}}
), ostreltest::caseName<TransformCase>);

TEST_F(StateTest, PointsKeepTheTransformTheyWereAddedUnder) {
	nvgBeginPath(vg);
	nvgTranslate(vg, 100, 0);
	nvgMoveTo(vg, 1, 1);
	// Resetting the transform affects later points only. The move was stored as 100 + 1 = 101, and
	// the line to the same local point now lands at 1.
	nvgResetTransform(vg);
	nvgLineTo(vg, 1, 1);
	headless::RecordedPath p = fillOne();
	ASSERT_EQ(p.commands.size(), 2u);
	EXPECT_EQ(p.commands[0].pts[0], 101.f);
	EXPECT_EQ(p.commands[1].pts[0], 1.f);
}

TEST_F(StateTest, StrokeWidthIsScaledByTheAverageScale) {
	nvgStrokeWidth(vg, 2.f);
	nvgScale(vg, 2, 4);
	// The scales 2 and 4 average to 3, and 3 times the width 2 is 6.
	EXPECT_FLOAT_EQ(strokeWidth(), 6.f);
	nvgResetTransform(vg);
	// A rotation has scale 1 along both axes, so only rounding can move the width, hence the small
	// tolerance.
	nvgRotate(vg, 0.7f);
	EXPECT_NEAR(strokeWidth(), 2.f, 1e-5f) << "rotation keeps the width";
}

TEST(TransformHelpers, MultiplyAppliesTheFirstThenTheSecond) {
	float t[6], s[6], x, y;
	nvgTransformTranslate(t, 10, 0);
	nvgTransformScale(s, 2, 2);
	nvgTransformMultiply(t, s); // translate, then scale
	nvgTransformPoint(&x, &y, t, 1, 1);
	// The point is translated first and scaled second: (1 + 10) * 2 = 22.
	EXPECT_FLOAT_EQ(x, 22.f);
	EXPECT_FLOAT_EQ(y, 2.f);

	// The multiplication wrote its result into t, so t is built anew; s was only read and can be
	// used again.
	nvgTransformTranslate(t, 10, 0);
	nvgTransformPremultiply(t, s); // scale, then translate
	nvgTransformPoint(&x, &y, t, 1, 1);
	// Now the scale comes first: 1 * 2 + 10 = 12.
	EXPECT_FLOAT_EQ(x, 12.f);
	EXPECT_FLOAT_EQ(y, 2.f);
}

TEST(TransformHelpers, InverseUndoesAndRefusesSingularMatrices) {
	// The determinant is 2 * 3 - (-1) * 1 = 7, so an inverse exists. The matrix mixes rotation,
	// scale and translation, so an error in any part of the inverse would show.
	float t[6] = {2, 1, -1, 3, 5, -7}, inv[6], x, y;
	ASSERT_EQ(nvgTransformInverse(inv, t), 1);
	nvgTransformPoint(&x, &y, t, 4, 9);
	// Takes (4, 24), the image of (4, 9), back again. The coordinates are passed by value, so x
	// and y can serve as input and output at once.
	nvgTransformPoint(&x, &y, inv, x, y);
	EXPECT_NEAR(x, 4.f, 1e-5f);
	EXPECT_NEAR(y, 9.f, 1e-5f);

	// The second row is twice the first, so the determinant 1 * 4 - 2 * 2 is zero.
	float singular[6] = {1, 2, 2, 4, 3, 3};
	// The return value 0 reports the failure. The output is still written, as the identity, so a
	// caller that ignores the result doesn't go on with the old contents of inv.
	EXPECT_EQ(nvgTransformInverse(inv, singular), 0);
	const float identity[6] = {1, 0, 0, 1, 0, 0};
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(inv[i], identity[i]);
	EXPECT_FLOAT_EQ(nvgDegToRad(180.f), PI);
	EXPECT_FLOAT_EQ(nvgRadToDeg(PI / 2), 90.f);
}

// Scissors

struct ScissorCase {
	const char* name;
	std::function<void(NVGcontext*)> apply;
	/** Expected centre and half size in device coordinates; negative half size: none. */
	float cx, cy, ex, ey;
};

void PrintTo(const ScissorCase& c, std::ostream* os) {
	*os << c.name;
}

class ScissorTest : public StateTest, public ::testing::WithParamInterface<ScissorCase> {};

TEST_P(ScissorTest, ReachesTheBackendInDeviceCoordinates) {
	GetParam().apply(vg);
	RecordedFill f;
	RecordedStroke s;
	drawSquare(&f, &s);
	const headless::Scissor& sc = f.state.scissor;
	// Cases without a scissor use -1 as their half size. Zero can't serve for that, because it
	// stands for a scissor that is on and lets nothing through.
	if (GetParam().ex < 0) {
		EXPECT_FALSE(sc.enabled());
		return;
	}
	ASSERT_TRUE(sc.enabled());
	// The transform's last two values hold the centre, not the corner: a scissor at (10, 20) of
	// size 30 by 40 has its centre at (25, 40) and half sizes 15 and 20.
	EXPECT_NEAR(sc.xform[4], GetParam().cx, 1e-4f);
	EXPECT_NEAR(sc.xform[5], GetParam().cy, 1e-4f);
	EXPECT_NEAR(sc.extent[0], GetParam().ex, 1e-4f);
	EXPECT_NEAR(sc.extent[1], GetParam().ey, 1e-4f);
	// Strokes are clipped the same way.
	EXPECT_EQ(s.state.scissor.extent[0], sc.extent[0]);
}

// An overlap of 0 to 100 with 50 to 150 leaves 50 to 100: centre 75, half size 25. Disjoint
// rectangles and negative sizes give size 0 and stay enabled, since turning the scissor off would
// show everything. Across transforms, the old scissor is first brought into the current
// coordinates, -90 to 10; cut with 0 to 50 it leaves 0 to 10, which is 90 to 100 on the device.
INSTANTIATE_TEST_SUITE_P(Drawing, ScissorTest, ::testing::Values(
	ScissorCase{"none", [](NVGcontext*) {}, 0, 0, -1, -1},
	ScissorCase{"plain", [](NVGcontext* vg) { nvgScissor(vg, 10, 20, 30, 40); }, 25, 40, 15, 20},
	ScissorCase{"inTheCurrentTransform", [](NVGcontext* vg) { nvgTranslate(vg, 10, 20); nvgScissor(vg, 0, 0, 30, 40); }, 25, 40, 15, 20},
	ScissorCase{"negativeSizeIsEmpty", [](NVGcontext* vg) { nvgScissor(vg, 10, 20, -5, -5); }, 10, 20, 0, 0},
	ScissorCase{"intersectOverlap", [](NVGcontext* vg) { nvgScissor(vg, 0, 0, 100, 100); nvgIntersectScissor(vg, 50, 60, 100, 100); }, 75, 80, 25, 20},
	ScissorCase{"intersectDisjointIsEmpty", [](NVGcontext* vg) { nvgScissor(vg, 0, 0, 10, 10); nvgIntersectScissor(vg, 20, 20, 5, 5); }, 20, 20, 0, 0},
	ScissorCase{"intersectWithoutScissorSets", [](NVGcontext* vg) { nvgIntersectScissor(vg, 2, 4, 6, 8); }, 5, 8, 3, 4},
	ScissorCase{"intersectAcrossTransforms",
	            [](NVGcontext* vg) { nvgScissor(vg, 0, 0, 100, 100); nvgTranslate(vg, 90, 90); nvgIntersectScissor(vg, 0, 0, 50, 50); }, 95, 95, 5, 5},
	ScissorCase{"reset", [](NVGcontext* vg) { nvgScissor(vg, 0, 0, 10, 10); nvgResetScissor(vg); }, 0, 0, -1, -1}
), ostreltest::caseName<ScissorCase>);

// Composite operations

struct CompositeCase {
	int op;
	// The blend factors expected for source and destination; one pair is enough because colour and
	// alpha use the same factors.
	int src, dst;
};

void PrintTo(const CompositeCase& c, std::ostream* os) {
	*os << "operation " << c.op;
}

class CompositeTest : public StateTest, public ::testing::WithParamInterface<CompositeCase> {};

TEST_P(CompositeTest, GivesPorterDuffFactors) {
	nvgGlobalCompositeOperation(vg, GetParam().op);
	RecordedFill f;
	RecordedStroke s;
	drawSquare(&f, &s);
	EXPECT_EQ(f.state.compositeOperation, GetParam().op);
	EXPECT_EQ(f.state.blend.srcRGB, GetParam().src);
	EXPECT_EQ(f.state.blend.dstRGB, GetParam().dst);
	EXPECT_EQ(f.state.blend.srcAlpha, GetParam().src);
	EXPECT_EQ(f.state.blend.dstAlpha, GetParam().dst);
}

// No name function is given, so these tests are named by their index, and inserting a case in the
// middle renames those after it.
INSTANTIATE_TEST_SUITE_P(Drawing, CompositeTest, ::testing::Values(
	CompositeCase{NVG_SOURCE_OVER, NVG_ONE, NVG_ONE_MINUS_SRC_ALPHA},
	CompositeCase{NVG_SOURCE_IN, NVG_DST_ALPHA, NVG_ZERO},
	CompositeCase{NVG_SOURCE_OUT, NVG_ONE_MINUS_DST_ALPHA, NVG_ZERO},
	CompositeCase{NVG_ATOP, NVG_DST_ALPHA, NVG_ONE_MINUS_SRC_ALPHA},
	CompositeCase{NVG_DESTINATION_OVER, NVG_ONE_MINUS_DST_ALPHA, NVG_ONE},
	CompositeCase{NVG_DESTINATION_IN, NVG_ZERO, NVG_SRC_ALPHA},
	CompositeCase{NVG_DESTINATION_OUT, NVG_ZERO, NVG_ONE_MINUS_SRC_ALPHA},
	CompositeCase{NVG_DESTINATION_ATOP, NVG_ONE_MINUS_DST_ALPHA, NVG_SRC_ALPHA},
	CompositeCase{NVG_LIGHTER, NVG_ONE, NVG_ONE},
	CompositeCase{NVG_COPY, NVG_ONE, NVG_ZERO},
	CompositeCase{NVG_XOR, NVG_ONE_MINUS_DST_ALPHA, NVG_ONE_MINUS_SRC_ALPHA}
));

TEST_F(StateTest, CompositeConstantsHaveTheHostsValues) {
	// Dumps print these constants as plain numbers, for example 2 for NVG_CW and 8 for
	// NVG_LIGHTER, so a changed value would also change recorded output.
	EXPECT_EQ(NVG_SOURCE_OVER, 0);
	EXPECT_EQ(NVG_LIGHTER, 8);
	EXPECT_EQ(NVG_XOR, 10);
	EXPECT_EQ(NVG_CCW, 1);
	EXPECT_EQ(NVG_CW, 2);
	EXPECT_EQ(NVG_ALIGN_BASELINE, 64);
}

TEST_F(StateTest, UnknownCompositeOperationSaysSoAndDrawsOver) {
	testing::internal::CaptureStderr();
	nvgGlobalCompositeOperation(vg, 42);
	// The same unknown value again must add no second message.
	nvgGlobalCompositeOperation(vg, 42);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "nvgGlobalCompositeOperation: unknown operation 42, drawing with NVG_SOURCE_OVER\n");
	RecordedFill f;
	RecordedStroke s;
	drawSquare(&f, &s);
	// The fallback is stored in place of the unknown number, so the backend never sees 42.
	EXPECT_EQ(f.state.compositeOperation, NVG_SOURCE_OVER);
}

TEST_F(StateTest, BlendFunctionsAreStoredAsGiven) {
	// The four factors are all different, so two swapped slots can't go unnoticed.
	nvgGlobalCompositeBlendFuncSeparate(vg, NVG_SRC_ALPHA, NVG_ONE, NVG_ZERO, NVG_DST_COLOR);
	RecordedFill f;
	RecordedStroke s;
	drawSquare(&f, &s);
	// With explicit factors no named operation applies, and -1 says so. A backend has to use the
	// blend factors here, not look the operation up.
	EXPECT_EQ(f.state.compositeOperation, -1);
	EXPECT_EQ(f.state.blend.srcRGB, NVG_SRC_ALPHA);
	EXPECT_EQ(f.state.blend.dstRGB, NVG_ONE);
	EXPECT_EQ(f.state.blend.srcAlpha, NVG_ZERO);
	EXPECT_EQ(f.state.blend.dstAlpha, NVG_DST_COLOR);

	// The short form sets colour and alpha alike, replacing both alpha factors stored by the call
	// above.
	nvgGlobalCompositeBlendFunc(vg, NVG_ONE, NVG_ZERO);
	drawSquare(&f, &s);
	EXPECT_EQ(f.state.blend.srcAlpha, NVG_ONE);
	EXPECT_EQ(f.state.blend.dstAlpha, NVG_ZERO);
}

TEST_F(StateTest, GlobalAlphaAndAntiAliasReachTheBackend) {
	nvgGlobalAlpha(vg, 0.25f);
	nvgShapeAntiAlias(vg, 0);
	RecordedFill f;
	RecordedStroke s;
	drawSquare(&f, &s);
	EXPECT_FLOAT_EQ(f.state.globalAlpha, 0.25f);
	EXPECT_FLOAT_EQ(s.state.globalAlpha, 0.25f);
	EXPECT_FALSE(f.state.antiAlias);
	// The paint itself keeps its colour; the backend applies the alpha.
	EXPECT_FLOAT_EQ(f.state.paint.innerColor.a, 1.f);
}

// Colours

struct ColorCase {
	const char* name;
	// Computed while the list of cases is built, so the test body only compares the result.
	NVGcolor color;
	float r, g, b, a;
};

void PrintTo(const ColorCase& c, std::ostream* os) {
	*os << c.name;
}

// The colour functions need no context, so this does without the drawing fixture.
class ColorTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorTest, Components) {
	const ColorCase& c = GetParam();
	expectColorNear(c.color, nvgRGBAf(c.r, c.g, c.b, c.a), 1e-6f);
}

// Bytes are divided by 255, so 51 gives 0.2 and 102 gives 0.4. A blend position of 3 is limited to
// 1, the second colour. Hue is a fraction of a full turn that wraps: -1/3 is the same as 2/3,
// which is blue. Without saturation the hue has no effect and the lightness becomes the grey
// level; at lightness 1 even a fully saturated red is white.
INSTANTIATE_TEST_SUITE_P(Drawing, ColorTest, ::testing::Values(
	ColorCase{"rgbDividesBytesBy255", nvgRGB(255, 51, 0), 1, 0.2f, 0, 1},
	ColorCase{"rgbaKeepsAlpha", nvgRGBA(0, 0, 255, 102), 0, 0, 1, 0.4f},
	ColorCase{"rgbf", nvgRGBf(0.1f, 0.2f, 0.3f), 0.1f, 0.2f, 0.3f, 1},
	ColorCase{"rgbaf", nvgRGBAf(0.1f, 0.2f, 0.3f, 0.4f), 0.1f, 0.2f, 0.3f, 0.4f},
	ColorCase{"lerpHalfway", nvgLerpRGBA(nvgRGBf(0, 0, 0), nvgRGBAf(1, 0.5f, 0, 0), 0.5f), 0.5f, 0.25f, 0, 0.5f},
	ColorCase{"lerpClampsU", nvgLerpRGBA(nvgRGBf(0, 0, 0), nvgRGBf(1, 1, 1), 3.f), 1, 1, 1, 1},
	ColorCase{"transRGBA", nvgTransRGBA(nvgRGB(255, 0, 0), 51), 1, 0, 0, 0.2f},
	ColorCase{"transRGBAf", nvgTransRGBAf(nvgRGB(255, 0, 0), 0.5f), 1, 0, 0, 0.5f},
	ColorCase{"hslRed", nvgHSL(0, 1, 0.5f), 1, 0, 0, 1},
	ColorCase{"hslGreenAtAThird", nvgHSL(1.f / 3.f, 1, 0.5f), 0, 1, 0, 1},
	ColorCase{"hslBlueWrapsNegativeHue", nvgHSL(-1.f / 3.f, 1, 0.5f), 0, 0, 1, 1},
	ColorCase{"hslGreyWithoutSaturation", nvgHSL(0.7f, 0, 0.25f), 0.25f, 0.25f, 0.25f, 1},
	ColorCase{"hslaAlphaByte", nvgHSLA(0, 1, 1, 0), 1, 1, 1, 0}
), ostreltest::caseName<ColorCase>);

} // namespace
