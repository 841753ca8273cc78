/*
 * Draws recorded traces as a PNG of stacked strips above one time axis. addStrip() gives each
 * trace room either for every sample or for one entry per pixel column, and the recording calls
 * fill it. draw() then stores the columns still being filled before it builds a PlotPainter, whose
 * constructor already reads the data to choose the strips, their order and their heights. Within a
 * strip, grid, traces and labels share one View, so they line up. height() builds the same painter
 * without a context, just to measure.
 */
#include "Plot.hpp"
#include "PlotStyle.hpp"
#include <headless/CairoBackend.hpp>
#include <headless/Drawing.hpp>
#include <rack.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace tools {

namespace {

// The picture's frame, in pixels: the names' margin on the left, the space
// above the strips for the title, below them for the time axis.
const int LEFT = 132, RIGHT = 20, TOP = 42, GAP = 10, AXIS = 30, DARK_LINE = 20;
// Indexed by PlotRecorder::Kind, so the order must stay input, parameter, output, light.
const float NATURAL_HEIGHT[] = {84, 84, 150, 26};
const float LEAST_HEIGHT = 24;

NVGcolor colourOf(plotstyle::Rgb c, float alpha = 1.f) { return nvgRGBAf(c.r / 255.f, c.g / 255.f, c.b / 255.f, alpha); }

// Tick and grid levels come from repeated addition, which can leave something like 1e-17 where 0
// is meant; such remainders print as 0.
std::string formatValue(double v) {
	char text[32];
	std::snprintf(text, sizeof(text), "%g", std::fabs(v) < 1e-9 ? 0.0 : v);
	return text;
}

// What a strip's height stands for, and the levels its grid marks.
struct View {
	// The values at the strip's bottom and top edges, margins included. They must differ, because
	// every mapping to pixels divides by hi - lo.
	double lo, hi;
	std::vector<double> grid;
	// An empty unit also drops the plus sign from the labels.
	const char* unit;
};

// The host's conventions: a signal that never goes below 0 V is shown on
// 0-10 V (gates, unipolar CV), any other on +-5 V; both grow by steps of 5 V
// to hold what the signal reached.
View voltView(double lo, double hi) {
	View v;
	v.unit = " V";
	// The 0.01 V tolerance keeps slight noise below zero from turning a gate into a bipolar view.
	// A signal that stays at 0 fails the second test and gets the +-5 V view.
	if (lo >= -0.01 && hi > 0.01) {
		// A peak of 12 V gives a top of 15, lines at 0, 5, 10 and 15, and a view from -1.5 to
		// 16.5. The small excess over 10 absorbs rounding, so a 10 V gate does not open the next
		// range.
		double top = hi > 10.0001 ? std::ceil(hi / 5) * 5 : 10;
		double step = top <= 20 ? 5 : top / 4;
		v.lo = -0.1 * top;
		v.hi = 1.1 * top;
		for (double g = 0; g <= top + 1e-9; g += step)
			v.grid.push_back(g);
	}
	else {
		double reach = std::max(std::fabs(lo), std::fabs(hi));
		// A reach of 7 V gives a top of 10 with lines every 5 V and a view of +-12; a reach of 12
		// V gives 15 with lines every 7.5 V.
		double top = reach > 5.0001 ? std::ceil(reach / 5) * 5 : 5;
		double step = top <= 10 ? 5 : top / 2;
		v.lo = -1.2 * top;
		v.hi = 1.2 * top;
		for (double g = -top; g <= top + 1e-9; g += step)
			v.grid.push_back(g);
	}
	return v;
}

// The declared range plus 12% at either end: 0 to 1 is shown from -0.12 to 1.12, so a trace
// resting on a limit stays clear of the strip's edge.
View rangeView(double min, double max) {
	View v;
	v.unit = "";
	// An empty or reversed range is widened to one unit, which keeps the view's height above zero.
	if (!(max > min))
		max = min + 1;
	double margin = 0.12 * (max - min);
	v.lo = min - margin;
	v.hi = max + margin;
	v.grid = {min, max};
	if (min < 0 && max > 0)
		v.grid.push_back(0);
	return v;
}

// The smallest 1, 2 or 5 times a power of ten that is not below span / wanted. For 3 seconds and
// 10 intervals, raw is 0.3 and power 0.1, so 0.2 is too small and 0.5 is returned. The span must
// be positive for the logarithm.
double niceStep(double span, int wanted) {
	double raw = span / wanted;
	double power = std::pow(10.0, std::floor(std::log10(raw)));
	for (double m : {1.0, 2.0, 5.0, 10.0}) {
		if (m * power >= raw)
			return m * power;
	}
	return 10 * power;
}

} // namespace

// A picture 1200 wide leaves 1048 columns; one narrower than its margins still gets one column, so
// later divisions hold.
int plotColumns(int width) { return std::max(1, width - LEFT - RIGHT); }

PlotRecorder::PlotRecorder(const PlotPicture& picture) : picture(picture) {
	columns = plotColumns(picture.width);
	span = std::max<int64_t>(1, picture.endSample - picture.firstSample);
	// Settled before any strip exists, because addStrip() sizes the storage by it and record()
	// chooses where to write by it. With 1048 columns, spans of up to 2096 samples keep every
	// sample.
	sparse = span <= 2 * (int64_t) columns;
}

// Only one of raw and columns is filled, and the painter tells the two modes apart by whether raw
// is empty. At least one trace is made, since the light code reads traces[0] without a check. The
// returned index is the one traces() takes.
int PlotRecorder::addStrip(Kind kind, const std::string& name, int channels, NVGcolor colour, float min, float max) {
	Strip s{kind, name, colour, min, max, std::vector<Trace>((size_t) std::max(1, channels))};
	for (Trace& t : s.traces) {
		if (sparse)
			t.raw.assign((size_t) span, NAN);
		else
			t.columns.resize((size_t) columns);
	}
	strips.push_back(std::move(s));
	return (int) strips.size() - 1;
}

// record() stores a column only when the next one starts, so the last column of each trace is
// still in current. Call this once recording is over. Clearing currentColumn makes a second call
// do nothing, and sparse traces pass through unchanged because theirs stays at -1.
void PlotRecorder::finish() {
	for (Strip& s : strips) {
		for (Trace& t : s.traces) {
			if (t.currentColumn >= 0 && t.current.count)
				t.columns[(size_t) t.currentColumn] = t.current;
			t.currentColumn = -1;
		}
	}
}

// Draws a recorder's strips through a NanoVG context.
struct PlotPainter {
	const PlotRecorder& r;
	NVGcontext* vg;
	int font;
	// Pointers into the recorder's strips, so no strip may be added while a painter lives.
	// heights[i] belongs to order[i].
	std::vector<const PlotRecorder::Strip*> order;
	std::vector<float> heights;

	// Going through the kinds in turn groups the strips while keeping the order of adding within a
	// kind. Nothing here may touch vg, which is null when only the height is wanted.
	PlotPainter(const PlotRecorder& recorder, NVGcontext* vg, int font) : r(recorder), vg(vg), font(font) {
		for (int kind = PlotRecorder::INPUT; kind <= PlotRecorder::LIGHT; kind++) {
			for (const PlotRecorder::Strip& s : r.strips) {
				if (s.kind != kind)
					continue;
				if (kind == PlotRecorder::LIGHT && isDark(s.traces[0]))
					darkLights += (darkLights.empty() ? "" : ", ") + s.name;
				else
					order.push_back(&s);
			}
		}
		layOut();
	}

	// A light that never lit gets no strip, only its name in one line under the time axis.
	static bool isDark(const PlotRecorder::Trace& t) {
		for (const PlotRecorder::Column& c : t.columns) {
			if (c.sum > 0)
				return false;
		}
		// NaN compares false, so samples that were not recorded count as dark.
		for (float v : t.raw) {
			if (v > 0)
				return false;
		}
		return true;
	}
	std::string darkLights;

	// Each strip's height: its natural one, or shares of the height asked for.
	void layOut() {
		float natural = 0, lights = 0;
		for (const PlotRecorder::Strip* s : order)
			(s->kind == PlotRecorder::LIGHT ? lights : natural) += NATURAL_HEIGHT[s->kind];
		float scale = 1, lightScale = 1;
		if (r.picture.height > 0) {
			// What is left for the strips after title, axis, the line of dark lights and the gaps
			// between strips; n strips have n - 1 gaps, hence the GAP added back. Height 600 with
			// two inputs, an output and a light gives 600 - 42 - 30 - 40 + 10 = 498.
			float room = (float) r.picture.height - TOP - AXIS - (darkLights.empty() ? 0 : DARK_LINE) - GAP * (float) std::max<size_t>(order.size(), 1) + GAP;
			// Lights keep their natural height while the other strips take up the difference: with
			// 498 pixels, (498 - 26) / 318 is about 1.48, so an input gets 124 and an output 222.
			// When the lights alone would fill the room, or there is nothing else, all strips
			// share one scale.
			if (natural > 0 && room > lights)
				scale = (room - lights) / natural;
			else
				scale = lightScale = std::max(room, 1.f) / std::max(natural + lights, 1.f);
		}
		for (const PlotRecorder::Strip* s : order) {
			float h = NATURAL_HEIGHT[s->kind] * (s->kind == PlotRecorder::LIGHT ? lightScale : scale);
			// Rounding down keeps strip edges on whole pixels and the total within the room.
			heights.push_back(std::max(std::floor(h), r.picture.height > 0 ? 4.f : LEAST_HEIGHT));
		}
	}

	// Must add up the same distances that draw() steps through. One input and one output give 42 +
	// 30 + 94 + 160 - 10 = 316.
	int height() const {
		if (r.picture.height > 0)
			return r.picture.height;
		float h = TOP + AXIS + (darkLights.empty() ? 0 : DARK_LINE);
		for (float s : heights)
			h += s + GAP;
		return (int) h - GAP;
	}

	void text(float x, float y, float size, plotstyle::Rgb colour, int align, const std::string& s) {
		nvgFontFaceId(vg, font);
		nvgFontSize(vg, size);
		nvgFillColor(vg, colourOf(colour));
		nvgTextAlign(vg, align);
		nvgText(vg, x, y, s.c_str(), NULL);
	}

	// One pixel wide, so callers pass coordinates ending in .5 for upright and level lines; on
	// whole coordinates the stroke would smear over two pixels.
	void line(float x0, float y0, float x1, float y1, NVGcolor colour) {
		nvgBeginPath(vg);
		nvgMoveTo(vg, x0, y0);
		nvgLineTo(vg, x1, y1);
		nvgStrokeColor(vg, colour);
		nvgStrokeWidth(vg, 1);
		nvgStroke(vg);
	}

	// A parameter is shown on its declared range whatever was recorded. Other strips take the
	// extremes over all their channels, so the channels of a cable share one scale and can be
	// compared.
	View viewOf(const PlotRecorder::Strip& s) const {
		if (s.kind == PlotRecorder::PARAMETER)
			return rangeView(s.min, s.max);
		double lo = INFINITY, hi = -INFINITY;
		for (const PlotRecorder::Trace& t : s.traces) {
			for (const PlotRecorder::Column& c : t.columns) {
				if (c.count) {
					lo = std::min(lo, (double) c.lo);
					hi = std::max(hi, (double) c.hi);
				}
			}
			for (float v : t.raw) {
				if (!std::isnan(v)) {
					lo = std::min(lo, (double) v);
					hi = std::max(hi, (double) v);
				}
			}
		}
		// With nothing recorded, lo is still infinite and the strip falls back to the +-5 V view.
		return std::isfinite(lo) ? voltView(lo, hi) : voltView(0, 0);
	}

	// Here `used` is the number of channels that recorded something, so a cable with a single
	// active channel keeps its kind's colour whichever channel that is.
	NVGcolor traceColour(const PlotRecorder::Strip& s, size_t channel, size_t used) const {
		if (used == 1 && s.kind == PlotRecorder::INPUT)
			return colourOf(plotstyle::INPUT);
		if (used == 1 && s.kind == PlotRecorder::PARAMETER)
			return colourOf(plotstyle::PARAMETER);
		return colourOf(plotstyle::CHANNELS[channel % 16]);
	}

	// One trace: a band from the least to the greatest value of each column,
	// joined to the column before, at least 1.6 pixels thick; or, when every
	// sample was kept, a line through them. Among the channels of a polyphonic
	// cable (`outlined`) a band is a faint fill inside its edges, so that one
	// channel does not hide another.
	void drawTrace(const PlotRecorder::Trace& t, float y, float h, const View& v, NVGcolor colour, bool outlined) {
		// Pixels grow downward: v.hi lands on y and v.lo on y + h. In an 84-pixel strip at y = 42
		// with a +-6 V view, 0 V lies at 84.
		auto yOf = [&](double value) { return (float) (y + h - (value - v.lo) / (v.hi - v.lo) * h); };
		if (!t.raw.empty()) {
			nvgBeginPath(vg);
			bool drawing = false;
			for (size_t i = 0; i < t.raw.size(); i++) {
				// A gap in the recording ends the line, and the next value starts a new one
				// instead of bridging the gap.
				if (std::isnan(t.raw[i])) {
					drawing = false;
					continue;
				}
				float x = LEFT + ((float) i + 0.5f) * (float) r.columns / (float) r.span;
				drawing ? nvgLineTo(vg, x, yOf(t.raw[i])) : nvgMoveTo(vg, x, yOf(t.raw[i]));
				drawing = true;
			}
			nvgStrokeColor(vg, colour);
			nvgStrokeWidth(vg, 1.6f);
			nvgLineJoin(vg, NVG_ROUND);
			nvgStroke(vg);
			return;
		}
		const std::vector<PlotRecorder::Column>& c = t.columns;
		for (size_t start = 0; start < c.size();) {
			if (!c[start].count) {
				start++;
				continue;
			}
			// A run of filled columns becomes one closed shape; an empty column ends it, so gaps
			// stay visible.
			size_t end = start;
			while (end < c.size() && c[end].count)
				end++;
			std::vector<float> top, bottom;
			for (size_t i = start; i < end; i++) {
				double lo = c[i].lo, hi = c[i].hi;
				// Reaching back to the previous column's last value draws jumps as vertical edges.
				// If that column ended at 5 V and this one spans 0 to 1 V, the band here covers 0
				// to 5 V; without this the two would float apart.
				if (i > start) {
					lo = std::min(lo, (double) c[i - 1].last);
					hi = std::max(hi, (double) c[i - 1].last);
				}
				// A flat signal has a thickness of 0 and gets 0.8 pixels on either side.
				float yTop = yOf(hi), yBottom = yOf(lo), pad = std::max(0.f, 1.6f - (yBottom - yTop)) / 2;
				top.push_back(yTop - pad);
				bottom.push_back(yBottom + pad);
			}
			nvgBeginPath(vg);
			nvgMoveTo(vg, (float) (LEFT + start), top[0]);
			// Two points per column make a staircase along the tops from left to right; the next
			// loop returns along the bottoms to close the shape.
			for (size_t i = start; i < end; i++) {
				nvgLineTo(vg, (float) (LEFT + i), top[i - start]);
				nvgLineTo(vg, (float) (LEFT + i + 1), top[i - start]);
			}
			// Testing before decrementing lets the unsigned index reach start even when start is
			// 0.
			for (size_t i = end; i-- > start;) {
				nvgLineTo(vg, (float) (LEFT + i + 1), bottom[i - start]);
				nvgLineTo(vg, (float) (LEFT + i), bottom[i - start]);
			}
			nvgClosePath(vg);
			nvgFillColor(vg, outlined ? nvgTransRGBAf(colour, 0.16f) : colour);
			nvgFill(vg);
			if (outlined) {
				for (const std::vector<float>* edge : {&top, &bottom}) {
					nvgBeginPath(vg);
					for (size_t i = start; i < end; i++) {
						// Moved inward by half the stroke's width, so the outline stays inside the
						// band.
						float ey = (*edge)[i - start] + (edge == &top ? 0.8f : -0.8f);
						i == start ? nvgMoveTo(vg, (float) (LEFT + i), ey) : nvgLineTo(vg, (float) (LEFT + i) + 0.5f, ey);
					}
					nvgLineTo(vg, (float) (LEFT + end), (*edge)[end - 1 - start] + (edge == &top ? 0.8f : -0.8f));
					nvgStrokeColor(vg, colour);
					nvgStrokeWidth(vg, 1.6f);
					nvgLineJoin(vg, NVG_ROUND);
					nvgStroke(vg);
				}
			}
			start = end;
		}
	}

	// A light: each column in the light's colour at its mean brightness over the strip's face.
	void drawLight(const PlotRecorder::Strip& s, float y, float h) {
		const PlotRecorder::Trace& t = s.traces[0];
		const size_t n = t.raw.empty() ? t.columns.size() : t.raw.size();
		// Brightness is clamped to 0..1 and rounded to 64ths, so neighbours that look alike merge
		// into one rectangle below. A mean of 0.5 gives 32; anything under 1/128 gives 0 and
		// leaves the strip's face bare.
		auto level = [&](size_t i) {
			double b = t.raw.empty() ? (t.columns[i].count ? t.columns[i].sum / t.columns[i].count : 0.0) : (std::isnan(t.raw[i]) ? 0.0 : t.raw[i]);
			return (int) std::lround(std::min(std::max(b, 0.0), 1.0) * 64);
		};
		const float width = (float) r.columns / (float) n;
		for (size_t start = 0; start < n;) {
			int l = level(start);
			size_t end = start + 1;
			while (end < n && level(end) == l)
				end++;
			if (l > 0) {
				nvgBeginPath(vg);
				nvgRect(vg, LEFT + start * width, y, (end - start) * width, h);
				nvgFillColor(vg, nvgLerpRGBA(colourOf(plotstyle::STRIP), s.colour, l / 64.f));
				nvgFill(vg);
			}
			start = end;
		}
	}

	// The channels of a polyphonic strip, by number in their colours, at its top right.
	void drawLegend(const PlotRecorder::Strip& s, float y) {
		// Holds channel indices, not positions, so colours and numbers stay right when channels
		// are skipped: with channels 1 and 3 active, the legend reads 1 and 3.
		std::vector<size_t> used;
		for (size_t c = 0; c < s.traces.size(); c++) {
			if (s.traces[c].used)
				used.push_back(c);
		}
		if (used.size() < 2)
			return;
		const float entry = 34, x0 = LEFT + r.columns - entry * used.size() - 6;
		nvgBeginPath(vg);
		nvgRoundedRect(vg, x0 - 4, y + 4, entry * used.size() + 6, 16, 3);
		nvgFillColor(vg, colourOf(plotstyle::BACKGROUND, 0.8f));
		nvgFill(vg);
		for (size_t i = 0; i < used.size(); i++) {
			float x = x0 + entry * i;
			nvgBeginPath(vg);
			nvgRect(vg, x, y + 10, 12, 4);
			nvgFillColor(vg, traceColour(s, used[i], used.size()));
			nvgFill(vg);
			text(x + 15, y + 16, 11, plotstyle::LABEL, NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE, std::to_string(used[i] + 1));
		}
	}

	// The grid's levels in volts, 0 first and then outward in, each left out where it would cover one drawn already.
	void drawGridLabels(const View& v, float y, float h) {
		std::vector<double> levels = v.grid;
		// Levels of -10, -5, 0, 5, 10 become 0, -10, 10, -5, 5, so when space is short the inner
		// levels are the ones dropped.
		std::stable_sort(levels.begin(), levels.end(), [](double a, double b) { return (a == 0) > (b == 0) || (a != 0 && b != 0 && std::fabs(a) > std::fabs(b)); });
		std::vector<float> drawn;
		for (double g : levels) {
			float gy = (float) (y + h - (g - v.lo) / (v.hi - v.lo) * h);
			// Above its line, or below it where the line runs along the strip's top.
			const float top = gy - 13 < y ? gy + 2 : gy - 13;
			// On an 84-pixel strip with a +-12 V view, the +10 V label sits 9 pixels down, so +5 V
			// at 11.5 is dropped while -5 V at 46.5 has room.
			if (std::any_of(drawn.begin(), drawn.end(), [&](float d) { return std::fabs(d - top) < 13; }))
				continue;
			drawn.push_back(top);
			std::string label = (g > 0 && v.unit[0] ? "+" : "") + formatValue(g) + v.unit;
			nvgBeginPath(vg);
			nvgRect(vg, LEFT, top, 7 * label.size() + 7, 12);
			nvgFillColor(vg, colourOf(plotstyle::STRIP, 0.75f));
			nvgFill(vg);
			text(LEFT + 5, top + 10, 10.5f, plotstyle::LABEL, NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE, label);
		}
	}

	void drawStrip(const PlotRecorder::Strip& s, float y, float h, const std::vector<double>& ticks, double t0, double seconds) {
		nvgBeginPath(vg);
		nvgRect(vg, LEFT, y, r.columns, h);
		nvgFillColor(vg, colourOf(plotstyle::STRIP));
		nvgFill(vg);
		size_t used = 0;
		for (const PlotRecorder::Trace& t : s.traces)
			used += t.used ? 1 : 0;
		// Indexed by Kind, in the enum's order.
		static const char* KINDS[] = {"input", "parameter", "output", "light"};
		std::string kind = KINDS[s.kind];
		if (used > 1)
			kind += ", " + std::to_string(used) + " channels";
		// Clips the drawing to the strip's face. Each path restores before writing the name and
		// kind, which lie in the left margin and would otherwise be cut off.
		nvgSave(vg);
		nvgScissor(vg, LEFT, y, r.columns, h);
		if (s.kind == PlotRecorder::LIGHT) {
			drawLight(s, y, h);
			nvgRestore(vg);
			text(12, y + h / 2, 12.5f, plotstyle::NAME, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE, s.name);
			text(LEFT - 8, y + h / 2, 10.5f, plotstyle::LABEL, NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE, kind);
			return;
		}
		// Painted from back to front: time lines, levels, traces, then labels and legend on top.
		for (double t : ticks) {
			float x = std::floor((float) (LEFT + (t - t0) / seconds * r.columns)) + 0.5f;
			line(x, y, x, y + h, colourOf(plotstyle::GRID, 0.55f));
		}
		const View v = viewOf(s);
		for (double g : v.grid) {
			float gy = std::floor((float) (y + h - (g - v.lo) / (v.hi - v.lo) * h)) + 0.5f;
			line(LEFT, gy, LEFT + r.columns, gy, colourOf(g == 0 ? plotstyle::ZERO_LINE : plotstyle::GRID));
		}
		for (size_t c = 0; c < s.traces.size(); c++) {
			if (s.traces[c].used)
				drawTrace(s.traces[c], y, h, v, traceColour(s, c, used), used > 1);
		}
		drawGridLabels(v, y, h);
		drawLegend(s, y);
		nvgRestore(vg);
		text(12, y + 18, 14, plotstyle::NAME, NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE, s.name);
		text(12, y + 34, 10.5f, plotstyle::LABEL, NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE, kind);
	}

	void draw() {
		const double t0 = (double) r.picture.firstSample / r.picture.sampleRate;
		const double seconds = (double) r.span / r.picture.sampleRate;
		const double step = niceStep(seconds, std::max(2, r.columns / 110));
		std::vector<double> ticks;
		// The first multiple of step at or after the start: from 1.3 s with a step of 0.5, it is
		// 1.5. The 1e-9 margins keep ticks that fall on either end despite rounding.
		for (double t = std::ceil(t0 / step - 1e-9) * step; t <= t0 + seconds + 1e-9; t += step)
			ticks.push_back(t);
		text(12, 26, 15, plotstyle::NAME, NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE, r.picture.title);
		float y = TOP;
		for (size_t i = 0; i < order.size(); i++) {
			drawStrip(*order[i], y, heights[i], ticks, t0, seconds);
			y += heights[i] + GAP;
		}
		// Takes back the gap after the last strip, so the axis hangs from that strip's bottom
		// edge.
		y -= GAP;
		if (!darkLights.empty())
			text(12, y + AXIS + 12, 10.5f, plotstyle::LABEL, NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE, "dark throughout: " + darkLights);
		const bool ms = step < 0.1;
		for (double t : ticks) {
			float x = (float) (LEFT + (t - t0) / seconds * r.columns);
			line(std::floor(x) + 0.5f, y, std::floor(x) + 0.5f, y + 4, colourOf(plotstyle::LABEL));
			// Milliseconds are rounded to whole microseconds first, so 0.0125 s reads 12.5 ms
			// without rounding digits.
			text(x, y + 17, 10.5f, plotstyle::LABEL, NVG_ALIGN_CENTER | NVG_ALIGN_BASELINE,
			     formatValue(ms ? std::round(t * 1e6) / 1e3 : t) + (ms ? " ms" : " s"));
		}
	}
};

int PlotRecorder::height() const { return PlotPainter(*this, nullptr, -1).height(); }

// finish() has to come first, because the painter judges dark lights and value ranges from stored
// columns. The window's NanoVG context is used, so the host's app must be running.
bool PlotRecorder::draw(const std::string& fontPath, const std::string& png, std::string* error) {
	finish();
	if (!std::ifstream(fontPath)) {
		*error = "cannot read the plot's font " + fontPath;
		return false;
	}
	NVGcontext* vg = APP->window->vg;
	int font = nvgCreateFont(vg, "ostrel-plot", fontPath.c_str());
	if (font < 0) {
		*error = "cannot load the plot's font " + fontPath;
		return false;
	}
	PlotPainter painter(*this, vg, font);
	const int h = painter.height();
	const plotstyle::Rgb bg = plotstyle::BACKGROUND;
	headless::CairoBackend image((float) picture.width, (float) h, 1.f, nvgRGB(bg.r, bg.g, bg.b));
	// Sends the context's drawing to the image. nvgEndFrame() flushes what was queued, so it must
	// run before the backend is detached and the PNG written; the image is a local, so it is
	// detached before it goes out of scope.
	headless::setBackend(vg, &image);
	nvgBeginFrame(vg, (float) picture.width, (float) h, 1.f);
	painter.draw();
	nvgEndFrame(vg);
	headless::setBackend(vg, nullptr);
	return image.writePng(png, error);
}

} // namespace tools
