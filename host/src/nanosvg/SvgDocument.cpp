// The nanosvg entry points: reading a document, walking its tree, and
// scaling the result from the viewBox into the units the caller asks for.
#include "SvgElements.hpp"
#include "SvgGradient.hpp"
#include "SvgShape.hpp"
#include "SvgStyle.hpp"
#include <nanosvg.h>
#include <tinyxml2.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace svgparse {

// Groups nested deeper than this are ignored with everything inside them.
// The XML reader refuses documents nested deeper than 100 elements outright.
static const size_t MAX_GROUP_DEPTH = 64;

static bool isContainer(const char* name) {
	return std::strcmp(name, "g") == 0 || std::strcmp(name, "a") == 0 || std::strcmp(name, "switch") == 0 ||
	       std::strcmp(name, "svg") == 0;
}

struct ImageDeleter {
	void operator()(NSVGimage* image) const { nsvgDelete(image); }
};
using ImageOwner = std::unique_ptr<NSVGimage, ImageDeleter>;

// The outermost <svg>: its size, viewBox and preserveAspectRatio.
struct RootFrame {
	bool hasWidth = false, hasHeight = false;
	float width = 0.f, height = 0.f; // pixels
	bool hasViewBox = false;
	float viewX = 0.f, viewY = 0.f, viewWidth = 0.f, viewHeight = 0.f;
	float alignX = 0.f, alignY = 0.f; // 0 min, 0.5 mid, 1 max
	bool alignNone = true;
	bool slice = false;
};

static void readViewBox(const char* s, RootFrame& f) {
	if (!s)
		return;
	float v[4];
	s = skipSpaces(s);
	for (int i = 0; i < 4; i++) {
		if (i > 0)
			s = skipSeparator(s);
		s = parseNumber(s, &v[i]);
		if (!s)
			return;
	}
	// A viewBox without area is ignored.
	if (!(v[2] > 0.f && v[3] > 0.f))
		return;
	f.hasViewBox = true;
	f.viewX = v[0];
	f.viewY = v[1];
	f.viewWidth = v[2];
	f.viewHeight = v[3];
}

// Read as the host's parser reads it: without the attribute, or with "none"
// anywhere in it, the viewBox stretches onto the size. Otherwise the x
// alignment is the first of "xMin", "xMid", "xMax" found, the y alignment
// the first of "yMin", "yMid", "yMax" (lower-case y: the usual "xMidYMid"
// leaves y at the minimum), each at the minimum when absent, and "slice"
// anywhere chooses slice over meet.
static void readAspectRatio(const char* s, RootFrame& f) {
	f.alignNone = true;
	if (!s || std::strstr(s, "none"))
		return;
	auto position = [s](const char* min, const char* mid, const char* max) {
		return std::strstr(s, min) ? 0.f : std::strstr(s, mid) ? 0.5f : std::strstr(s, max) ? 1.f : 0.f;
	};
	f.alignNone = false;
	f.alignX = position("xMin", "xMid", "xMax");
	f.alignY = position("yMin", "yMid", "yMax");
	f.slice = std::strstr(s, "slice") != nullptr;
}

// width or height of the root, in pixels. A percentage, like 0, counts as
// no size (the host's parser has nothing to take it from); so does a
// negative size.
static bool readSize(const char* s, float viewExtent, const Viewport& vp, float* out) {
	Length l;
	if (!parseLengthValue(s, &l) || l.unit == Unit::PERCENT)
		return false;
	float v = vp.toUser(l, viewExtent);
	if (!(v > 0.f))
		return false;
	*out = v;
	return true;
}

class DocumentReader {
public:
	explicit DocumentReader(float dpi) { viewport.dpi = dpi; }

	ImageOwner read(const tinyxml2::XMLElement* root, Unit units);

private:
	void readRoot(const tinyxml2::XMLElement* root);
	void walk(const tinyxml2::XMLElement* root, const Style& rootStyle);
	void addShape(const char* name, const tinyxml2::XMLElement* el, const Style& style);
	void scaleToUnits(Unit units);

	Viewport viewport;
	RootFrame frame;
	GradientTable gradients;
	ImageOwner image;
	NSVGshape** tail = nullptr;
};

void DocumentReader::readRoot(const tinyxml2::XMLElement* root) {
	readViewBox(root->Attribute("viewBox"), frame);
	readAspectRatio(root->Attribute("preserveAspectRatio"), frame);
	frame.hasWidth = readSize(root->Attribute("width"), frame.viewWidth, viewport, &frame.width);
	frame.hasHeight = readSize(root->Attribute("height"), frame.viewHeight, viewport, &frame.height);
	// Percentages inside the document refer to the viewBox, else to the size.
	viewport.width = frame.hasViewBox ? frame.viewWidth : frame.width;
	viewport.height = frame.hasViewBox ? frame.viewHeight : frame.height;
}

void DocumentReader::addShape(const char* name, const tinyxml2::XMLElement* el, const Style& style) {
	PathBuilder builder;
	buildShapeOutline(name, el, viewport, builder);
	NSVGshape* shape = makeShape(builder.subpaths(), style, el->Attribute("id"), gradients, viewport);
	if (!shape)
		return;
	*tail = shape;
	tail = &shape->next;
}

void DocumentReader::walk(const tinyxml2::XMLElement* root, const Style& rootStyle) {
	struct Frame {
		const tinyxml2::XMLElement* next; // the next child to visit
		Style style;
	};
	std::vector<Frame> stack;
	stack.push_back({root->FirstChildElement(), rootStyle});
	while (!stack.empty()) {
		const tinyxml2::XMLElement* el = stack.back().next;
		if (!el) {
			stack.pop_back();
			continue;
		}
		stack.back().next = el->NextSiblingElement();
		const char* name = localName(el);
		bool container = isContainer(name);
		if (!container && !isShapeElement(name))
			continue; // defs, gradients, text and everything else draw nothing
		if (container && stack.size() > MAX_GROUP_DEPTH)
			continue;
		Style style = stack.back().style;
		applyElementStyle(style, el, viewport);
		if (container)
			stack.push_back({el->FirstChildElement(), std::move(style)});
		else
			addShape(name, el, style);
	}
}

// Maps root user units to the requested units: the viewBox onto the image
// size (preserveAspectRatio applied), then pixels to units.
void DocumentReader::scaleToUnits(Unit units) {
	float content[4] = {0.f, 0.f, 0.f, 0.f};
	for (NSVGshape* s = image->shapes; s; s = s->next) {
		if (s == image->shapes)
			std::memcpy(content, s->bounds, sizeof(content));
		else
			unionBounds(content, s->bounds);
	}
	RootFrame& f = frame;
	if (!f.hasViewBox) {
		// Without a viewBox, user units are pixels over the given size, or
		// over the drawing's own extent when no size is given.
		f.viewX = f.hasWidth ? 0.f : content[0];
		f.viewY = f.hasHeight ? 0.f : content[1];
		f.viewWidth = f.hasWidth ? f.width : content[2] - content[0];
		f.viewHeight = f.hasHeight ? f.height : content[3] - content[1];
	}
	// A missing size is the viewBox's, whatever the other size is.
	if (!f.hasWidth)
		f.width = f.viewWidth;
	if (!f.hasHeight)
		f.height = f.viewHeight;

	float sx = f.viewWidth > 0.f ? f.width / f.viewWidth : 0.f;
	float sy = f.viewHeight > 0.f ? f.height / f.viewHeight : 0.f;
	float tx = -f.viewX, ty = -f.viewY;
	if (f.hasViewBox && !f.alignNone) {
		float s = f.slice ? std::max(sx, sy) : std::min(sx, sy);
		if (s > 0.f) {
			tx += (f.width - f.viewWidth * s) * f.alignX / s;
			ty += (f.height - f.viewHeight * s) * f.alignY / s;
		}
		sx = sy = s;
	}
	Length one;
	one.value = 1.f;
	one.unit = units;
	float us = 1.f / viewport.toUser(one, 0.f);
	sx *= us;
	sy *= us;
	Xform toUnits = multiply(scalingXform(sx, sy), translationXform(tx, ty));
	float average = (sx + sy) * 0.5f;

	auto scaleBounds = [&](float* b) {
		transformPoint(toUnits, b[0], b[1], &b[0], &b[1]);
		transformPoint(toUnits, b[2], b[3], &b[2], &b[3]);
	};
	auto finishGradient = [&](NSVGpaint& p) {
		if (!isGradient(p))
			return;
		Xform forward;
		std::memcpy(forward.data(), p.gradient->xform, sizeof(p.gradient->xform));
		Xform inverse = identityXform();
		invert(multiply(toUnits, forward), &inverse);
		std::memcpy(p.gradient->xform, inverse.data(), sizeof(p.gradient->xform));
	};
	for (NSVGshape* s = image->shapes; s; s = s->next) {
		scaleBounds(s->bounds);
		for (NSVGpath* path = s->paths; path; path = path->next) {
			scaleBounds(path->bounds);
			for (int i = 0; i < path->npts; i++)
				transformPoint(toUnits, path->pts[2 * i], path->pts[2 * i + 1], &path->pts[2 * i], &path->pts[2 * i + 1]);
		}
		s->strokeWidth *= average;
		s->strokeDashOffset *= average;
		for (int i = 0; i < s->strokeDashCount; i++)
			s->strokeDashArray[i] *= average;
		finishGradient(s->fill);
		finishGradient(s->stroke);
	}
	// The image's size stays in pixels whatever the units of its points, as the host's parser leaves it.
	image->width = f.width;
	image->height = f.height;
}

ImageOwner DocumentReader::read(const tinyxml2::XMLElement* root, Unit units) {
	image.reset(static_cast<NSVGimage*>(std::calloc(1, sizeof(NSVGimage))));
	if (!image)
		return nullptr;
	tail = &image->shapes;
	readRoot(root);
	gradients.collect(root);
	Style rootStyle;
	applyElementStyle(rootStyle, root, viewport);
	walk(root, rootStyle);
	scaleToUnits(units);
	return std::move(image);
}

// The host's parser makes an image of any text it is given: text that is
// no SVG document (empty, blank, another kind of XML, XML this reader
// refuses) gives an image of size 0 without shapes here.
static NSVGimage* emptyImage() {
	return static_cast<NSVGimage*>(std::calloc(1, sizeof(NSVGimage)));
}

static NSVGimage* parseText(const char* input, size_t length, const char* units, float dpi) {
	tinyxml2::XMLDocument doc;
	if (doc.Parse(input, length) != tinyxml2::XML_SUCCESS)
		return emptyImage();
	const tinyxml2::XMLElement* root = doc.RootElement();
	if (!root || std::strcmp(localName(root), "svg") != 0)
		return emptyImage();
	Unit unit = Unit::PX;
	parsePhysicalUnit(units, &unit);
	if (!(dpi > 0.f) || !std::isfinite(dpi))
		dpi = 96.f;
	DocumentReader reader(dpi);
	return reader.read(root, unit).release();
}

} // namespace svgparse

extern "C" {

NSVGimage* nsvgParse(char* input, const char* units, float dpi) {
	if (!input)
		return NULL;
	try {
		return svgparse::parseText(input, std::strlen(input), units, dpi);
	}
	catch (...) {
		return NULL;
	}
}

NSVGimage* nsvgParseFromFile(const char* filename, const char* units, float dpi) {
	if (!filename)
		return NULL;
	std::FILE* file = std::fopen(filename, "rb");
	if (!file)
		return NULL;
	NSVGimage* image = NULL;
	try {
		std::string text;
		char buffer[65536];
		size_t n;
		while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
			text.append(buffer, n);
		// Read up to the first NUL, as nsvgParse reads its text. A file that
		// cannot be read (a folder, say) gives no image.
		if (!std::ferror(file))
			image = svgparse::parseText(text.c_str(), std::strlen(text.c_str()), units, dpi);
	}
	catch (...) {
		image = NULL;
	}
	std::fclose(file);
	return image;
}

NSVGpath* nsvgDuplicatePath(NSVGpath* p) {
	if (!p)
		return NULL;
	NSVGpath* copy = static_cast<NSVGpath*>(std::malloc(sizeof(NSVGpath)));
	if (!copy)
		return NULL;
	*copy = *p;
	copy->next = NULL;
	copy->pts = static_cast<float*>(std::malloc(sizeof(float) * 2 * size_t(p->npts > 0 ? p->npts : 1)));
	if (!copy->pts) {
		std::free(copy);
		return NULL;
	}
	if (p->npts > 0)
		std::memcpy(copy->pts, p->pts, sizeof(float) * 2 * size_t(p->npts));
	return copy;
}

void nsvgDelete(NSVGimage* image) {
	if (!image)
		return;
	for (NSVGshape* shape = image->shapes; shape;) {
		NSVGshape* next = shape->next;
		svgparse::freeShape(shape);
		shape = next;
	}
	std::free(image);
}

} // extern "C"
