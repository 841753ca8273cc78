// The document as a whole: size and viewBox in the caller's units and dpi,
// transforms, nesting, and files that hold no usable SVG.
#include "SvgTestSupport.hpp"
#include "TestHost.hpp"
#include <cmath>
#include <filesystem>

using namespace svgtest;

namespace {

// Adds no size or viewBox of its own, so a test that passes an empty attribute string gets a root
// element with neither. The attributes must quote their values themselves.
std::string svgElement(const std::string& attributes, const std::string& body = "") {
	return "<svg xmlns='http://www.w3.org/2000/svg' " + attributes + ">" + body + "</svg>";
}

// One root element and the image size it must give. The units and dpi go to the parser, while
// width and height are expected in pixels whatever the units are.
struct SizeCase {
	const char* name;
	const char* attributes;
	const char* units;
	float dpi;
	float width, height;
};

TEST(SvgDocumentTest, SizeInTheRequestedUnits) {
	// An inch is 25.4 mm, so at 75 dpi one millimetre is about 2.953 pixels and the 128.5 mm
	// height comes to about 379.43.
	const float mmAt75 = 75.f / 25.4f;
	const SizeCase cases[] = {
		{"millimetres at the host's 75 dpi", "width='128.5mm' height='10mm'", "px", 75.f, 128.5f * mmAt75, 10.f * mmAt75},
		{"millimetres at a widget's 96 dpi", "width='25.4mm' height='50.8mm'", "px", 96.f, 96.f, 192.f},
		{"inches", "width='1in' height='2in'", "px", 96.f, 96.f, 192.f},
		{"points", "width='72pt' height='36pt'", "px", 96.f, 96.f, 48.f},
		{"picas", "width='6pc' height='3pc'", "px", 96.f, 96.f, 48.f},
		{"centimetres", "width='2.54cm' height='5.08cm'", "px", 90.f, 90.f, 180.f},
		{"pixels", "width='100px' height='50px'", "px", 75.f, 100.f, 50.f},
		{"no unit", "width='100' height='50'", "px", 75.f, 100.f, 50.f},
		// The size stays in pixels whatever units the points are asked in.
		{"pixels in inches", "width='100px' height='50px'", "in", 100.f, 100.f, 50.f},
		{"millimetres in millimetres", "width='40.64mm' height='128.5mm'", "mm", 75.f, 40.64f * mmAt75, 128.5f * mmAt75},
		{"inches in points", "width='1in' height='1in'", "pt", 90.f, 90.f, 90.f},
		{"unknown units are pixels", "width='1in' height='1in'", "furlong", 90.f, 90.f, 90.f},
		{"no units are pixels", "width='1in' height='1in'", nullptr, 90.f, 90.f, 90.f},
		{"dpi zero is 96", "width='1in' height='1in'", "px", 0.f, 96.f, 96.f},
		// A percentage or a missing size is the viewBox's, whatever the other size is.
		{"percent is the viewBox's", "width='50%' height='50%' viewBox='0 0 200 100'", "px", 96.f, 200.f, 100.f},
		{"size from the viewBox", "viewBox='0 0 80 30'", "px", 96.f, 80.f, 30.f},
		{"height from the viewBox", "width='160' viewBox='0 0 80 30'", "px", 96.f, 160.f, 30.f},
		{"width from the viewBox", "height='60' viewBox='0 0 80 30'", "px", 96.f, 80.f, 60.f},
		{"viewBox with commas", "viewBox='0,0,80,30'", "px", 96.f, 80.f, 30.f},
		{"nothing at all", "", "px", 96.f, 0.f, 0.f},
	};
	for (const SizeCase& c : cases) {
		SCOPED_TRACE(c.name);
		// The root has no content here, so the size can come from the attributes alone and not
		// from the extent of a drawing.
		Image image = parseText(svgElement(c.attributes), c.units, c.dpi);
		ASSERT_TRUE(image);
		EXPECT_NEAR(image->width, c.width, 1e-3);
		EXPECT_NEAR(image->height, c.height, 1e-3);
	}
}

// Reads one panel file in two units. In pixels both the size and the geometry are scaled by 75 /
// 25.4; in millimetres the geometry keeps its own numbers and the size does not change. The width
// of 120 pixels is 40.64 mm at 75 dpi.
TEST(SvgDocumentTest, PanelInMillimetresScalesToPixels) {
	const float scale = 75.f / 25.4f;
	Image image = parseFixture("panel.svg", "px", 75.f);
	ASSERT_TRUE(image);
	EXPECT_NEAR(image->width, 120.f, 1e-3);
	EXPECT_NEAR(image->height, 128.5f * scale, 1e-3);
	const NSVGshape* background = shapeById(image.get(), "background");
	ASSERT_TRUE(background);
	// A path stores its start point and then three points for each cubic segment, so index 6 is
	// the end of the second segment. On a rectangle drawn from its top left corner that is the
	// opposite corner, which gives the full width and height in one check.
	EXPECT_EQ(describe({pointAt(background->paths, 6)}), "120.0,379.4");
	EXPECT_NEAR(background->bounds[2], 120.f, 1e-3);
	const NSVGshape* border = shapeById(image.get(), "border");
	ASSERT_TRUE(border);
	EXPECT_NEAR(border->strokeWidth, 0.5f * scale, 1e-4);
	const NSVGshape* wave = shapeById(image.get(), "wave");
	ASSERT_TRUE(wave);
	// Thirteen points are one start point and four cubic segments of three points each.
	EXPECT_EQ(wave->paths->npts, 13);
	EXPECT_EQ(wave->fill.type, NSVG_PAINT_NONE);
	EXPECT_EQ(wave->strokeLineCap, NSVG_CAP_ROUND);
	EXPECT_NEAR(wave->strokeWidth, 0.7f * scale, 1e-4);
	EXPECT_NEAR(wave->paths->pts[0], 14.3f * scale, 1e-3);

	// The same file in millimetres keeps the viewBox numbers in its points; its size stays in pixels.
	Image mm = parseFixture("panel.svg", "mm", 75.f);
	ASSERT_TRUE(mm);
	EXPECT_NEAR(mm->width, 120.f, 1e-3);
	// Half a millimetre stays 0.5 here, where the pixel reading above gives about 1.476, so the
	// units argument reaches stroke widths as well as points.
	EXPECT_NEAR(shapeById(mm.get(), "border")->strokeWidth, 0.5f, 1e-5);
}

// Two user points are enough to fix the placement, because scale and offset are independent in x
// and y. With "meet centres in x" the scale is min(200/100, 100/100) = 1, which leaves 100 spare
// pixels in x; half of them go to the left, so (0, 0) lands at (50, 0) and (100, 100) at (150,
// 100).
struct ViewBoxCase {
	const char* name;
	const char* attributes;
	float x, y; // where user point (0, 0) lands
	float farX, farY; // where user point (100, 100) lands
};

// The slice cases take the larger scale, 2, so the square viewBox becomes 200 high in a 100 high
// image. Kept at the minimum it covers y 0 to 200; centred it moves by (100 - 200) / 2 = -50 and
// covers -50 to 150. The shifted origin has scale 1 and subtracts the viewBox's -10, so (0, 0)
// lands at (10, 10).
TEST(SvgDocumentTest, ViewBoxPlacement) {
	const ViewBoxCase cases[] = {
		{"no viewBox", "width='200' height='100'", 0, 0, 100, 100},
		{"stretch none", "width='200' height='100' viewBox='0 0 100 100' preserveAspectRatio='none'", 0, 0, 200, 100},
		// As the host reads it: no attribute stretches, a missing alignment is the minimum, and only a
		// lower-case y names the y alignment.
		{"stretch by default", "width='200' height='100' viewBox='0 0 100 100'", 0, 0, 200, 100},
		{"meet centres in x", "width='200' height='100' viewBox='0 0 100 100' preserveAspectRatio='xMidYMid meet'", 50, 0, 150, 100},
		{"meet at the start", "width='200' height='100' viewBox='0 0 100 100' preserveAspectRatio='xMinYMin meet'", 0, 0, 100, 100},
		{"meet alone starts at the minimum", "width='200' height='100' viewBox='0 0 100 100' preserveAspectRatio='meet'", 0, 0, 100, 100},
		{"meet at the end", "width='200' height='100' viewBox='0 0 100 100' preserveAspectRatio='xMaxYMax'", 100, 0, 200, 100},
		{"slice keeps y at the minimum", "width='200' height='100' viewBox='0 0 100 100' preserveAspectRatio='xMidYMid slice'", 0, 0, 200, 200},
		{"slice centres a lower-case y", "width='200' height='100' viewBox='0 0 100 100' preserveAspectRatio='xMidyMid slice'", 0, -50, 200, 150},
		{"shifted origin", "width='20' height='20' viewBox='-10 -10 20 20'", 10, 10, 110, 110},
		{"scaled", "width='50' height='50' viewBox='0 0 100 100'", 0, 0, 50, 50},
		{"empty viewBox is ignored", "width='200' height='100' viewBox='0 0 0 100'", 0, 0, 100, 100},
	};
	for (const ViewBoxCase& c : cases) {
		SCOPED_TRACE(c.name);
		// The line runs between the two user points of the table, so its anchors are the placement
		// itself. Points outside the image are kept and not clipped, which the slice and shifted
		// cases depend on.
		Image image = parseText(svgElement(c.attributes, "<line x1='0' y1='0' x2='100' y2='100'/>"));
		ASSERT_TRUE(image && image->shapes);
		const NSVGpath* line = image->shapes->paths;
		EXPECT_EQ(describe(anchorsOf(line)), describe({{c.x, c.y}, {c.farX, c.farY}}));
	}
}

TEST(SvgDocumentTest, JackArtworkScalesItsViewBoxWithoutAnOffset) {
	// 8.128 mm at 75 dpi is a hair over 24 px: the host's parser scales the 24-unit viewBox by exactly
	// width / 24 in x and y, with no centring offset, so the outer ring's left edge (user x 0.5) lands at
	// 0.5 times that scale, bit for bit.
	Image image(nsvgParseFromFile((std::string(OSTREL_SOURCE_DIR) + "/res/Port.svg").c_str(), "px", 75.f));
	ASSERT_TRUE(image && image->shapes);
	const float scale = image->width / 24.f;
	// These are exact comparisons on purpose. A centring offset born of rounding would be a tiny
	// fraction of a pixel and could pass within a tolerance. Bounds are in the order left, top,
	// right, bottom, so the two checks cover one edge in x and one in y.
	EXPECT_EQ(image->shapes->bounds[0], 0.5f * scale);
	EXPECT_EQ(image->shapes->bounds[3], 23.5f * scale);
}

// The extent runs from the smallest to the largest coordinate, so x 10 to 40 gives a width of 30
// and y 20 to 60 a height of 40. The drawing is also moved so that its top left corner, (10, 20)
// in the file, becomes the origin.
TEST(SvgDocumentTest, WithoutSizeOrViewBoxTheDrawingSetsTheExtent) {
	Image image = parseText(svgElement("", "<rect x='10' y='20' width='30' height='40'/>"));
	ASSERT_TRUE(image && image->shapes);
	EXPECT_FLOAT_EQ(image->width, 30.f);
	EXPECT_FLOAT_EQ(image->height, 40.f);
	EXPECT_EQ(describe({pointAt(image->shapes->paths, 0)}), "0.0,0.0");
}

// Percentages are taken of the viewBox: 10% of 100 is x 10 and 50% of 50 is y 25. At 10 dpi both
// 1in and 25.4mm are 10 pixels, so the far corner is (20, 35). The viewBox equals the size, so no
// further scaling mixes in. The fifth anchor is the closing return to the start.
TEST(SvgDocumentTest, LengthsWithUnitsAndPercentagesInsideTheDocument) {
	Image image = parseText(svgElement("width='100' height='50' viewBox='0 0 100 50'",
	                                   "<rect x='10%' y='50%' width='1in' height='25.4mm'/>"),
	                        "px", 10.f);
	ASSERT_TRUE(image && image->shapes);
	EXPECT_EQ(describe(anchorsOf(image->shapes->paths)), "10.0,25.0 20.0,25.0 20.0,35.0 10.0,35.0 10.0,25.0");
}

struct TransformCase {
	const char* transform;
	const char* line; // the line from (1, 2) to (3, 4), transformed
};

// In a list the rightmost transform meets the point first. With "translate(10,0) scale(2)" the
// point (1, 2) becomes (2, 4) and then (12, 4); the reverse list moves it to (11, 2) and then
// doubles it to (22, 4). In the last three cases an unfinished call, an unknown name or a wrong
// number of arguments drops the whole attribute, including a valid transform before it.
TEST(SvgDocumentTest, Transforms) {
	const TransformCase cases[] = {
		{"translate(10,20)", "11.0,22.0 13.0,24.0"},
		{"translate(10)", "11.0,2.0 13.0,4.0"},
		{"scale(2)", "2.0,4.0 6.0,8.0"},
		{"scale(2,3)", "2.0,6.0 6.0,12.0"},
		{"rotate(90)", "-2.0,1.0 -4.0,3.0"},
		{"rotate(90, 1, 2)", "1.0,2.0 -1.0,4.0"},
		{"rotate(90 1 2)", "1.0,2.0 -1.0,4.0"},
		{"skewX(45)", "3.0,2.0 7.0,4.0"},
		{"skewY(45)", "1.0,3.0 3.0,7.0"},
		{"matrix(1,0,0,1,5,6)", "6.0,8.0 8.0,10.0"},
		{"matrix(2 0 0 2 0 0)", "2.0,4.0 6.0,8.0"},
		{"translate(10,0) scale(2)", "12.0,4.0 16.0,8.0"},
		{"scale(2) translate(10,0)", "22.0,4.0 26.0,8.0"},
		{"translate(10,0),scale(2)", "12.0,4.0 16.0,8.0"},
		{" translate ( 10 , 0 ) ", "11.0,2.0 13.0,4.0"},
		{"rotate(", "1.0,2.0 3.0,4.0"},
		{"translate(10,0) bogus(1)", "1.0,2.0 3.0,4.0"},
		{"scale(1,2,3)", "1.0,2.0 3.0,4.0"},
	};
	for (const TransformCase& c : cases) {
		SCOPED_TRACE(c.transform);
		Image image = parseBody(std::string("<line x1='1' y1='2' x2='3' y2='4' transform='") + c.transform + "'/>");
		ASSERT_TRUE(image && image->shapes);
		EXPECT_EQ(describe(anchorsOf(image->shapes->paths)), c.line);
	}
}

// The innermost transform applies first: (1, 2) is moved by the line's own translate to (1, 7),
// doubled by the inner group to (2, 14) and moved by the outer group to (12, 14). The stroke width
// follows the scale alone, so 1.5 becomes 3.
TEST(SvgDocumentTest, GroupTransformsComposeAndScaleStrokes) {
	Image image = parseBody(
		"<g transform='translate(10,0)'><g transform='scale(2)'>"
		"<line x1='1' y1='2' x2='3' y2='4' transform='translate(0,5)' stroke='red' stroke-width='1.5'/>"
		"</g></g>"
		"<rect width='10' height='10' transform='scale(2,4)' stroke-width='2'/>");
	ASSERT_TRUE(image);
	std::vector<const NSVGshape*> shapes = shapesOf(image.get());
	ASSERT_EQ(shapes.size(), 2u);
	EXPECT_EQ(describe(anchorsOf(shapes[0]->paths)), "12.0,14.0 16.0,18.0");
	EXPECT_FLOAT_EQ(shapes[0]->strokeWidth, 3.f);
	EXPECT_FLOAT_EQ(shapes[1]->strokeWidth, 6.f); // the mean of 2 and 4
	// Bounds are those of the outline without its stroke: the 10 wide rectangle scaled by 2 ends
	// at 20, although its stroke is 6 wide.
	EXPECT_FLOAT_EQ(shapes[1]->bounds[2], 20.f);
	EXPECT_FLOAT_EQ(shapes[1]->bounds[3], 40.f);
}

// Links and switches pass their children through like groups, and a namespace prefix on the
// element name is ignored. Shapes inside defs and symbol are not drawn, and text and title add no
// shapes, so three of the five rectangles remain, in document order.
TEST(SvgDocumentTest, ContainersAndSkippedElements) {
	Image image = parseBody(
		"<defs><rect id='inDefs' width='1' height='1'/></defs>"
		"<a><rect id='inLink' width='1' height='1'/></a>"
		"<svg:rect xmlns:svg='http://www.w3.org/2000/svg' id='prefixed' width='1' height='1'/>"
		"<symbol><rect id='inSymbol' width='1' height='1'/></symbol>"
		"<text>label</text><title>t</title>"
		"<switch><rect id='inSwitch' width='1' height='1'/></switch>");
	ASSERT_TRUE(image);
	EXPECT_EQ(idsOf(image.get()), "inLink prefixed inSwitch");
}

// Puts one rectangle directly inside each level, so the number of shapes in the result tells how
// many levels were read.
std::string nested(int depth) {
	std::string body;
	for (int i = 0; i < depth; i++)
		body += "<g><rect width='1' height='1'/>";
	for (int i = 0; i < depth; i++)
		body += "</g>";
	return body;
}

TEST(SvgDocumentTest, DeepGroupsAreCutOff) {
	// Content below 64 levels of groups is ignored.
	Image image = parseBody(nested(80));
	ASSERT_TRUE(image);
	// The rectangles at levels 1 to 64 are kept and those at levels 65 to 80 dropped. The groups
	// are still closed in balance, so the document itself is accepted.
	EXPECT_EQ(shapesOf(image.get()).size(), 64u);
	Image shallow = parseBody(nested(10));
	ASSERT_TRUE(shallow);
	EXPECT_EQ(shapesOf(shallow.get()).size(), 10u);
}

// At this depth the document is refused as a whole. Even the outer 64 rectangles, which the group
// limit alone would keep, are missing, yet the caller still gets an image and not null.
TEST(SvgDocumentTest, NestingTheXmlReaderRefusesGivesAnEmptyImage) {
	Image image = parseBody(nested(5000));
	ASSERT_TRUE(image);
	EXPECT_EQ(image->shapes, nullptr);
}

TEST(SvgDocumentTest, OnlyAFileThatCannotBeReadGivesNull) {
	// As with the host's parser, whatever can be read makes an image; here text that is no SVG document
	// makes an empty one.
	const char* unusable[] = {"empty.svg", "blank.svg", "malformed.svg", "not-svg.xml"};
	for (const char* f : unusable) {
		Image image = parseFixture(f);
		ASSERT_TRUE(image) << f;
		EXPECT_EQ(image->shapes, nullptr) << f;
		EXPECT_EQ(image->width, 0.f) << f;
	}
	// Covers empty text, an unfinished tag, a mismatched end tag, a well-formed document with
	// another root, and text without markup.
	const char* texts[] = {"", "<svg", "<svg></rect>", "<html/>", "plain text"};
	for (const char* t : texts) {
		Image image = parseText(t);
		ASSERT_TRUE(image) << t;
		EXPECT_EQ(image->shapes, nullptr) << t;
	}
	EXPECT_FALSE(parseFixture("does-not-exist.svg"));
	EXPECT_FALSE(parseFixture(""));  // the fixture folder itself
	// Null text and a null file name are accepted and give null, unlike empty text, which gives an
	// empty image above.
	EXPECT_EQ(nsvgParse(nullptr, "px", 96.f), nullptr);
	EXPECT_EQ(nsvgParseFromFile(nullptr, "px", 96.f), nullptr);
	// Passes by returning: a caller may hand the null from a failed parse straight to nsvgDelete.
	nsvgDelete(nullptr);
}

// These are valid documents with nothing to draw, among them a self-closing root and a root after
// an XML declaration and a comment. The result is an image without shapes, just as for unusable
// text.
TEST(SvgDocumentTest, MinimalDocumentsGiveEmptyImages) {
	const char* texts[] = {
		"<svg/>",
		"<?xml version='1.0'?><!-- a comment --><svg width='10' height='10'></svg>",
		"<svg width='10' height='10'><g/><defs/></svg>",
	};
	for (const char* t : texts) {
		Image image = parseText(t);
		ASSERT_TRUE(image) << t;
		EXPECT_EQ(image->shapes, nullptr) << t;
	}
}

TEST(SvgDocumentTest, ParseFromFileMatchesParseOfTheSameText) {
	Image fromFile = parseFixture("primitives.svg");
	Image fromText = parseText(ostreltest::readFile(ostreltest::fixture("svg/primitives.svg")));
	ASSERT_TRUE(fromFile && fromText);
	// The vectors hold pointers into the two images, so both images must outlive the comparison.
	std::vector<const NSVGshape*> a = shapesOf(fromFile.get()), b = shapesOf(fromText.get());
	// The sizes must agree before the loop, since it uses an index from the first list to read the
	// second.
	ASSERT_EQ(a.size(), b.size());
	for (size_t i = 0; i < a.size(); i++)
		EXPECT_EQ(describe(anchorsOf(a[i]->paths)), describe(anchorsOf(b[i]->paths))) << a[i]->id;
}

TEST(SvgDocumentTest, ThePluginsArtworkParses) {
	int files = 0;
	for (const auto& entry : std::filesystem::directory_iterator(std::string(OSTREL_SOURCE_DIR) + "/res")) {
		if (entry.path().extension() != ".svg")
			continue;
		files++;
		SCOPED_TRACE(entry.path().string());
		// Both dpi values used in the size cases are tried, 75 for the host and 96 for widgets.
		for (float dpi : {75.f, 96.f}) {
			Image image(nsvgParseFromFile(entry.path().c_str(), "px", dpi));
			ASSERT_TRUE(image);
			EXPECT_GT(image->width, 0.f);
			EXPECT_GT(image->height, 0.f);
			EXPECT_TRUE(image->shapes);
		}
	}
	// Without this check a folder holding no artwork would pass, because the loop would have
	// tested nothing.
	EXPECT_GT(files, 0);
}

} // namespace
