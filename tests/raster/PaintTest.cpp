// Gradients, global alpha and composite operations, read back as pixels.
#include "RasterFixture.hpp"

#include <cmath>

using namespace rastertest;

namespace {

using PaintTest = RasterTest;

const NVGcolor WHITE = nvgRGBA(255, 255, 255, 255);
const NVGcolor BLACK = nvgRGBA(0, 0, 0, 255);

void fillAllWith(NVGcontext* vg, NVGpaint paint) {
	nvgBeginPath(vg);
	nvgRect(vg, 0, 0, 100, 100);
	nvgFillPaint(vg, paint);
	nvgFill(vg);
}

// From radius 10 to 40 the colour runs linearly from inner to outer: at the pixel centre
// (50.5, 74.5), 24.5 from the centre, it is 0.483 of the way.
TEST_F(PaintTest, radialGradientRunsFromInnerToOuterRadius) {
	fillAllWith(vg, nvgRadialGradient(vg, 50, 50, 10, 40, WHITE, BLACK));
	EXPECT_TRUE(near(at({50, 50}), rgba(255, 255, 255, 255), 0));
	EXPECT_TRUE(near(at({55, 50}), rgba(255, 255, 255, 255), 0));
	EXPECT_TRUE(near(at({50, 74}), rgba(132, 132, 132, 255), 1));
	EXPECT_TRUE(near(at({50, 91}), rgba(0, 0, 0, 255), 0));
	EXPECT_TRUE(near(at({2, 2}), rgba(0, 0, 0, 255), 0));
}

// Colours mix premultiplied by their alpha: a fade to transparent black keeps its hue and only
// loses opacity, where mixing straight colours would darken it to a dull red halfway.
TEST_F(PaintTest, fadeToTransparentKeepsItsHue) {
	fillAllWith(vg, nvgRadialGradient(vg, 50, 50, 10, 40, nvgRGBA(255, 0, 0, 255), nvgRGBA(0, 0, 0, 0)));
	EXPECT_TRUE(near(at({50, 74}), rgba(255, 0, 0, 132), 2));
	EXPECT_TRUE(clear({2, 2}));
}

// From x = 20 to x = 80: the pixel centre 49.5 is 0.4917 of the way.
TEST_F(PaintTest, linearGradientRunsBetweenItsEnds) {
	fillAllWith(vg, nvgLinearGradient(vg, 20, 0, 80, 0, BLACK, WHITE));
	EXPECT_TRUE(near(at({10, 30}), rgba(0, 0, 0, 255), 0));
	EXPECT_TRUE(near(at({49, 30}), rgba(125, 125, 125, 255), 1));
	EXPECT_TRUE(near(at({49, 90}), rgba(125, 125, 125, 255), 1));
	EXPECT_TRUE(near(at({90, 30}), rgba(255, 255, 255, 255), 0));
}

TEST_F(PaintTest, linearGradientFollowsTheTransform) {
	nvgTranslate(vg, 50, 50);
	nvgRotate(vg, 3.14159265f / 2);
	nvgTranslate(vg, -50, -50);
	// Left to right in the rotated frame is top to bottom on screen.
	fillAllWith(vg, nvgLinearGradient(vg, 20, 0, 80, 0, BLACK, WHITE));
	EXPECT_TRUE(near(at({30, 10}), rgba(0, 0, 0, 255), 0));
	EXPECT_TRUE(near(at({30, 49}), rgba(125, 125, 125, 255), 1));
	EXPECT_TRUE(near(at({30, 90}), rgba(255, 255, 255, 255), 0));
}

// Inner colour well inside the box, outer colour beyond its feather, the edge itself halfway.
TEST_F(PaintTest, boxGradientFadesAcrossTheBoxEdge) {
	fillAllWith(vg, nvgBoxGradient(vg, 30, 30, 40, 40, 5, 10, WHITE, BLACK));
	EXPECT_TRUE(near(at({50, 50}), rgba(255, 255, 255, 255), 0));
	EXPECT_TRUE(near(at({30, 50}), rgba(140, 140, 140, 255), 3));
	EXPECT_TRUE(near(at({10, 50}), rgba(0, 0, 0, 255), 0));
	EXPECT_TRUE(near(at({5, 5}), rgba(0, 0, 0, 255), 0));
}

TEST_F(PaintTest, globalAlphaScalesPlainAndGradientPaints) {
	nvgGlobalAlpha(vg, 0.5f);
	fillRect(0, 0, 50, 100, WHITE);
	nvgBeginPath(vg);
	nvgRect(vg, 50, 0, 50, 50);
	nvgFillPaint(vg, nvgLinearGradient(vg, 50, 0, 100, 0, WHITE, BLACK));
	nvgFill(vg);
	nvgBeginPath(vg);
	nvgRect(vg, 50, 50, 50, 50);
	nvgFillPaint(vg, nvgRadialGradient(vg, 75, 75, 5, 10, nvgRGBA(0, 0, 255, 255), nvgRGBA(0, 0, 255, 0)));
	nvgFill(vg);
	EXPECT_TRUE(near(at({25, 50}), rgba(255, 255, 255, 128), 1));
	EXPECT_TRUE(near(at({75, 25}), rgba(125, 125, 125, 128), 2));
	EXPECT_TRUE(near(at({75, 75}), rgba(0, 0, 255, 128), 1));
}

TEST_F(PaintTest, lighterAddsTwoHalfGreysToFull) {
	nvgGlobalCompositeOperation(vg, NVG_LIGHTER);
	fillRect(0, 0, 100, 100, nvgRGBA(128, 128, 128, 255));
	fillRect(0, 0, 50, 100, nvgRGBA(128, 128, 128, 255));
	EXPECT_TRUE(near(at({25, 50}), rgba(255, 255, 255, 255), 1));
	// Where it drew once, once is what it adds.
	EXPECT_TRUE(near(at({75, 50}), rgba(128, 128, 128, 255), 1));
}

/** Half-transparent red drawn with an operation over opaque blue. */
struct CompositeCase {
	const char* name;
	int op;
	headless::Rgba8 inside;
};

std::ostream& operator<<(std::ostream& os, const CompositeCase& c) {
	return os << c.name;
}

class CompositeTest : public RasterTest, public ::testing::WithParamInterface<CompositeCase> {};

// Every operation changes only what the shape covers: outside it the blue stays, also for the
// operations Cairo would otherwise apply to the whole clip (in, out, destination in and atop).
TEST_P(CompositeTest, combinesUnderTheShapeOnly) {
	attach(100, 100, 1.f, nvgRGBA(0, 0, 255, 255));
	nvgGlobalCompositeOperation(vg, GetParam().op);
	fillRect(20, 20, 40, 40, nvgRGBA(255, 0, 0, 128));
	EXPECT_TRUE(near(at({40, 40}), GetParam().inside, 2));
	EXPECT_TRUE(near(at({80, 80}), rgba(0, 0, 255, 255), 0));
	EXPECT_TRUE(near(at({10, 40}), rgba(0, 0, 255, 255), 0));
}

INSTANTIATE_TEST_SUITE_P(Operations, CompositeTest,
                         ::testing::Values(CompositeCase{"sourceOver", NVG_SOURCE_OVER, rgba(128, 0, 127, 255)},
                                           CompositeCase{"sourceIn", NVG_SOURCE_IN, rgba(255, 0, 0, 128)},
                                           CompositeCase{"sourceOut", NVG_SOURCE_OUT, rgba(0, 0, 0, 0)},
                                           CompositeCase{"atop", NVG_ATOP, rgba(128, 0, 127, 255)},
                                           CompositeCase{"destinationOver", NVG_DESTINATION_OVER, rgba(0, 0, 255, 255)},
                                           CompositeCase{"destinationIn", NVG_DESTINATION_IN, rgba(0, 0, 255, 128)},
                                           CompositeCase{"destinationOut", NVG_DESTINATION_OUT, rgba(0, 0, 255, 127)},
                                           CompositeCase{"destinationAtop", NVG_DESTINATION_ATOP, rgba(0, 0, 255, 128)},
                                           CompositeCase{"lighter", NVG_LIGHTER, rgba(128, 0, 255, 255)},
                                           CompositeCase{"copy", NVG_COPY, rgba(255, 0, 0, 128)},
                                           CompositeCase{"xor", NVG_XOR, rgba(0, 0, 255, 127)}),
                         ostreltest::caseName<CompositeCase>);

// The unbounded operations also stay inside a stroke's band and a gradient's shape.
TEST_F(PaintTest, unboundedOperationsStayInsideStrokesAndGradientFills) {
	attach(100, 100, 1.f, nvgRGBA(0, 0, 255, 255));
	nvgGlobalCompositeOperation(vg, NVG_DESTINATION_IN);
	nvgBeginPath(vg);
	nvgMoveTo(vg, 10, 20);
	nvgLineTo(vg, 90, 20);
	nvgStrokeWidth(vg, 10);
	nvgStrokeColor(vg, nvgRGBA(255, 0, 0, 128));
	nvgStroke(vg);
	EXPECT_TRUE(near(at({50, 20}), rgba(0, 0, 255, 128), 2));
	EXPECT_TRUE(near(at({50, 30}), rgba(0, 0, 255, 255), 0));

	nvgGlobalCompositeOperation(vg, NVG_COPY);
	nvgBeginPath(vg);
	nvgRect(vg, 20, 50, 60, 40);
	nvgFillPaint(vg, nvgLinearGradient(vg, 20, 0, 80, 0, nvgRGBA(255, 0, 0, 255), nvgRGBA(255, 0, 0, 0)));
	nvgFill(vg);
	EXPECT_TRUE(near(at({21, 70}), rgba(255, 0, 0, 249), 2));
	// Nearly transparent red replaced the blue.
	EXPECT_LE(at({79, 70}).a, 3);
	EXPECT_EQ(at({79, 70}).b, 0);
	EXPECT_TRUE(near(at({10, 70}), rgba(0, 0, 255, 255), 0));
	EXPECT_TRUE(near(at({90, 70}), rgba(0, 0, 255, 255), 0));
}

TEST_F(PaintTest, blendFactorsOfANamedOperationDrawAsThatOperation) {
	nvgGlobalCompositeBlendFunc(vg, NVG_ONE, NVG_ONE);
	fillRect(0, 0, 100, 100, nvgRGBA(128, 128, 128, 255));
	fillRect(0, 0, 100, 100, nvgRGBA(128, 128, 128, 255));
	EXPECT_TRUE(near(at({50, 50}), rgba(255, 255, 255, 255), 1));
}

TEST_F(PaintTest, blendFactorsWithoutACairoOperatorSayItOnceAndDrawSourceOver) {
	::testing::internal::CaptureStderr();
	nvgGlobalCompositeBlendFunc(vg, NVG_SRC_ALPHA_SATURATE, NVG_ONE_MINUS_DST_COLOR);
	fillRect(0, 0, 100, 100, nvgRGBA(0, 255, 0, 255));
	fillRect(0, 0, 100, 100, nvgRGBA(0, 255, 0, 255));
	EXPECT_EQ(::testing::internal::GetCapturedStderr(),
	          "not supported by this host: blend factors NVG_SRC_ALPHA_SATURATE, NVG_ONE_MINUS_DST_COLOR (drawn as NVG_SOURCE_OVER)\n");
	EXPECT_TRUE(near(at({50, 50}), rgba(0, 255, 0, 255), 0));
}

} // namespace
