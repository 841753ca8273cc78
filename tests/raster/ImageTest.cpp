// The image itself: its size at a scale, clearing, frames, and PNG files.
#include "RasterFixture.hpp"
#include "TestHost.hpp"

#include <cairo.h>
#include <cmath>
#include <filesystem>
#include <limits>

using namespace rastertest;

namespace {

using ImageTest = RasterTest;

// A requested size and scale, with the pixel size the image must really get, which differs from
// the plain product where the request is rounded or out of range.
struct SizeCase {
	const char* name;
	float width, height, scale;
	int widthPx, heightPx;
	/** What the constructor prints; "" when the size is fine. */
	const char* message;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const SizeCase& c) {
	return os << c.name;
}

class ImageSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ImageSizeTest, isTheDeviceSizeTimesTheScaleRoundedUp) {
	const SizeCase& c = GetParam();
	::testing::internal::CaptureStderr();
	headless::CairoBackend image(c.width, c.height, c.scale);
	// Reading the captured text also ends the capture, so failures reported below reach the real
	// standard error. The comparison is exact: a size that is fine must print nothing at all.
	EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
	EXPECT_EQ(image.widthPx(), c.widthPx);
	EXPECT_EQ(image.heightPx(), c.heightPx);
}

const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();

// Rounding up comes after scaling: 379.42914 at scale 2 is 758.86 and gives 759, where doubling
// the rounded 380 would give 760. Each side is brought into range separately, so a width that is
// not a number becomes 1 while the height stays 10.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ImageSizeTest,
    ::testing::Values(SizeCase{"whole", 120, 80, 1, 120, 80, ""}, SizeCase{"doubled", 120, 80, 2, 240, 160, ""},
                      // A panel is 379.42914 pixels high.
                      SizeCase{"fractional", 30.4f, 379.42914f, 1, 31, 380, ""},
                      SizeCase{"fractionalDoubled", 30.4f, 379.42914f, 2, 61, 759, ""},
                      SizeCase{"badScale", 20, 10, 0, 20, 10, "CairoBackend: scale 0 is not a positive number; drawing at scale 1\n"},
                      SizeCase{"nanWidth", NOT_A_NUMBER, 10, 1, 1, 10,
                               "CairoBackend: an image of nan x 10 pixels is out of range (1 to 32767 pixels a side); drawing into 1 x 10\n"},
                      SizeCase{"tooLarge", 40000, 10, 1, 32767, 10,
                               "CairoBackend: an image of 40000 x 10 pixels is out of range (1 to 32767 pixels a side); drawing into 32767 x 10\n"}),
    ostreltest::caseName<SizeCase>);

// Shapes are given in unscaled units and checked in image pixels. The circle's lower edge lies at
// row 60, so row 58 is inked and row 61 is not; (69, 59) lies inside its bounding square but about
// 27 pixels from the centre, which a filled square would ink. The stroke spans 34 to 36 in units,
// rows 68 to 72 in the image.
TEST_F(ImageTest, scaleTwoDrawsTheSameShapeTwiceAsLarge) {
	attach(50, 40, 2);
	nvgBeginPath(vg);
	nvgCircle(vg, 25, 20, 10);
	nvgFillColor(vg, nvgRGBA(255, 0, 0, 255));
	nvgFill(vg);
	nvgBeginPath(vg);
	nvgMoveTo(vg, 0, 35);
	nvgLineTo(vg, 50, 35);
	nvgStrokeWidth(vg, 2);
	nvgStroke(vg);
	// The circle has radius 20 image pixels around (50, 40).
	EXPECT_TRUE(inked({50, 40}));
	EXPECT_TRUE(inked({50, 58}));
	EXPECT_TRUE(clear({50, 61}));
	EXPECT_TRUE(clear({69, 59}));
	// The stroke is 4 image pixels wide around row 70.
	EXPECT_TRUE(inked({10, 68}));
	EXPECT_TRUE(inked({10, 71}));
	EXPECT_TRUE(clear({10, 66}));
	EXPECT_TRUE(clear({10, 73}));
}

TEST_F(ImageTest, startsInTheClearColourAndClearReplacesEverything) {
	attach(10, 10, 1, nvgRGBA(0, 0, 255, 255));
	EXPECT_TRUE(near(at({0, 0}), rgba(0, 0, 255, 255), 0));
	EXPECT_TRUE(near(at({9, 9}), rgba(0, 0, 255, 255), 0));
	// The new colour is half transparent on purpose: blended over the opaque blue it would leave
	// blue behind and full alpha, so only a true replacement passes. The tolerance of 1 leaves
	// room for rounding at partial alpha.
	image->clear(nvgRGBA(255, 0, 0, 128));
	EXPECT_TRUE(near(at({5, 5}), rgba(255, 0, 0, 128), 1));
	// Points just outside the 10 x 10 image, left and right, read as clear rather than as an edge
	// pixel.
	EXPECT_TRUE(clear({-1, 0}));
	EXPECT_TRUE(clear({10, 0}));
}

// The cancelled red covers both the green square and untouched ground, so a leak would show at
// either point.
TEST_F(ImageTest, cancelledFrameLeavesTheImageAsItWas) {
	fillRect(0, 0, 50, 50, nvgRGBA(0, 255, 0, 255));
	nvgBeginFrame(vg, 100, 100, 1);
	fillRect(0, 0, 100, 100, nvgRGBA(255, 0, 0, 255));
	nvgCancelFrame(vg);
	EXPECT_TRUE(near(at({25, 25}), rgba(0, 255, 0, 255), 0));
	EXPECT_TRUE(clear({75, 75}));

	// The same drawing, now ended properly, must appear. This shows that the cancel held it back
	// before, and that the context still works after a cancelled frame.
	nvgBeginFrame(vg, 100, 100, 1);
	fillRect(0, 0, 100, 100, nvgRGBA(255, 0, 0, 255));
	nvgEndFrame(vg);
	EXPECT_TRUE(near(at({75, 75}), rgba(255, 0, 0, 255), 0));
}

TEST_F(ImageTest, pngIsWrittenAndReadsBackAtItsSize) {
	attach(60, 30, 2);
	fillRect(0, 0, 30, 30, nvgRGBA(255, 0, 0, 255));
	fillRect(30, 0, 30, 30, nvgRGBA(0, 0, 255, 128));
	std::string path = ostreltest::makeTempDir("raster") + "/panel.png";
	// The marker shows that a successful write leaves the caller's message alone.
	std::string error = "untouched";
	ASSERT_TRUE(image->writePng(path, &error)) << error;
	EXPECT_EQ(error, "untouched");

	cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
	ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS) << cairo_status_to_string(cairo_surface_status(png));
	EXPECT_EQ(cairo_image_surface_get_width(png), 120);
	EXPECT_EQ(cairo_image_surface_get_height(png), 60);
	EXPECT_EQ(cairo_image_surface_get_format(png), CAIRO_FORMAT_ARGB32);
	const unsigned char* data = cairo_image_surface_get_data(png);
	int stride = cairo_image_surface_get_stride(png);
	// The stride counts bytes and may be larger than four times the width, so the row offset is
	// added to the byte pointer before the cast to 32-bit pixels. In this format alpha is in the
	// top byte, followed by red, green and blue.
	auto pixel = [&](int x, int y) { return ((const uint32_t*) (data + (size_t) y * stride))[x]; };
	EXPECT_EQ(pixel(10, 10), 0xffff0000u);
	// Premultiplied: blue 128 at alpha 128.
	EXPECT_EQ(pixel(100, 50), 0x80000080u);
	// The pixel data belongs to the surface, so this must come after the last read through the
	// lambda.
	cairo_surface_destroy(png);
}

// Each failure returns false and replaces the message with the path and the reason. A missing
// directory is not created, and an empty name has a reason of its own instead of a system error
// text.
TEST_F(ImageTest, pngThatCannotBeWrittenSaysWhy) {
	std::string dir = ostreltest::makeTempDir("raster");
	std::string path = dir + "/missing/panel.png";
	std::string error;
	EXPECT_FALSE(image->writePng(path, &error));
	EXPECT_EQ(error, "cannot write PNG file " + path + ": No such file or directory");
	EXPECT_FALSE(std::filesystem::exists(path));

	EXPECT_FALSE(image->writePng(dir, &error));
	EXPECT_EQ(error, "cannot write PNG file " + dir + ": Is a directory");
	EXPECT_FALSE(image->writePng("", &error));
	EXPECT_EQ(error, "cannot write PNG file : the file name is empty");
	// No place for the message is fine too.
	EXPECT_FALSE(image->writePng(path, nullptr));
}

} // namespace
