// The panels and plots in docs/ are what the build renders: scripts/render-docs.sh
// renders every picture into a scratch folder with the built ostrelrack, and
// each committed picture must hold the same pixels (the PNG bytes may differ).
#include "TestHost.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace ostreltest;

namespace {

// Ends the two failure messages that a new render can cure, a missing picture and a changed one. A
// picture the script doesn't render gets other advice.
const char* REGENERATE = "regenerate the pictures with scripts/render-docs.sh and commit docs/";

// Collects bare file names, without the folder, so that the sets from two different folders can be
// compared directly. Subfolders are not entered, and a folder that doesn't exist makes the
// iterator throw.
std::set<std::string> picturesIn(const std::string& dir) {
	std::set<std::string> names;
	for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
		// The comparison is case-sensitive: a file ending in .PNG is passed over.
		if (entry.path().extension() == ".png")
			names.insert(entry.path().filename().string());
	}
	return names;
}

/** An empty text when both files decode to the same pixels, else what differs. */
std::string pixelDifference(const std::string& committed, const std::string& rendered) {
	// Cairo reports a failed load through the surface's status and never by a null pointer, so
	// both surfaces can be queried, and destroyed at the end, whatever happened here.
	cairo_surface_t* a = cairo_image_surface_create_from_png(committed.c_str());
	cairo_surface_t* b = cairo_image_surface_create_from_png(rendered.c_str());
	std::ostringstream why;
	if (cairo_surface_status(a) != CAIRO_STATUS_SUCCESS || cairo_surface_status(b) != CAIRO_STATUS_SUCCESS) {
		// When neither file decodes, only the committed one is named.
		why << "cannot decode " << (cairo_surface_status(a) != CAIRO_STATUS_SUCCESS ? committed : rendered) << " as PNG";
	}
	else {
		int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
		// The loops below run over the first picture's width and height for both surfaces, so
		// unequal sizes must end here or the smaller one would be read past its end.
		if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b)) {
			why << "it is " << w << "x" << h << ", the render " << cairo_image_surface_get_width(b) << "x"
			    << cairo_image_surface_get_height(b);
		}
		else {
			// Pictures without alpha decode with the top byte undefined.
			auto opaque = [](cairo_surface_t* s) { return cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24; };
			// Filling in the top byte makes a picture without alpha equal to an opaque one with
			// alpha: 0x00102030 in the first and 0xff102030 in the second both compare as
			// 0xff102030.
			auto pixel = [&](cairo_surface_t* s, int x, int y) {
				// The stride counts bytes and may include padding, so the row is found on the byte
				// pointer before the cast to 32-bit pixels.
				uint32_t p = ((const uint32_t*) (cairo_image_surface_get_data(s) + (size_t) y * cairo_image_surface_get_stride(s)))[x];
				return opaque(s) ? (p | 0xff000000u) : p;
			};
			long differing = 0;
			int firstX = -1, firstY = -1;
			for (int y = 0; y < h; y++) {
				for (int x = 0; x < w; x++) {
					// The increment runs for each differing pixel, but its old value is 0 only at
					// the first, whose place is then kept.
					if (pixel(a, x, y) != pixel(b, x, y) && differing++ == 0) {
						firstX = x;
						firstY = y;
					}
				}
			}
			if (differing > 0)
				why << differing << " of " << (long) w * h << " pixels differ, the first at (" << firstX << ", " << firstY << ")";
		}
	}
	cairo_surface_destroy(a);
	cairo_surface_destroy(b);
	return why.str();
}

} // namespace

TEST(Pictures, committedPicturesAreWhatTheBuildRenders) {
	const std::string docs = std::string(OSTREL_SOURCE_DIR) + "/docs";
	const std::string rendered = makeTempDir("docs");
	std::string out, err;
	int status = runCommand("OSTREL_TOOL=" + shellQuoted(toolPath()) + " bash " + shellQuoted(std::string(OSTREL_SOURCE_DIR) + "/scripts/render-docs.sh") +
	                            " " + shellQuoted(rendered),
	                        &out, &err);
	ASSERT_EQ(status, 0) << "scripts/render-docs.sh failed:\n" << out << err;

	std::set<std::string> committed = picturesIn(docs), expected = picturesIn(rendered);
	// With both folders empty, the loops below would pass without comparing anything.
	ASSERT_FALSE(expected.empty()) << "scripts/render-docs.sh rendered nothing";
	for (const std::string& name : expected)
		EXPECT_TRUE(committed.count(name)) << "docs/" << name << " is missing; " << REGENERATE;
	for (const std::string& name : committed)
		EXPECT_TRUE(expected.count(name)) << "docs/" << name << " is no picture scripts/render-docs.sh renders: remove it, or give it an example";
	for (const std::string& name : expected) {
		// The first loop has already reported this one; decoding a file that isn't there would
		// only add a second failure.
		if (!committed.count(name))
			continue;
		std::string difference = pixelDifference(docs + "/" + name, rendered + "/" + name);
		EXPECT_TRUE(difference.empty()) << "docs/" << name << " no longer matches what the build renders (" << difference << "); " << REGENERATE;
	}
}
