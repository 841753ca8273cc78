// Helpers of the interface-description tests: writing a section to a file,
// reading it back with its echo, and showing record fields as short texts so
// that tables of cases can name the field they check.
#pragma once
#include <gtest/gtest.h>

#include "CaseName.hpp"
#include "OstrelParser.hpp"
#include "StdoutCapture.hpp"
#include "TestHost.hpp"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace parsertest {

/** Writes `text` to a new file and returns its path. */
inline std::string writeSection(const std::string& text) {
	std::string path = ostreltest::makeTempDir("parser") + "/section.csd";
	ostreltest::writeFile(path, text);
	return path;
}

/** Reads the file at `path` with the reader; what it printed on standard output goes to *echo. */
inline std::vector<OstrelControl> readFile(const std::string& path, std::string* echo = nullptr) {
	ostreltest::StdoutCapture capture;
	std::vector<OstrelControl> controls = OstrelParser::getOstrelControlVector(path);
	std::string printed = capture.take();
	if (echo)
		*echo = printed;
	return controls;
}

inline std::vector<OstrelControl> readText(const std::string& text, std::string* echo = nullptr) {
	return readFile(writeSection(text), echo);
}

/** Puts the process-wide colour buffer into a known state: 255, 255, 255, 255, as at process start. */
inline void resetColourBuffer() {
	OstrelParser::getColourFromText(" colour", " colour(255, 255, 255, 255)");
}

/** A colour as its four byte components, "r g b a". */
inline std::string bytes(const NVGcolor& c) {
	std::ostringstream s;
	for (int i = 0; i < 4; i++)
		s << (i ? " " : "") << std::lround(c.rgba[i] * 255.f);
	return s.str();
}

template <typename T>
std::string joined(const std::vector<T>& values) {
	std::ostringstream s;
	for (size_t i = 0; i < values.size(); i++)
		s << (i ? " " : "") << values[i];
	return s.str();
}

/** Entries in brackets, separated by "|", so that empty entries show: [|off|on]; "none" for no entry. */
inline std::string entries(const std::vector<std::string>& items) {
	if (items.empty())
		return "none";
	std::string s = "[";
	for (size_t i = 0; i < items.size(); i++)
		s += (i ? "|" : "") + items[i];
	return s + "]";
}

/** Names a parameterised case by its `name` column. */
using ostreltest::caseName;

/** One field of a record by its name, as a short text. */
inline std::string field(const OstrelControl& c, const std::string& name) {
	if (name == "colour") return bytes(c.colour);
	if (name == "trackerColour") return bytes(c.trackerColour);
	if (name == "outlineColour") return bytes(c.outlineColour);
	if (name == "fontColour") return bytes(c.fontColour);
	if (name == "textColour") return bytes(c.textColour);
	if (name == "colour0") return bytes(c.colour0);
	if (name == "colour1") return bytes(c.colour1);
	if (name == "bounds") return joined(c.bounds);
	if (name == "range") {
		std::ostringstream s;
		s.precision(7);
		for (size_t i = 0; i < c.range.size(); i++)
			s << (i ? " " : "") << c.range[i];
		return s.str();
	}
	if (name == "size") return joined(c.size);
	if (name == "corners") return std::to_string(c.corners);
	if (name == "value") {
		std::ostringstream s;
		s.precision(7);
		s << c.value;
		return s.str();
	}
	if (name == "channel") return c.channel;
	if (name == "caption") return c.caption;
	if (name == "type") return c.type;
	if (name == "items") return entries(c.items);
	if (name == "isParameter") return c.isParameter ? "true" : "false";
	if (name == "isLight") return c.isLight ? "true" : "false";
	if (name == "file") return c.file;
	if (name == "channels") return std::to_string(c.channels);
	ADD_FAILURE() << "no field " << name;
	return std::string();
}

} // namespace parsertest
