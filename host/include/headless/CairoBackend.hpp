// A drawing backend that rasterizes with Cairo into an image in memory, for
// pictures of panels. Attach it to a context from headless::createContext and
// draw through the nvg* functions as a widget does; then read pixels or write a
// PNG.
//
// Coordinates: the context's device coordinates (its pixels, the transform
// applied) are multiplied by the backend's scale to give image pixels, so the
// caller never adds nvgScale for the image's scale itself. Shapes ignore
// nvgBeginFrame's devicePixelRatio; text is laid out with it, as NanoVG does,
// at the image's pixels (see TextRun).
//
// Not thread-safe: use one backend on one thread at a time (the thread that
// draws with its context). Fonts are loaded once per process and shared by
// every backend; that cache is locked.
#pragma once
#include <headless/DrawBackend.hpp>
#include <memory>
#include <string>

namespace headless {

/** One image pixel as bytes, not premultiplied. */
struct Rgba8 {
	unsigned char r, g, b, a;
};

struct CairoBackend : DrawBackend {
	/** An image of width × height device pixels, each drawn as scale × scale image pixels, so the
	image is ceil(width·scale) × ceil(height·scale) pixels, cleared to clearColor (default: transparent).
	A size or scale that is not finite, or an image below 1 or above 32767 pixels a side, is clamped
	to that range, with one line on stderr saying so. */
	explicit CairoBackend(float width, float height, float scale = 1.f, NVGcolor clearColor = NVGcolor{{{0.f, 0.f, 0.f, 0.f}}});
	~CairoBackend() override;
	CairoBackend(const CairoBackend&) = delete;
	CairoBackend& operator=(const CairoBackend&) = delete;

	/** The image size in image pixels. */
	int widthPx() const;
	int heightPx() const;
	/** Image pixels per device pixel, as constructed (after clamping). */
	float scale() const;

	/** Paints the whole image with color (replacing, not blending). */
	void clear(NVGcolor color);
	/** The image pixel at column x, row y (0, 0 is the top left); all zero outside the image. */
	Rgba8 pixel(int x, int y) const;
	/** Writes the image to path as an 8-bit RGBA PNG. On failure returns false, removes what was
	partly written and sets *error (when error is not NULL) to e.g.
	"cannot write PNG file out/panel.png: No such file or directory". */
	bool writePng(const std::string& path, std::string* error = nullptr) const;

	/** Remembers the image, so that cancelFrame can go back to it. */
	void beginFrame(float width, float height, float devicePixelRatio) override;
	/** scale(): text is laid out at image pixels. */
	float pixelsPerUnit() const override;
	/** Puts the image back as it was at beginFrame. */
	void cancelFrame() override;
	void endFrame() override;
	void fill(const PathList& paths, const DrawState& state) override;
	void stroke(const PathList& paths, const DrawState& state, const StrokeStyle& style) override;
	void text(const TextRun& run, const DrawState& state) override;

private:
	struct Impl;
	std::unique_ptr<Impl> impl;
};

} // namespace headless
