// What the fuzz harnesses require of every input, shared with the test that
// replays the inputs they once failed on (tests/fixtures/fuzz-regressions/).
// Each check returns "" when everything held, else one line saying what broke.
#pragma once
#include "../src/OstrelParser.hpp"
#include <nanosvg.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace fuzzchecks {

/** Reads the interface section of the file at path and checks every record
the way the module and the panel builder rely on it. */
inline std::string checkInterfaceFile(const std::string& path) {
	std::vector<OstrelControl> controls = OstrelParser::getOstrelControlVector(path);
	size_t inputs = 0, outputs = 0;
	for (size_t i = 0; i < controls.size(); i++) {
		const OstrelControl& c = controls[i];
		const std::string at = "record " + std::to_string(i) + " (" + c.type.substr(0, 40) + "): ";
		if (c.bounds.size() != 4 || c.range.size() != 5 || c.size.size() != 2)
			return at + "bounds, range or size has the wrong number of entries";
		if (c.type.empty() || c.type.find(' ') != std::string::npos)
			return at + "the type word is empty or holds a blank";
		// The module numbers lights and parameters by these flags: they must
		// be the table's, and unset for words the panel has no widget for.
		const OstrelControlKind* kind = OstrelParser::findControlKind(c.type);
		if (c.isLight != (kind && kind->isLight))
			return at + "isLight does not match the type";
		if (c.isParameter != (kind && kind->isParameter))
			return at + "isParameter does not match the type";
		if (kind && kind->numbering == OstrelNumbering::CV_INPUT)
			inputs++;
		if (kind && kind->numbering == OstrelNumbering::CV_OUTPUT)
			outputs++;
	}
	if (OstrelParser::getAudioChannels(controls, "cvinput").size() != inputs ||
	    OstrelParser::getAudioChannels(controls, "cvoutput").size() != outputs)
		return "getAudioChannels does not return every CV record";
	return "";
}

inline bool ordered(const float* b) {
	return !(b[0] > b[2]) && !(b[1] > b[3]);
}

// Everything the parser returned, summed bit for bit, to compare two parses.
inline uint64_t fingerprint(const NSVGimage* image) {
	uint64_t h = 1469598103934665603ull;
	auto mix = [&](const void* p, size_t n) {
		const unsigned char* b = (const unsigned char*) p;
		for (size_t i = 0; i < n; i++)
			h = (h ^ b[i]) * 1099511628211ull;
	};
	mix(&image->width, sizeof(float));
	mix(&image->height, sizeof(float));
	for (const NSVGshape* s = image->shapes; s; s = s->next) {
		mix(s->id, std::strlen(s->id));
		mix(&s->opacity, sizeof(float));
		mix(&s->strokeWidth, sizeof(float));
		mix(&s->fill.type, 1);
		mix(&s->stroke.type, 1);
		mix(&s->flags, 1);
		for (const NSVGpath* p = s->paths; p; p = p->next)
			mix(p->pts, sizeof(float) * 2 * (size_t) p->npts);
	}
	return h;
}

inline std::string checkPaint(const NSVGpaint& paint, const char* which) {
	if (paint.type != NSVG_PAINT_LINEAR_GRADIENT && paint.type != NSVG_PAINT_RADIAL_GRADIENT)
		return "";
	const NSVGgradient* g = paint.gradient;
	if (!g || g->nstops < 1)
		return std::string(which) + " gradient without stops";
	for (int i = 0; i < g->nstops; i++) {
		float o = g->stops[i].offset;
		if (!(o >= 0.f && o <= 1.f))
			return std::string(which) + " gradient stop offset outside 0..1";
		if (i > 0 && o < g->stops[i - 1].offset)
			return std::string(which) + " gradient stop offsets decrease";
	}
	return "";
}

/** Parses size bytes as an SVG document (twice, to see that the result does
not depend on memory the parser never wrote) and walks every shape. */
inline std::string checkSvg(const uint8_t* data, size_t size) {
	std::vector<char> text(data, data + size);
	text.push_back('\0');
	std::vector<char> again = text;
	NSVGimage* image = nsvgParse(text.data(), "px", 96.f);
	NSVGimage* second = nsvgParse(again.data(), "px", 96.f);
	if (!image != !second) {
		nsvgDelete(image);
		nsvgDelete(second);
		return "two parses of the same text disagree on whether it is an SVG";
	}
	if (!image)
		return "";
	std::string problem;
	if (fingerprint(image) != fingerprint(second))
		problem = "two parses of the same text give different pictures";
	for (NSVGshape* shape = image->shapes; shape && problem.empty(); shape = shape->next) {
		if (std::memchr(shape->id, '\0', sizeof(shape->id)) == NULL)
			problem = "a shape id is not terminated";
		else if (shape->strokeDashCount < 0 || shape->strokeDashCount > 8)
			problem = "a dash count outside 0..8";
		if (problem.empty())
			problem = checkPaint(shape->fill, "fill");
		if (problem.empty())
			problem = checkPaint(shape->stroke, "stroke");
		for (NSVGpath* path = shape->paths; path && problem.empty(); path = path->next) {
			// Every path holds a start point and whole cubics.
			if (!path->pts || path->npts < 4 || (path->npts - 1) % 3 != 0)
				problem = "a path is not a start point and whole cubics (" + std::to_string(path->npts) + " points)";
			else if (ordered(path->bounds) && ordered(shape->bounds) &&
			         (path->bounds[0] < shape->bounds[0] || path->bounds[1] < shape->bounds[1] ||
			          path->bounds[2] > shape->bounds[2] || path->bounds[3] > shape->bounds[3]))
				problem = "a path's bounds reach outside its shape's";
		}
	}
	nsvgDelete(image);
	nsvgDelete(second);
	return problem;
}

} // namespace fuzzchecks
