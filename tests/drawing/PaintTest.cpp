// Paints: the fields gradients are made of, the colours they give under the
// paint model a rasterizer follows, and images, which this host lacks.
#include "DrawingFixture.hpp"

using namespace drawingtest;

namespace {

// Shares one pair of end colours and a way to read back the paint that reaches the backend, so the
// tests can check a paint both as returned and as drawn.
class PaintTest : public DrawingTest {
protected:
	const NVGcolor inner = nvgRGBAf(1, 0, 0, 1);
	// Differs from inner in alpha as well as in hue, so a blend that left alpha out would be
	// noticed: halfway between the two is (0.5, 0, 0.5, 0.75).
	const NVGcolor outer = nvgRGBAf(0, 0, 1, 0.5f);

	/** The paint the next fill is drawn with, in device coordinates. */
	NVGpaint filledPaint() {
		// Clearing first makes fills()[0] the fill drawn here and not one left from an earlier
		// call.
		recorder.clear();
		nvgBeginPath(vg);
		nvgRect(vg, 0, 0, 1, 1);
		nvgFill(vg);
		NVGpaint none;
		std::memset(&none, 0, sizeof(none));
		// With no fill recorded the zeroed paint is returned, so the caller's checks fail on
		// values instead of reading past the end of an empty list.
		return recorder.fills().empty() ? none : recorder.fills()[0].state.paint;
	}
};

struct RadialCase {
	const char* name;
	float cx, cy, inr, outr;
	// Expected results: the radius is the mean of inr and outr, and the feather is their
	// difference but at least 1. For 5 and 20 that gives 12.5 and 15; for the reversed pair 10 and
	// 2 the difference is -8, so the feather becomes 1.
	float radius, feather;
};

void PrintTo(const RadialCase& c, std::ostream* os) {
	*os << c.name;
}

class RadialGradientTest : public PaintTest, public ::testing::WithParamInterface<RadialCase> {};

TEST_P(RadialGradientTest, Fields) {
	const RadialCase& c = GetParam();
	NVGpaint p = nvgRadialGradient(vg, c.cx, c.cy, c.inr, c.outr, inner, outer);
	// A radial gradient has no direction, so its transform is a bare translation to the centre.
	const float xform[6] = {1, 0, 0, 1, c.cx, c.cy};
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(p.xform[i], xform[i]) << i;
	// With both half sizes equal to the corner radius, the rounded box the paint describes is a
	// circle.
	EXPECT_EQ(p.extent[0], c.radius);
	EXPECT_EQ(p.extent[1], c.radius);
	EXPECT_EQ(p.radius, c.radius);
	EXPECT_EQ(p.feather, c.feather);
	EXPECT_EQ(p.image, 0);
	// The tolerance is zero because the colours must pass through unchanged, without any
	// arithmetic.
	expectColorNear(p.innerColor, inner, 0);
	expectColorNear(p.outerColor, outer, 0);
}

INSTANTIATE_TEST_SUITE_P(Drawing, RadialGradientTest, ::testing::Values(
	RadialCase{"lightHalo", 5, 5, 5, 20, 12.5f, 15},
	RadialCase{"fromTheCentre", -2, 3, 0, 8, 4, 8},
	RadialCase{"thinRingFeathersOnePixel", 0, 0, 10, 10.5f, 10.25f, 1},
	RadialCase{"reversedRadiiFeatherOnePixel", 0, 0, 10, 2, 6, 1}
), ostreltest::caseName<RadialCase>);

TEST_F(PaintTest, RadialGradientGoesFromInnerAtInrToOuterAtOutr) {
	NVGpaint p = nvgRadialGradient(vg, 10, 10, 4, 12, inner, outer);
	expectColorNear(paintAt(p, 10, 10), inner);
	expectColorNear(paintAt(p, 14, 10), inner);
	expectColorNear(paintAt(p, 10, 22), outer);
	expectColorNear(paintAt(p, 10, 8), inner);
	// This point is 8 from the centre, midway between the radii 4 and 12, so the colours mix in
	// equal parts.
	expectColorNear(paintAt(p, 18, 10), nvgLerpRGBA(inner, outer, 0.5f));
}

TEST_F(PaintTest, LinearGradientRunsAlongItsDirectionOnly) {
	NVGpaint p = nvgLinearGradient(vg, 10, 0, 10, 40, inner, outer);
	expectColorNear(paintAt(p, 10, 0), inner);
	expectColorNear(paintAt(p, 10, 40), outer);
	expectColorNear(paintAt(p, 10, 20), nvgLerpRGBA(inner, outer, 0.5f));
	// 30 of 40 units along gives 0.75. The x of 500 is far to the side and must make no
	// difference, as the gradient runs along y.
	expectColorNear(paintAt(p, 500, 30), nvgLerpRGBA(inner, outer, 0.75f));
	// Points before the start or past the end take the nearer end colour; the blend isn't
	// extrapolated.
	expectColorNear(paintAt(p, -3, -100), inner);
	expectColorNear(paintAt(p, 0, 100), outer);
}

TEST_F(PaintTest, BoxGradientFeathersAcrossTheRoundedEdge) {
	NVGpaint p = nvgBoxGradient(vg, 0, 0, 40, 20, 5, 4, inner, outer);
	// The paint's origin is the middle of the box, and the extents are half its sides: 40 by 20
	// gives a centre of (20, 10).
	EXPECT_EQ(p.xform[4], 20.f);
	EXPECT_EQ(p.xform[5], 10.f);
	EXPECT_EQ(p.extent[0], 20.f);
	EXPECT_EQ(p.extent[1], 10.f);
	EXPECT_EQ(p.radius, 5.f);
	EXPECT_EQ(p.feather, 4.f);
	expectColorNear(paintAt(p, 20, 10), inner);
	// On the edge of the box the feather is half done, since it spreads to both sides of the
	// outline.
	expectColorNear(paintAt(p, 40, 10), nvgLerpRGBA(inner, outer, 0.5f));
	expectColorNear(paintAt(p, 20, 40), outer);
	// A feather below one pixel is raised to 1, here from 0.2.
	EXPECT_EQ(nvgBoxGradient(vg, 0, 0, 1, 1, 0, 0.2f, inner, outer).feather, 1.f);
}

TEST_F(PaintTest, PaintsKeepTheTransformInForceWhenTheyAreSet) {
	nvgTranslate(vg, 100, 0);
	nvgFillPaint(vg, nvgRadialGradient(vg, 5, 5, 0, 10, inner, outer));
	// Comes after the paint was set, so it must move the shape but not the paint: x stays at 100 +
	// 5 = 105 instead of 155.
	nvgTranslate(vg, 50, 0);
	NVGpaint p = filledPaint();
	EXPECT_EQ(p.xform[4], 105.f);
	EXPECT_EQ(p.xform[5], 5.f);

	// A plain colour is a paint with both colours alike.
	nvgFillColor(vg, nvgRGBA(0, 255, 0, 255));
	p = filledPaint();
	expectColorNear(p.innerColor, nvgRGBf(0, 1, 0), 0);
	expectColorNear(p.outerColor, nvgRGBf(0, 1, 0), 0);
	expectColorNear(paintAt(p, 1000, -7), nvgRGBf(0, 1, 0), 0);

	// This gradient runs straight down, so it adds no x offset of its own and xform[4] shows just
	// the two translations, 100 + 50.
	nvgStrokePaint(vg, nvgLinearGradient(vg, 0, 0, 0, 1, inner, outer));
	recorder.clear();
	// No path is begun here. The stroke uses the rectangle left by filledPaint, because clearing
	// the recorder doesn't touch the context's path.
	nvgStroke(vg);
	ASSERT_EQ(recorder.strokes().size(), 1u);
	EXPECT_EQ(recorder.strokes()[0].state.paint.xform[4], 150.f) << "translated by both";
}

TEST_F(PaintTest, ImagesAreNotSupportedAndSayItOncePerFunction) {
	testing::internal::CaptureStderr();
	EXPECT_EQ(nvgCreateImage(vg, "knob.png", 0), 0);
	// The repeated call must add no second line to the captured text below.
	EXPECT_EQ(nvgCreateImage(vg, "knob.png", 0), 0);
	unsigned char pixels[16] = {};
	EXPECT_EQ(nvgCreateImageRGBA(vg, 2, 2, 0, pixels), 0);
	EXPECT_EQ(nvgCreateImageMem(vg, 0, pixels, 16), 0);
	// Starting from -1 shows that nvgImageSize really writes its zeros.
	int w = -1, h = -1;
	nvgImageSize(vg, 3, &w, &h);
	nvgUpdateImage(vg, 3, pixels);
	nvgDeleteImage(vg, 3);
	NVGpaint pattern = nvgImagePattern(vg, 0, 0, 10, 10, 0, 3, 1);
	nvgImagePattern(vg, 0, 0, 10, 10, 0, 3, 1);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(err,
	          "not supported by this host: nvgCreateImage\n"
	          "not supported by this host: nvgCreateImageRGBA\n"
	          "not supported by this host: nvgCreateImageMem\n"
	          "not supported by this host: nvgImageSize\n"
	          "not supported by this host: nvgUpdateImage\n"
	          "not supported by this host: nvgDeleteImage\n"
	          "not supported by this host: nvgImagePattern\n");
	EXPECT_EQ(w, 0);
	EXPECT_EQ(h, 0);
	// The pattern still carries the image number and size it was given, although the image can't
	// be drawn.
	EXPECT_EQ(pattern.image, 3);
	EXPECT_EQ(pattern.extent[0], 10.f);

	// An image paint draws nothing, and the calls are still recorded.
	nvgFillPaint(vg, pattern);
	recorder.clear();
	nvgBeginPath(vg);
	nvgRect(vg, 0, 0, 10, 10);
	nvgFill(vg);
	EXPECT_TRUE(recorder.fills().empty());
	EXPECT_EQ(recorder.count("nvgFill"), 1u);
}

} // namespace
