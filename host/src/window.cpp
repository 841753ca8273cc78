/*
 * Loads fonts and pictures through per-filename caches on the window, which also owns the drawing
 * context. The static load() functions forward to the current window, which returns the live
 * object for that name or reads the file anew. A failed load still yields an object, so callers
 * must check its handle.
 */
#include <window.hpp>
#include <app.hpp>
#include <app/common.hpp>
#include <headless/Drawing.hpp>

namespace rack {

Font::Font() {}

Font::~Font() {
	// NanoVG keeps fonts for the life of the context; nothing to release.
}

void Font::loadFile(const std::string& filename, NVGcontext* vg) {
	this->vg = vg;
	handle = vg ? nvgCreateFont(vg, filename.c_str(), filename.c_str()) : -1;
	// Zero is a valid NanoVG font handle; failure is -1.
	if (handle < 0)
		std::fprintf(stderr, "Failed to load font %s\n", filename.c_str());
}

std::shared_ptr<Font> Font::load(const std::string& filename) {
	return APP->window->loadFont(filename);
}

Svg::~Svg() {
	// nsvgDelete() accepts null, so a failed load needs no check.
	nsvgDelete(handle);
}

void Svg::loadFile(const std::string& filename) {
	handle = nsvgParseFromFile(filename.c_str(), "px", app::SVG_DPI);
	if (!handle)
		std::fprintf(stderr, "Failed to load SVG %s\n", filename.c_str());
}

std::shared_ptr<Svg> Svg::load(const std::string& filename) {
	return APP->window->loadSvg(filename);
}

Window::Window() {
	vg = headless::createContext(nullptr);
}

Window::~Window() {
	headless::deleteContext(vg);
}

math::Vec Window::getMousePos() {
	return math::Vec();
}

namespace window_state {
int mods = 0;
}

int Window::getMods() {
	return window_state::mods;
}

std::shared_ptr<Font> Window::loadFont(const std::string& filename) {
	// The cache does not keep the font alive: once its last user lets go, lock() gives null and
	// the file is loaded again.
	std::shared_ptr<Font> font = fontCache[filename].lock();
	if (!font) {
		font = std::make_shared<Font>();
		font->loadFile(filename, vg);
		fontCache[filename] = font;
	}
	return font;
}

std::shared_ptr<Svg> Window::loadSvg(const std::string& filename) {
	std::shared_ptr<Svg> svg = svgCache[filename].lock();
	if (!svg) {
		svg = std::make_shared<Svg>();
		svg->loadFile(filename);
		svgCache[filename] = svg;
	}
	return svg;
}

} // namespace rack
