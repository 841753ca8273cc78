// Fill and stroke: colour forms, opacities, stroke properties, inheritance
// through groups, hidden shapes and gradients.
#include "SvgTestSupport.hpp"
#include <cmath>

using namespace svgtest;

namespace {

// Returns the first shape of the image, or null after recording a failure. It uses EXPECT because
// the ASSERT macros need a function that returns void, so callers must assert on the result before
// using it. The pointer belongs to the image and is valid as long as the image lives.
const NSVGshape* onlyShape(const Image& image) {
	EXPECT_TRUE(image);
	if (!image)
		return nullptr;
	EXPECT_TRUE(image->shapes);
	return image->shapes;
}

struct ColourCase {
	const char* value;
	char type;
	unsigned int colour; // r | g << 8 | b << 16 | a << 24
};

// Red sits in the lowest byte, so #123456 becomes 0xff563412 with full alpha on top. Components
// are shifted and joined without clamping: in rgb(300, -5, 12.4), 300 is 0x12c and -5 shifted by
// eight is 0xfffffb00. Joined they give 0xfffffb2c, in which the bits of the 12 are already set.
// For rgb(100%, 50%, 0%), half of 255 is 127.5 and is cut to 0x7f.
TEST(SvgPaintTest, ColourForms) {
	const ColourCase cases[] = {
		{"#f00", NSVG_PAINT_COLOR, 0xff0000ffu},
		{"#123456", NSVG_PAINT_COLOR, 0xff563412u},
		{"#ABCDEF", NSVG_PAINT_COLOR, 0xffefcdabu},
		{" #0f0 ", NSVG_PAINT_COLOR, 0xff00ff00u},
		{"rgb(1, 2, 3)", NSVG_PAINT_COLOR, 0xff030201u},
		{"rgb(1,2,3)", NSVG_PAINT_COLOR, 0xff030201u},
		{"rgb(100%, 50%, 0%)", NSVG_PAINT_COLOR, 0xff007fffu},  // percentages truncate
		{"rgb(300, -5, 12.4)", NSVG_PAINT_COLOR, 0xfffffb2cu},  // out of range spills into the next component
		{"red", NSVG_PAINT_COLOR, 0xff0000ffu},
		{"White", NSVG_PAINT_COLOR, 0xff808080u},  // keywords are matched case and all
		{"navy", NSVG_PAINT_COLOR, 0xff800000u},
		{"teal", NSVG_PAINT_COLOR, 0xff808000u},
		{"orange", NSVG_PAINT_COLOR, 0xff00a5ffu},
		{"gray", NSVG_PAINT_COLOR, 0xff808080u},
		{"grey", NSVG_PAINT_COLOR, 0xff808080u},
		{"darkgrey", NSVG_PAINT_COLOR, 0xffa9a9a9u},
		{"lightgray", NSVG_PAINT_COLOR, 0xffd3d3d3u},
		{"silver", NSVG_PAINT_COLOR, 0xffc0c0c0u},
		{"none", NSVG_PAINT_NONE, 0u},
		// As the host's parser reads what is not a colour: hex of another length is black, a missing
		// rgb() component is -1 (all ones), and any other word is mid grey.
		{"#12", NSVG_PAINT_COLOR, 0xff000000u},
		{"#1234567", NSVG_PAINT_COLOR, 0xff000000u},
		{"rgb(1, 2)", NSVG_PAINT_COLOR, 0xffff0201u},
		{"reddish", NSVG_PAINT_COLOR, 0xff808080u},
		{"currentColor", NSVG_PAINT_COLOR, 0xff808080u},
		{"transparent", NSVG_PAINT_COLOR, 0xff808080u},
	};
	for (const ColourCase& c : cases) {
		SCOPED_TRACE(c.value);
		// The same value is given once as an attribute and once as a style declaration, and both
		// must read alike. The values are set in double quotes inside single quoted test text or
		// the reverse, so the table must hold no double quote.
		for (std::string form : {std::string("fill=\"") + c.value + "\"", std::string("style=\"fill:") + c.value + "\""}) {
			Image image = parseBody("<rect width='10' height='10' " + form + "/>");
			const NSVGshape* shape = onlyShape(image);
			ASSERT_TRUE(shape);
			EXPECT_EQ(shape->fill.type, c.type) << form;
			// The paint type says whether there is a colour to read, so for "none" the colour is
			// left unchecked and the 0 in the table is a filler.
			if (c.type == NSVG_PAINT_COLOR) {
				EXPECT_EQ(shape->fill.color, c.colour) << std::hex << shape->fill.color << " " << form;
			}
		}
	}
}

TEST(SvgPaintTest, Defaults) {
	const NSVGshape* shape = nullptr;
	Image image = parseBody("<rect width='10' height='10'/>");
	// The assignment inside the assertion stores the shape and stops the test when it is null,
	// before the reads below.
	ASSERT_TRUE(shape = onlyShape(image));
	EXPECT_EQ(shape->fill.type, NSVG_PAINT_COLOR);
	EXPECT_EQ(shape->fill.color, 0xff000000u);
	EXPECT_EQ(shape->stroke.type, NSVG_PAINT_NONE);
	EXPECT_FLOAT_EQ(shape->strokeWidth, 1.f);
	EXPECT_FLOAT_EQ(shape->opacity, 1.f);
	EXPECT_EQ(shape->strokeLineJoin, NSVG_JOIN_MITER);
	EXPECT_EQ(shape->strokeLineCap, NSVG_CAP_BUTT);
	EXPECT_FLOAT_EQ(shape->miterLimit, 4.f);
	EXPECT_EQ(shape->fillRule, NSVG_FILLRULE_NONZERO);
	EXPECT_EQ(shape->strokeDashCount, 0);
	// Compared with the whole flags value, so a plain shape must have the visible bit and no
	// other.
	EXPECT_EQ(shape->flags, NSVG_FLAGS_VISIBLE);
	EXPECT_STREQ(shape->id, "");
}

// The expected colours carry fill-opacity and stroke-opacity in their top byte, while the
// element's own opacity is expected as a separate number.
struct OpacityCase {
	const char* attributes;
	unsigned int fill;
	unsigned int stroke;
	float opacity;
};

// The alpha is the opacity times 255, cut and not rounded: 0.5 gives 127.5 and so 0x7f, 0.25 gives
// 63.75 and so 0x3f. Values outside 0 to 1 are clamped, so 2 acts as 1 and -1 as 0. An opacity of
// 0.5 leaves both colours at alpha 0xff, which means a renderer has to multiply it in itself.
TEST(SvgPaintTest, OpacitiesPackIntoAlphaOrOpacity) {
	const OpacityCase cases[] = {
		{"fill='red' stroke='blue'", 0xff0000ffu, 0xffff0000u, 1.f},
		{"fill='red' stroke='blue' fill-opacity='0.5'", 0x7f0000ffu, 0xffff0000u, 1.f},
		{"fill='red' stroke='blue' stroke-opacity='0.25'", 0xff0000ffu, 0x3fff0000u, 1.f},
		{"fill='red' stroke='blue' opacity='0.5'", 0xff0000ffu, 0xffff0000u, 0.5f},
		{"fill='red' stroke='blue' fill-opacity='50%'", 0x7f0000ffu, 0xffff0000u, 1.f},
		{"fill='red' stroke='blue' fill-opacity='2' opacity='-1'", 0xff0000ffu, 0xffff0000u, 0.f},
		{"fill='red' stroke='blue' style='fill-opacity:0;stroke-opacity:1'", 0x000000ffu, 0xffff0000u, 1.f},
	};
	for (const OpacityCase& c : cases) {
		SCOPED_TRACE(c.attributes);
		Image image = parseBody(std::string("<rect width='10' height='10' ") + c.attributes + "/>");
		const NSVGshape* shape = onlyShape(image);
		ASSERT_TRUE(shape);
		EXPECT_EQ(shape->fill.color, c.fill) << std::hex << shape->fill.color;
		EXPECT_EQ(shape->stroke.color, c.stroke) << std::hex << shape->stroke.color;
		EXPECT_FLOAT_EQ(shape->opacity, c.opacity);
	}
}

TEST(SvgPaintTest, StrokeProperties) {
	// The first path sets its properties by attributes, the second by style declarations with
	// uneven spacing, and the third gives values that are out of range or unknown.
	Image image = parseBody(
		"<path d='M0 0 L10 10' stroke='black' stroke-width='3' stroke-linejoin='round' stroke-linecap='square'"
		" stroke-miterlimit='8' fill-rule='evenodd' stroke-dasharray='5,3,2' stroke-dashoffset='1.5'/>"
		"<path d='M0 0 L10 10' style='stroke:black; stroke-width:2.5; stroke-linejoin:bevel; stroke-linecap:round;"
		" stroke-dasharray: 1 2 3 4 5 6 7 8 9 10'/>"
		"<path d='M0 0 L10 10' stroke-width='-2' stroke-miterlimit='0.5' stroke-linejoin='wobbly' stroke-dasharray='0 0'/>");
	ASSERT_TRUE(image);
	std::vector<const NSVGshape*> shapes = shapesOf(image.get());
	ASSERT_EQ(shapes.size(), 3u);

	const NSVGshape* a = shapes[0];
	EXPECT_FLOAT_EQ(a->strokeWidth, 3.f);
	EXPECT_EQ(a->strokeLineJoin, NSVG_JOIN_ROUND);
	EXPECT_EQ(a->strokeLineCap, NSVG_CAP_SQUARE);
	EXPECT_FLOAT_EQ(a->miterLimit, 8.f);
	EXPECT_EQ(a->fillRule, NSVG_FILLRULE_EVENODD);
	ASSERT_EQ(a->strokeDashCount, 6); // an odd list repeats
	const float dashes[] = {5, 3, 2, 5, 3, 2};
	for (int i = 0; i < 6; i++)
		EXPECT_FLOAT_EQ(a->strokeDashArray[i], dashes[i]) << i;
	EXPECT_FLOAT_EQ(a->strokeDashOffset, 1.5f);

	// The style list has ten dash lengths. Ten is even, so nothing is repeated, and the list is
	// cut after the eighth, leaving 8 as the last entry.
	const NSVGshape* b = shapes[1];
	EXPECT_FLOAT_EQ(b->strokeWidth, 2.5f);
	EXPECT_EQ(b->strokeLineJoin, NSVG_JOIN_BEVEL);
	EXPECT_EQ(b->strokeLineCap, NSVG_CAP_ROUND);
	ASSERT_EQ(b->strokeDashCount, 8); // the shape holds eight
	EXPECT_FLOAT_EQ(b->strokeDashArray[7], 8.f);

	// Invalid values keep the defaults; a dash list summing to zero means solid.
	const NSVGshape* c = shapes[2];
	// The negative width, the miter limit below 1 and the unknown join are each ignored, so the
	// values equal those of a shape that sets none of them.
	EXPECT_FLOAT_EQ(c->strokeWidth, 1.f);
	EXPECT_FLOAT_EQ(c->miterLimit, 4.f);
	EXPECT_EQ(c->strokeLineJoin, NSVG_JOIN_MITER);
	EXPECT_EQ(c->strokeDashCount, 0);
}

TEST(SvgPaintTest, StyleDeclarationsAndAttributesApplyInDocumentOrder) {
	// As the host's parser reads them: the style's fill replaces the attribute before it, the stroke
	// attribute after the style replaces the style's, and "blue !important" is no colour it knows.
	Image image = parseBody("<rect width='10' height='10' fill='red' style=' fill : blue !important ; stroke:lime;;' stroke='red'/>");
	const NSVGshape* shape = onlyShape(image);
	ASSERT_TRUE(shape);
	EXPECT_EQ(shape->fill.color, 0xff808080u);
	EXPECT_EQ(shape->stroke.color, 0xff0000ffu);
	// Assigning to image gives up the first document, which shape pointed into, so the shape is
	// fetched again below. With a plain blue the style wins over the earlier attribute, which
	// shows that the grey above came from the text after the colour word.
	image = parseBody("<rect width='10' height='10' fill='red' style='fill:blue'/>");
	ASSERT_TRUE(onlyShape(image));
	EXPECT_EQ(onlyShape(image)->fill.color, 0xffff0000u);
}

// The group's color attribute plays no part. If it were used, #336699 would read as 0xff996633;
// instead both spellings fall back to the mid grey of an unknown word.
TEST(SvgPaintTest, CurrentColorIsAColourTheHostDoesNotKnow) {
	Image image = parseBody("<g color='#336699'><rect width='10' height='10' fill='currentColor' stroke='currentcolor'/></g>");
	const NSVGshape* shape = onlyShape(image);
	ASSERT_TRUE(shape);
	EXPECT_EQ(shape->fill.color, 0xff808080u);
	EXPECT_EQ(shape->stroke.color, 0xff808080u);
}

// Checks that a shape starts from its group's paint and overrides it property by property.
// "nested" changes the fill and the stroke width and keeps the inherited stroke colour and join,
// while "outside" has the plain defaults, so the group's paint has ended with the group.
TEST(SvgPaintTest, GroupsPassTheirPaintDown) {
	Image image = parseFixture("group-paint.svg");
	ASSERT_TRUE(image);
	const struct {
		const char* id;
		unsigned int fill;
		unsigned int stroke; // 0: no stroke
		float strokeWidth;
		float opacity;
		char join;
	} cases[] = {
		{"inherits", 0xff302010u, 0xffff0000u, 2.f, 0.5f, NSVG_JOIN_ROUND},
		{"nested", 0xff0000ffu, 0xffff0000u, 4.f, 0.5f, NSVG_JOIN_ROUND},
		// An element's own opacity replaces its group's; a colour the host does not know is mid grey.
		{"own", 0xff00ff00u, 0xffff0000u, 2.f, 0.5f, NSVG_JOIN_BEVEL},
		{"badColour", 0xff808080u, 0xffff0000u, 2.f, 0.5f, NSVG_JOIN_ROUND},
		{"outside", 0xff000000u, 0u, 1.f, 1.f, NSVG_JOIN_MITER},
	};
	// The count equals the number of rows, so a shape missing from the table would be noticed as
	// well as one missing from the image.
	ASSERT_EQ(shapesOf(image.get()).size(), 5u);
	for (const auto& c : cases) {
		SCOPED_TRACE(c.id);
		const NSVGshape* shape = shapeById(image.get(), c.id);
		ASSERT_TRUE(shape);
		EXPECT_EQ(shape->fill.color, c.fill) << std::hex << shape->fill.color;
		// Zero can stand for "no stroke" because a solid colour has a non-zero alpha unless its
		// opacity is zero, and no row here expects such a stroke.
		if (c.stroke) {
			EXPECT_EQ(shape->stroke.type, NSVG_PAINT_COLOR);
			EXPECT_EQ(shape->stroke.color, c.stroke) << std::hex << shape->stroke.color;
		}
		else {
			EXPECT_EQ(shape->stroke.type, NSVG_PAINT_NONE);
		}
		EXPECT_FLOAT_EQ(shape->strokeWidth, c.strokeWidth);
		EXPECT_FLOAT_EQ(shape->opacity, c.opacity);
		EXPECT_EQ(shape->strokeLineJoin, c.join);
	}
}

// A hidden shape is still parsed and listed, and a renderer must test the flag to leave it out.
// "displayedAgain" stays hidden because a later display value does not bring back what display
// none has hidden.
TEST(SvgPaintTest, HiddenShapesStayWithoutTheVisibleFlag) {
	Image image = parseFixture("hidden.svg");
	ASSERT_TRUE(image);
	const struct {
		const char* id;
		bool visible;
	} cases[] = {
		// As the host's parser has it: visibility is not read, and display none hides for good.
		{"shown", true},
		{"hiddenByVisibility", true},
		{"hiddenByStyle", false},
		{"insideUndisplayedGroup", false},
		{"insideHiddenGroup", true},
		{"visibleInsideHiddenGroup", true},
		{"displayedAgain", false},
	};
	ASSERT_EQ(shapesOf(image.get()).size(), 7u);
	for (const auto& c : cases) {
		const NSVGshape* shape = shapeById(image.get(), c.id);
		ASSERT_TRUE(shape) << c.id;
		EXPECT_EQ((shape->flags & NSVG_FLAGS_VISIBLE) != 0, c.visible) << c.id;
		// The outline must be complete even for hidden shapes: thirteen points are a start point
		// and four segments.
		EXPECT_EQ(shape->paths->npts, 13) << c.id;
	}
}

// The image keeps at most 63 characters of an id, so two ids that differ only after that become
// the same and a lookup by id cannot tell them apart.
TEST(SvgPaintTest, IdsAreCopiedAndCut) {
	std::string longId(100, 'x');
	Image image = parseBody("<rect id='knob-1' width='1' height='1'/><rect id='" + longId + "' width='1' height='1'/>");
	ASSERT_TRUE(image);
	std::vector<const NSVGshape*> shapes = shapesOf(image.get());
	ASSERT_EQ(shapes.size(), 2u);
	EXPECT_STREQ(shapes[0]->id, "knob-1");
	EXPECT_EQ(std::string(shapes[1]->id), std::string(63, 'x'));
}

// Where image point (x, y) lands in a gradient's space.
Point inGradient(const NSVGgradient* g, float x, float y) {
	const float* t = g->xform;
	return {t[0] * x + t[2] * y + t[4], t[1] * x + t[3] * y + t[5]};
}

// Gradients and references to them, from tests/fixtures/svg/gradients.svg.
class SvgGradientsFileTest : public ::testing::Test {
protected:
	// Runs before each test of the class, so each has its own freshly parsed image. A failed
	// ASSERT here keeps the test body from running with a null image.
	void SetUp() override {
		image = parseFixture("gradients.svg");
		ASSERT_TRUE(image);
	}
	Image image;
};

TEST_F(SvgGradientsFileTest, LinearGradients) {
	const struct {
		const char* id;
		unsigned int stops[3];
		float start, end; // the image x where the gradient is at 0 and at 1
	} cases[] = {
		// Bounding-box units over the rect's x 20..60.
		{"bbox", {0xff0000ffu, 0x7f00ff00u, 0xffff0000u}, 20.f, 60.f},
		// User space; the stops come through xlink:href, and fill-opacity 0.5 leaves them alone.
		{"user", {0xff0000ffu, 0x7f00ff00u, 0xffff0000u}, 10.f, 90.f},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.id);
		const NSVGshape* shape = shapeById(image.get(), c.id);
		ASSERT_TRUE(shape);
		// The type is asserted first because the gradient pointer shares its storage with the
		// plain colour and may be followed only for a gradient.
		ASSERT_EQ(shape->fill.type, NSVG_PAINT_LINEAR_GRADIENT);
		const NSVGgradient* g = shape->fill.gradient;
		ASSERT_EQ(g->nstops, 3);
		const float offsets[] = {0.f, 0.5f, 1.f};
		for (int i = 0; i < 3; i++) {
			EXPECT_EQ(g->stops[i].color, c.stops[i]) << std::hex << g->stops[i].color;
			EXPECT_FLOAT_EQ(g->stops[i].offset, offsets[i]);
		}
		EXPECT_EQ(g->spread, NSVG_SPREAD_PAD);
		// The gradient runs along x, whatever y.
		for (float y : {0.f, 15.f}) {
			// The start, middle and end of the vector must map to 0, 0.5 and 1. For "bbox" these
			// are x 20, 40 and 60, for "user" x 10, 50 and 90. Repeating this at y 0 and 15 shows
			// that the position does not depend on y.
			EXPECT_NEAR(inGradient(g, c.start, y).y, 0.f, 1e-5);
			EXPECT_NEAR(inGradient(g, (c.start + c.end) / 2.f, y).y, 0.5f, 1e-5);
			EXPECT_NEAR(inGradient(g, c.end, y).y, 1.f, 1e-5);
		}
	}
}

TEST_F(SvgGradientsFileTest, RadialGradient) {
	const NSVGshape* shape = shapeById(image.get(), "radial");
	ASSERT_TRUE(shape);
	ASSERT_EQ(shape->fill.type, NSVG_PAINT_RADIAL_GRADIENT);
	const NSVGgradient* g = shape->fill.gradient;
	ASSERT_EQ(g->nstops, 2);
	EXPECT_EQ(g->stops[0].color, 0xffffffffu);
	EXPECT_EQ(g->stops[1].color, 0x00000000u);
	EXPECT_EQ(g->spread, NSVG_SPREAD_REFLECT);
	// The circle is centred on (50, 50) with a radius of 20, so the centre maps to the origin and
	// (70, 50) to a point at distance 1. The distance is checked and not the two coordinates, so
	// the map may be turned around the centre.
	Point centre = inGradient(g, 50, 50);
	Point edge = inGradient(g, 70, 50);
	EXPECT_NEAR(centre.x, 0.f, 1e-5);
	EXPECT_NEAR(centre.y, 0.f, 1e-5);
	EXPECT_NEAR(std::hypot(edge.x, edge.y), 1.f, 1e-5);
	EXPECT_NEAR(g->fx, 0.5f, 1e-5);
	EXPECT_NEAR(g->fy, 0.f, 1e-5);
	// url('#fade'): the quotes are part of the id, which names no gradient.
	EXPECT_EQ(shape->stroke.type, NSVG_PAINT_NONE);
}

// A reference without a usable gradient leaves the shape unfilled; it does not fall back to the
// default black or to the mid grey of an unknown colour word. A gradient whose vector has no
// length becomes a plain colour.
TEST_F(SvgGradientsFileTest, GradientReferencesThatDoNotResolve) {
	const struct {
		const char* id;
		char type;
		unsigned int colour;
	} cases[] = {
		{"fallback", NSVG_PAINT_NONE, 0u},  // what follows url(...) is not read
		{"unresolved", NSVG_PAINT_NONE, 0u},
		{"empty", NSVG_PAINT_NONE, 0u},
		{"degenerate", NSVG_PAINT_COLOR, 0xff00ff00u}, // a zero vector paints its last stop
	};
	for (const auto& c : cases) {
		const NSVGshape* shape = shapeById(image.get(), c.id);
		ASSERT_TRUE(shape) << c.id;
		EXPECT_EQ(shape->fill.type, c.type) << c.id;
		if (c.type == NSVG_PAINT_COLOR) {
			EXPECT_EQ(shape->fill.color, c.colour) << c.id;
		}
	}
}

// The viewBox of 10 units is drawn 100 pixels wide, so the scale is 10 and the gradient must grow
// with the shape. Image x 100 is user x 10, the end of the vector, and image x 25 is user x 2.5, a
// quarter of the way. Without the scaling, x 25 would already lie beyond the last stop.
TEST(SvgPaintTest, GradientFollowsTheViewBoxScaling) {
	Image image = parseText(
		"<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100' viewBox='0 0 10 10'>"
		"<defs><linearGradient id='g' gradientUnits='userSpaceOnUse' x1='0' y1='0' x2='10' y2='0'>"
		"<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/></linearGradient></defs>"
		"<rect width='10' height='10' fill='url(#g)' transform='translate(0 0)'/></svg>");
	ASSERT_TRUE(image && image->shapes);
	ASSERT_EQ(image->shapes->fill.type, NSVG_PAINT_LINEAR_GRADIENT);
	EXPECT_NEAR(inGradient(image->shapes->fill.gradient, 100, 50).y, 1.f, 1e-5);
	EXPECT_NEAR(inGradient(image->shapes->fill.gradient, 25, 50).y, 0.25f, 1e-5);
}

} // namespace
