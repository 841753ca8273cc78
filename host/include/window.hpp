// The host window: its drawing context and the caches of fonts and SVGs.
#pragma once
#include <common.hpp>
#include <math.hpp>
#include <nanovg.h>
#include <nanosvg.h>

namespace rack {

/** A font loaded into the window's drawing context. */
struct Font {
	NVGcontext* vg = NULL;
	/** The context's handle of the font, -1 when loading failed. */
	int handle = -1;
	Font();
	~Font();
	/** Loads the file with nvgCreateFont, naming the font after its path. */
	void loadFile(const std::string& filename, NVGcontext* vg);
	/** Same as APP->window->loadFont(). */
	static std::shared_ptr<Font> load(const std::string& filename);
};

/** A parsed SVG. */
struct Svg {
	/** The parsed picture, NULL when the file could not be parsed. Owned; released with the Svg. */
	NSVGimage* handle = NULL;
	~Svg();
	/** Parses the file in pixels at the host's SVG resolution. */
	void loadFile(const std::string& filename);
	/** Same as APP->window->loadSvg(). */
	static std::shared_ptr<Svg> load(const std::string& filename);
};

struct Window {
	NVGcontext* vg = NULL;
	/** Fonts and SVGs stay cached while any holder keeps them alive. A failed load is cached too. */
	std::map<std::string, std::weak_ptr<Font>> fontCache;
	std::map<std::string, std::weak_ptr<Svg>> svgCache;

	Window();
	~Window();
	math::Vec getMousePos();
	/** The keyboard modifiers held down (shift, control, ...). */
	int getMods();
	/** Returns the cached font of that path, loading it when no holder keeps one alive. */
	std::shared_ptr<Font> loadFont(const std::string& filename);
	/** Returns the cached SVG of that path, parsing it when no holder keeps one alive. */
	std::shared_ptr<Svg> loadSvg(const std::string& filename);
};

} // namespace rack
