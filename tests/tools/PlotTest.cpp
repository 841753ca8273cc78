// `ostrelrack run --plot` read back as a person reads it: each strip found
// by its face, its volts by its grid lines, and each trace where the volts say
// it must be.
#include <gtest/gtest.h>

#include "../../tools/PlotStyle.hpp"
#include "TestHost.hpp"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdlib>
#include <memory>

using namespace ostreltest;
namespace style = tools::plotstyle;

namespace {

class Picture {
public:
	explicit Picture(const std::string& path) : surface(cairo_image_surface_create_from_png(path.c_str())) {}
	~Picture() { cairo_surface_destroy(surface); }
	bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
	int width() const { return cairo_image_surface_get_width(surface); }
	int height() const { return cairo_image_surface_get_height(surface); }
	style::Rgb at(int x, int y) const {
		uint32_t p = ((const uint32_t*) (cairo_image_surface_get_data(surface) + (size_t) y * cairo_image_surface_get_stride(surface)))[x];
		return {(unsigned char) (p >> 16), (unsigned char) (p >> 8), (unsigned char) p};
	}
	bool is(int x, int y, style::Rgb c, int tolerance = 0) const {
		style::Rgb p = at(x, y);
		return std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance && std::abs(p.b - c.b) <= tolerance;
	}

private:
	cairo_surface_t* surface;
};

// A strip's face in the picture, and the rows of its grid lines, top first.
struct Strip {
	int top, bottom, left, right;
	int zeroRow = -1;
	std::vector<int> gridRows;
};

// The strips, top to bottom: runs of rows that are not the background in the last column of the traces.
std::vector<Strip> findStrips(const Picture& p) {
	std::vector<Strip> strips;
	const int x = p.width() - 21;
	for (int y = 0; y < p.height(); y++) {
		if (p.is(x, y, style::BACKGROUND))
			continue;
		Strip s;
		s.top = y;
		while (y < p.height() && !p.is(x, y, style::BACKGROUND))
			y++;
		s.bottom = y;
		// Not a strip: a label of the time axis.
		if (s.bottom - s.top < 12)
			continue;
		for (s.left = 0; p.is(s.left, s.top + 1, style::BACKGROUND); s.left++) {
		}
		s.right = x + 1;
		// A grid line is a row with many pixels of the grid's colour (a trace may hide most of it).
		for (int row = s.top; row < s.bottom; row++) {
			int zero = 0, grid = 0;
			for (int c = s.left; c < s.right; c++) {
				zero += p.is(c, row, style::ZERO_LINE);
				grid += p.is(c, row, style::GRID);
			}
			if (zero > (s.right - s.left) / 10)
				s.zeroRow = row;
			if (zero > (s.right - s.left) / 10 || grid > (s.right - s.left) / 10)
				s.gridRows.push_back(row);
		}
		strips.push_back(s);
	}
	return strips;
}

// The mean row of a trace's pixels in column x of a strip, NaN where it has none.
double traceRow(const Picture& p, const Strip& s, int x, style::Rgb colour) {
	double sum = 0;
	int count = 0;
	for (int y = s.top; y < s.bottom; y++) {
		if (p.is(x, y, colour, 40)) {
			sum += y;
			count++;
		}
	}
	return count ? sum / count : NAN;
}

// The columns, from the left, where a trace crosses `row`.
std::vector<int> crossings(const Picture& p, const Strip& s, double row, style::Rgb colour) {
	std::vector<int> found;
	int side = 0;
	for (int x = s.left; x < s.right; x++) {
		double r = traceRow(p, s, x, colour);
		if (std::isnan(r) || std::fabs(r - row) < 1)
			continue;
		int now = r < row ? -1 : 1;
		if (side && now != side)
			found.push_back(x);
		side = now;
	}
	return found;
}

// plot_signals.csd over 2 s: the gate input, then the outputs sine, gate and
// poly, then the lamp; the gate is high from 0 to 0.25 s and from 1 to 1.25 s.
TEST(Plot, TracesStandWhereTheirVoltsSay) {
	const std::string png = makeTempDir("plot") + "/signals.png";
	ToolRun r = runTool("run " + shellQuoted(fixture("tools/plot_signals.csd")) + " --seconds 2 --input 0=gate:1:0.25 --plot " + shellQuoted(png) +
	                    " --plot-size 1000x0");
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_NE(r.err.find("wrote " + png + " (1000 x "), std::string::npos) << r.err;
	Picture p(png);
	ASSERT_TRUE(p.ok());
	ASSERT_EQ(p.width(), 1000);
	std::vector<Strip> strips = findStrips(p);
	ASSERT_EQ(strips.size(), 5u) << "input, three outputs, the lamp";
	const Strip &sine = strips[1], &gate = strips[2], &poly = strips[3];
	const double columns = sine.right - sine.left;
	auto columnAt = [&](double seconds) { return sine.left + seconds / 2 * columns; };

	// +-5 V: grid lines at +5, 0 and -5 V, the 0 V line in the strip's middle.
	ASSERT_EQ(sine.gridRows.size(), 3u);
	EXPECT_NEAR(sine.zeroRow, (sine.top + sine.bottom) / 2.0, 1.5);
	std::vector<int> zeros = crossings(p, sine, sine.zeroRow, style::CHANNELS[0]);
	ASSERT_EQ(zeros.size(), 3u) << "a 1 Hz sine crosses 0 V at 0.5, 1 and 1.5 s";
	for (int i = 0; i < 3; i++)
		EXPECT_NEAR(zeros[(size_t) i], columnAt(0.5 * (i + 1)), 2.0) << "crossing " << i;
	EXPECT_NEAR(traceRow(p, sine, (int) columnAt(0.25), style::CHANNELS[0]), sine.gridRows[0], 2.0) << "+5 V at 0.25 s";
	EXPECT_NEAR(traceRow(p, sine, (int) columnAt(0.75), style::CHANNELS[0]), sine.gridRows[2], 2.0) << "-5 V at 0.75 s";

	// 0-10 V: grid lines at 10, 5 and 0 V; the gate's edges where it falls and rises.
	ASSERT_EQ(gate.gridRows.size(), 3u);
	EXPECT_EQ(gate.zeroRow, gate.gridRows[2]);
	std::vector<int> edges = crossings(p, gate, gate.gridRows[1], style::CHANNELS[0]);
	ASSERT_GE(edges.size(), 3u);
	const double times[] = {0.25, 1.0, 1.25};
	for (int i = 0; i < 3; i++)
		EXPECT_NEAR(edges[edges.size() - 3 + (size_t) i], columnAt(times[i]), 2.0) << "edge at " << times[i] << " s";
	EXPECT_NEAR(traceRow(p, gate, (int) columnAt(0.5), style::CHANNELS[0]), gate.zeroRow, 2.0) << "low at 0.5 s";

	// The poly output's channels at 1, 2 and 3 V, each in its colour.
	const double voltRow = (poly.gridRows[1] - poly.zeroRow) / 5.0;
	for (int c = 0; c < 3; c++)
		EXPECT_NEAR(traceRow(p, poly, (int) columnAt(1.5), style::CHANNELS[c]), poly.zeroRow + voltRow * (c + 1), 1.5) << "channel " << c + 1;
	// The lamp is lit in its own colour while the gate is high.
	const Strip& lamp = strips[4];
	EXPECT_TRUE(p.is((int) columnAt(0.1), (lamp.top + lamp.bottom) / 2, {255, 60, 60}, 2));
	EXPECT_TRUE(p.is((int) columnAt(0.5), (lamp.top + lamp.bottom) / 2, style::STRIP, 2));
}

// Whether the name drawn in the margin left of strip a reads as the one left of strip b: the same pixels in the band
// from a strip's top to below its name's baseline, above the line that gives the strip's kind.
bool sameName(const Picture& pa, const Strip& a, const Picture& pb, const Strip& b) {
	for (int dy = 0; dy < 24; dy++) {
		for (int x = 0; x < std::min(a.left, b.left); x++) {
			style::Rgb ca = pa.at(x, a.top + dy), cb = pb.at(x, b.top + dy);
			if (ca.r != cb.r || ca.g != cb.g || ca.b != cb.b)
				return false;
		}
	}
	return true;
}

// A jack's strip is named after its caption, the first entry of its text(...), and after its channel without one:
// the sine output captioned "gate" and the gate input captioned "gate" show the very name of the gate output, whose
// channel is "gate"; an empty caption leaves the channel's name.
TEST(Plot, AJackStripIsNamedAfterItsCaptionElseItsChannel) {
	const std::string dir = makeTempDir("plot");
	const std::string fixtureText = readFile(fixture("tools/plot_signals.csd"));
	// The fixture with each channel(...) of `captions` followed by its text, plotted; its strips go into *strips.
	auto plotted = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& captions,
	                   std::vector<Strip>* strips) {
		std::string csd = fixtureText;
		for (const auto& caption : captions) {
			const std::string channel = "channel(\"" + caption.first + "\")";
			const size_t at = csd.find(channel);
			EXPECT_NE(at, std::string::npos) << channel;
			if (at != std::string::npos)
				csd.insert(at + channel.size(), ", text(" + caption.second + ")");
		}
		writeFile(dir + "/" + name + ".csd", csd);
		ToolRun r = runTool("run " + shellQuoted(dir + "/" + name + ".csd") + " --seconds 0.5 --input 0=gate:1:0.25 --plot-size 1000x0 --plot " +
		                    shellQuoted(dir + "/" + name + ".png"));
		EXPECT_EQ(r.status, 0) << r.err;
		std::unique_ptr<Picture> p(new Picture(dir + "/" + name + ".png"));
		EXPECT_TRUE(p->ok()) << name;
		*strips = p->ok() ? findStrips(*p) : std::vector<Strip>();
		EXPECT_EQ(strips->size(), 5u) << name;
		return p;
	};
	std::vector<Strip> ps, ns, es;
	auto plain = plotted("plain", {}, &ps);
	// Several texts follow the jack's empty entry 0, as the reader keeps them: the caption stays empty.
	auto named = plotted("named", {{"gatein", "\"gate\""}, {"sine", "\"gate\""}, {"poly", "\"gate\", \"other\""}}, &ns);
	auto empty = plotted("empty", {{"poly", "\"\""}}, &es);
	ASSERT_TRUE(ps.size() == 5 && ns.size() == 5 && es.size() == 5);
	// The comparison tells names apart: "sine" is not drawn as "gate".
	EXPECT_FALSE(sameName(*plain, ps[1], *plain, ps[2]));
	EXPECT_TRUE(sameName(*named, ns[0], *plain, ps[2])) << "the input named after its caption";
	EXPECT_TRUE(sameName(*named, ns[1], *plain, ps[2])) << "the output named after its caption";
	EXPECT_TRUE(sameName(*named, ns[3], *plain, ps[3])) << "texts after an empty entry 0 leave the channel's name";
	EXPECT_TRUE(sameName(*empty, es[3], *plain, ps[3])) << "text(\"\") leaves the channel's name";
}

// A window of fewer samples than columns is drawn through every sample; the size is written with a multiplication sign.
TEST(Plot, AWindowZoomsIntoItsSpan) {
	const std::string png = makeTempDir("plot") + "/zoom.png";
	ToolRun r = runTool("run " + shellQuoted(fixture("tools/plot_signals.csd")) + " --seconds 2 --input 0=gate:1:0.25 --plot " + shellQuoted(png) +
	                    " --plot-window 0.24:0.26 --plot-size 1000\u00d7400");
	ASSERT_EQ(r.status, 0) << r.err;
	Picture p(png);
	ASSERT_TRUE(p.ok());
	EXPECT_EQ(p.height(), 400);
	std::vector<Strip> strips = findStrips(p);
	ASSERT_EQ(strips.size(), 5u);
	const Strip& gate = strips[2];
	std::vector<int> edges = crossings(p, gate, gate.gridRows[1], style::CHANNELS[0]);
	ASSERT_EQ(edges.size(), 1u);
	// The output falls one sample after 0.25 s, in the middle of the window.
	EXPECT_NEAR(edges[0], gate.left + (gate.right - gate.left) * (0.25 + 1 / 44100.0 - 0.24) / 0.02, 3.0);
}

} // namespace
