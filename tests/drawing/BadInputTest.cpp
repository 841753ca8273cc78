// Nonsense from a widget never brings the host down: each call below must
// return and leave the context drawing normally (the sanitizer build checks
// that no undefined behaviour happened on the way).
#include "DrawingFixture.hpp"

#include <climits>
#include <functional>

using namespace drawingtest;

namespace {

// One row of the table below: a label for the test and the calls to make on a context that already
// has a font and an open path.
struct BadCase {
	const char* name;
	std::function<void(NVGcontext*)> call;
};

// GoogleTest finds this overload by the argument's namespace and uses it to show the parameter;
// without it a failure would print the raw bytes of the struct.
void PrintTo(const BadCase& c, std::ostream* os) {
	*os << c.name;
}

// Each case is a test of its own with a new context from FontTest, so the damage one case does
// can't hide or cause a failure in the next.
class BadInputTest : public FontTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadInputTest, IsSurvivedAndDrawingGoesOn) {
	testing::internal::CaptureStderr();
	// The path is opened before the nonsense and filled and stroked after it, so that bad
	// coordinates also go through the drawing steps and not just through the call that took them.
	nvgBeginPath(vg);
	GetParam().call(vg);
	nvgFill(vg);
	nvgStroke(vg);
	recorder.dump();
	// Messages about the nonsense are fine; the sanitizers' reports, which land here too, are not.
	std::string err = testing::internal::GetCapturedStderr();
	// These words are in each report of the undefined behaviour sanitizer, which by default prints
	// and carries on, so the test would otherwise pass.
	EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;

	// A fresh frame draws as usual.
	nvgBeginFrame(vg, 10, 10, 1);
	// A case may have left another font current. The size is not set again: the advance expected
	// below is for 16 px, so the new frame must also have undone sizes such as the -4 one case
	// leaves.
	nvgFontFace(vg, "vera");
	recorder.clear();
	nvgBeginPath(vg);
	nvgRect(vg, 1, 2, 3, 4);
	nvgFill(vg);
	// This one is an assertion because the next line indexes the first fill.
	ASSERT_EQ(recorder.fills().size(), 1u);
	// The rectangle's left edge arrives unscaled. Had the zero scale of singularTransform outlived
	// its frame, this would be 0.
	EXPECT_EQ(recorder.fills()[0].paths[0].commands[0].pts[0], 1.f);
	// From x = 0 the returned pen position is the advance of 'a': 1382 units at 16 px are 9.27
	// pixels, cut to 9.2 and rounded to 9.
	EXPECT_NEAR(nvgText(vg, 0, 0, "a", NULL), VeraBold::advance(VeraBold::ADVANCE_A), 1e-4f);
}

// At namespace scope the lambdas below can use it without a capture.
const float NaN = NAN;

// The cases cover paths, scissors, fonts, text, null pointers and extreme integers. In the hairpin
// case the two legs meet at about 0.1 / 1e6 = 1e-7 radians, so a radius of 5 would touch them some
// 1e8 units from the corner. Cases that spoil the current font and then go on end by choosing
// "vera" again.
INSTANTIATE_TEST_SUITE_P(Drawing, BadInputTest, ::testing::Values(
	BadCase{"arcWithNaNAngles", [](NVGcontext* vg) { nvgArc(vg, 0, 0, 5, NaN, 1, NVG_CW); }},
	BadCase{"arcWithInfiniteSweep", [](NVGcontext* vg) { nvgArc(vg, 0, 0, 5, 0, INFINITY, NVG_CCW); }},
	BadCase{"arcWithUnknownDirection", [](NVGcontext* vg) { nvgArc(vg, 0, 0, 5, 0, 1, 99); }},
	BadCase{"arcToHairpinTooSharpForFloats", [](NVGcontext* vg) { nvgMoveTo(vg, 0, 0); nvgArcTo(vg, 1e6f, 0, 0, 0.1f, 5); }},
	BadCase{"arcToWithNaNRadius", [](NVGcontext* vg) { nvgMoveTo(vg, 0, 0); nvgArcTo(vg, 10, 0, 10, 10, NaN); }},
	BadCase{"roundedRectWithNaNRadius", [](NVGcontext* vg) { nvgRoundedRect(vg, 0, 0, 10, 10, NaN); }},
	BadCase{"singularTransform", [](NVGcontext* vg) { nvgScale(vg, 0, 0); nvgMoveTo(vg, 0, 0); nvgArcTo(vg, 1, 0, 1, 1, 1); nvgIntersectScissor(vg, 0, 0, 1, 1); nvgScissor(vg, 0, 0, 1, 1); nvgIntersectScissor(vg, 0, 0, 1, 1); }},
	BadCase{"nanScissor", [](NVGcontext* vg) { nvgScissor(vg, NaN, 0, NaN, 1); nvgIntersectScissor(vg, 0, NaN, 1, NaN); }},
	BadCase{"quadWithoutAStart", [](NVGcontext* vg) { nvgQuadTo(vg, 1, 1, 2, 2); nvgBezierTo(vg, 1, 1, 2, 2, 3, 3); nvgClosePath(vg); }},
	BadCase{"windingWithoutAPath", [](NVGcontext* vg) { nvgPathWinding(vg, NVG_HOLE); }},
	BadCase{"nanAndHugeFontSizes", [](NVGcontext* vg) { nvgFontSize(vg, NaN); nvgText(vg, 0, 0, "ab", NULL); nvgFontSize(vg, 1e30f); nvgText(vg, 0, 0, "ab", NULL); nvgTextBox(vg, 0, 0, 50, "ab cd", NULL); nvgFontSize(vg, -4); nvgText(vg, 0, 0, "ab", NULL); }},
	BadCase{"textBoxWidths", [](NVGcontext* vg) { nvgTextBox(vg, 0, 0, NaN, "ab cd", NULL); nvgTextBox(vg, 0, 0, -10, "ab cd", NULL); nvgTextBox(vg, 0, 0, INFINITY, "ab cd", NULL); }},
	BadCase{"endBeforeStart", [](NVGcontext* vg) { const char* s = "abc"; nvgText(vg, 0, 0, s + 2, s); nvgTextBox(vg, 0, 0, 10, s + 2, s); float b[4]; nvgTextBounds(vg, 0, 0, s + 2, s, b); nvgTextBoxBounds(vg, 0, 0, 10, s + 2, s, b); }},
	BadCase{"nullStrings", [](NVGcontext* vg) { nvgText(vg, 0, 0, NULL, NULL); nvgTextBox(vg, 0, 0, 10, NULL, NULL); nvgTextBounds(vg, 0, 0, NULL, NULL, NULL); nvgTextBoxBounds(vg, 0, 0, 10, NULL, NULL, NULL); NVGtextRow r[2]; nvgTextBreakLines(vg, NULL, NULL, 10, r, 2); nvgFontFace(vg, NULL); nvgFontFace(vg, "vera"); }},
	BadCase{"nullOutputs", [](NVGcontext* vg) { nvgCurrentTransform(vg, NULL); nvgTextBounds(vg, 0, 0, "a", NULL, NULL); nvgTextBoxBounds(vg, 0, 0, 10, "a", NULL, NULL); nvgImageSize(vg, 1, NULL, NULL); nvgTextBreakLines(vg, "a", NULL, 10, NULL, 2); nvgTextMetrics(vg, NULL, NULL, NULL); }},
	BadCase{"negativeCounts", [](NVGcontext* vg) { NVGglyphPosition p[1]; nvgTextGlyphPositions(vg, 0, 0, "ab", NULL, p, -1); NVGtextRow r[1]; nvgTextBreakLines(vg, "ab", NULL, 10, r, -3); }},
	BadCase{"hugeIntArguments", [](NVGcontext* vg) { nvgFontFaceId(vg, INT_MAX); nvgText(vg, 0, 0, "a", NULL); nvgLineCap(vg, INT_MIN); nvgGlobalCompositeOperation(vg, INT_MIN); nvgFontFace(vg, "vera"); }},
	BadCase{"deepRestoreAndSave", [](NVGcontext* vg) { for (int i = 0; i < 100; i++) nvgRestore(vg); for (int i = 0; i < 100; i++) nvgSave(vg); }},
	BadCase{"fallbackToItselfOrNothing", [](NVGcontext* vg) { nvgAddFallbackFontId(vg, 0, 0); nvgAddFallbackFont(vg, NULL, NULL); for (int i = 0; i < 30; i++) nvgAddFallbackFontId(vg, 0, nvgCreateFont(vg, "more", veraBoldPath().c_str())); nvgText(vg, 0, 0, "\xE4\xB8\xAD", NULL); }}
), ostreltest::caseName<BadCase>);

// Calls that return a value must still give something usable without a context, and the log must
// not fill up when a widget repeats the mistake on each frame.
TEST(DrawingWithoutContext, EveryCallIsIgnoredWithOneMessage) {
	testing::internal::CaptureStderr();
	nvgBeginPath(NULL);
	nvgRect(NULL, 0, 0, 1, 1);
	// Repeated on purpose: the last check needs a second call that stays silent.
	nvgRect(NULL, 0, 0, 1, 1);
	// With nothing drawn the pen stays where it was, so the x passed in comes back.
	EXPECT_EQ(nvgText(NULL, 4, 0, "a", NULL), 4.f);
	EXPECT_EQ(nvgCreateFont(NULL, "a", "b"), -1);
	nvgLinearGradient(NULL, 0, 0, 1, 1, nvgRGB(0, 0, 0), nvgRGB(1, 1, 1));
	headless::deleteContext(NULL);
	EXPECT_EQ(headless::getBackend(NULL), nullptr);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("nvgRect: NULL context; the call is ignored\n"), std::string::npos) << err;
	// The first and last place of the name agree only when it occurs once; the check before has
	// shown that it occurs at all, so this can't pass on two failed searches.
	EXPECT_EQ(err.find("nvgRect"), err.rfind("nvgRect")) << "said once";
}

} // namespace
