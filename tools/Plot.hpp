// `ostrelrack run --plot`: what a run played, drawn as a person reads a scope.
// The recorder keeps, for every pixel column of the picture, the least and the
// greatest value of each trace (and their mean for lights), so a run of any
// length costs the same to draw; a window of fewer samples than twice the
// columns keeps every sample and is drawn as a line through them.
#pragma once
#include <nanovg.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

/** The picture's size, its span of samples and the line above the strips. */
struct PlotPicture {
	int width = 1200;
	/** 0: as tall as the strips need. */
	int height = 0;
	int64_t firstSample = 0, endSample = 0;
	double sampleRate = 44100;
	std::string title;
};

/** The pixel columns the traces get in a picture `width` wide. */
int plotColumns(int width);

class PlotRecorder {
public:
	/** Strips are drawn in this order of kinds, causes above their effects. */
	enum Kind { INPUT, PARAMETER, OUTPUT, LIGHT };

	PlotRecorder(const PlotPicture& picture);

	/** A strip of `channels` traces (1 to 16). A parameter's strip spans min..max; a light's colour is its own. */
	int addStrip(Kind kind, const std::string& name, int channels, NVGcolor colour = nvgRGB(255, 255, 255), float min = 0,
	             float max = 1);

	/** Starts sample n; false when it lies outside the picture's span (then record nothing for it). */
	bool beginSample(int64_t n) {
		if (n < picture.firstSample || n >= picture.endSample)
			return false;
		index = n - picture.firstSample;
		column = sparse ? 0 : (int) ((double) index * (double) columns / (double) span);
		return true;
	}
	struct Trace;
	/** The traces of a strip, channel 1 first; valid once every strip is added. */
	Trace* traces(int strip) { return strips[(size_t) strip].traces.data(); }
	/** The value of one trace at the sample begun; values that are not finite are left out. */
	void record(Trace* trace, float v) {
		Trace& t = *trace;
		if (!(std::fabs(v) <= 3.4e38f))
			return;
		if (sparse) {
			t.used = true;
			t.raw[(size_t) index] = v;
			return;
		}
		// The column being filled is kept in the trace itself, and stored when the next one starts.
		Column& c = t.current;
		if (t.currentColumn != column) {
			if (c.count)
				t.columns[(size_t) t.currentColumn] = c;
			c = Column{v, v, v, 0.0, 0};
			t.currentColumn = column;
			t.used = true;
		}
		c.lo = v < c.lo ? v : c.lo;
		c.hi = v > c.hi ? v : c.hi;
		c.last = v;
		c.sum += v;
		c.count++;
	}

	/** Draws the picture into png with the font file at fontPath. False with *error set when it cannot. */
	bool draw(const std::string& fontPath, const std::string& png, std::string* error);
	/** The picture's height once drawn. */
	int height() const;

	struct Column {
		float lo = 0, hi = 0, last = 0;
		double sum = 0;
		uint32_t count = 0;
	};
	struct Trace {
		bool used = false;
		Column current;
		int currentColumn = -1;
		std::vector<Column> columns;
		/** Every sample of the span, NaN where none was recorded; only when sparse. */
		std::vector<float> raw;
	};
	struct Strip {
		Kind kind;
		std::string name;
		NVGcolor colour;
		float min, max;
		std::vector<Trace> traces;
	};

private:
	PlotPicture picture;
	int columns;
	int64_t span;
	bool sparse;
	int64_t index = 0;
	int column = 0;
	std::vector<Strip> strips;
	/** Stores every trace's column being filled, before drawing. */
	void finish();
	friend struct PlotPainter;
};

} // namespace tools
