// A drawing context with a Cairo image attached, and ways to read what landed
// in the image. Tests draw only through the nvg* functions, as widgets do.
#pragma once
#include <gtest/gtest.h>
#include <headless/CairoBackend.hpp>
#include <headless/Drawing.hpp>
#include <nanovg.h>

#include "CaseName.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace headless {
inline void PrintTo(const Rgba8& p, std::ostream* os) {
	*os << "rgba(" << (int) p.r << ", " << (int) p.g << ", " << (int) p.b << ", " << (int) p.a << ")";
}
} // namespace headless

namespace rastertest {

static const float PI = 3.14159265358979323846f;

/** An image pixel, (0, 0) at the top left; its centre is at (x + 0.5, y + 0.5). */
struct Px {
	int x, y;
};

inline std::ostream& operator<<(std::ostream& os, const Px& p) {
	return os << "(" << p.x << ", " << p.y << ")";
}

/** The smallest box holding every pixel with some ink (alpha > 0) in a region; empty when none has. */
struct InkBox {
	int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
	int count = 0;
	bool empty() const { return count == 0; }
	int height() const { return y1 - y0 + 1; }
};

class RasterTest : public ::testing::Test {
protected:
	std::unique_ptr<headless::CairoBackend> image;
	NVGcontext* vg = nullptr;

	void SetUp() override { attach(100, 100); }
	void TearDown() override { headless::deleteContext(vg); }

	/** A new image of width × height device pixels at scale, and a new context drawing into it. */
	void attach(float width, float height, float scale = 1.f, NVGcolor clear = nvgRGBA(0, 0, 0, 0)) {
		if (vg)
			headless::deleteContext(vg);
		image.reset(new headless::CairoBackend(width, height, scale, clear));
		vg = headless::createContext(image.get());
	}

	headless::Rgba8 at(Px p) const { return image->pixel(p.x, p.y); }
	/** Mostly covered: more than half opaque. */
	bool inked(Px p) const { return at(p).a > 127; }
	/** Not touched at all. */
	bool clear(Px p) const { return at(p).a == 0; }

	InkBox ink(int x0, int y0, int x1, int y1) const {
		InkBox box;
		for (int y = y0; y < y1; y++) {
			for (int x = x0; x < x1; x++) {
				if (image->pixel(x, y).a == 0)
					continue;
				if (box.count == 0) {
					box.x0 = box.x1 = x;
					box.y0 = box.y1 = y;
				}
				box.x0 = std::min(box.x0, x);
				box.x1 = std::max(box.x1, x);
				box.y0 = std::min(box.y0, y);
				box.y1 = std::max(box.y1, y);
				box.count++;
			}
		}
		return box;
	}
	InkBox inkEverywhere() const { return ink(0, 0, image->widthPx(), image->heightPx()); }

	void fillRect(float x, float y, float w, float h, NVGcolor color) {
		nvgBeginPath(vg);
		nvgRect(vg, x, y, w, h);
		nvgFillColor(vg, color);
		nvgFill(vg);
	}
};

/** Each channel within tolerance of expected. */
inline ::testing::AssertionResult near(const headless::Rgba8& actual, const headless::Rgba8& expected, int tolerance) {
	const unsigned char a[4] = {actual.r, actual.g, actual.b, actual.a};
	const unsigned char e[4] = {expected.r, expected.g, expected.b, expected.a};
	for (int i = 0; i < 4; i++) {
		if (std::abs((int) a[i] - (int) e[i]) > tolerance) {
			return ::testing::AssertionFailure() << ::testing::PrintToString(actual) << " is not within " << tolerance << " of "
			                                     << ::testing::PrintToString(expected);
		}
	}
	return ::testing::AssertionSuccess();
}

inline headless::Rgba8 rgba(int r, int g, int b, int a) {
	return headless::Rgba8{(unsigned char) r, (unsigned char) g, (unsigned char) b, (unsigned char) a};
}

} // namespace rastertest
