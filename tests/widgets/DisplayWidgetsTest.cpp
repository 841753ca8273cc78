// Jacks, screws, form, label, group box, image and light: their sizes, what
// they draw, and how the host turns a light's value into its colour.
#include "WidgetFixture.hpp"

#include <cstdio>
#include <memory>

using namespace ostreltest;

namespace {

// ---------------------------------------------------------------------------
// Port and screw

TEST_F(WidgetTest, PortAndScrewTakeTheSizeOfTheirArtwork) {
	// The expected sizes come from the artwork itself, loaded through the same window and plug-in
	// folder, so the first checks hold even if the drawings are resized.
	std::shared_ptr<rack::Svg> portArt = APP->window->loadSvg(rack::asset::plugin(pluginInstance, "res/Port.svg"));
	std::shared_ptr<rack::Svg> screwArt = APP->window->loadSvg(rack::asset::plugin(pluginInstance, "res/Screw.svg"));
	// The sizes are read through these handles, so a picture that failed to load has to end the
	// test here.
	ASSERT_TRUE(portArt->handle && screwArt->handle);
	OstrelPort port;
	OstrelScrew screw;
	EXPECT_FLOAT_EQ(port.box.size.x, portArt->handle->width);
	EXPECT_FLOAT_EQ(port.box.size.y, portArt->handle->height);
	EXPECT_FLOAT_EQ(screw.box.size.x, screwArt->handle->width);
	EXPECT_FLOAT_EQ(screw.box.size.y, screwArt->handle->height);
	// The shipped artwork: 8.128 mm and 5.08 mm squares at 75 px per inch.
	EXPECT_FLOAT_EQ(port.box.size.x, 24.f);
	// 8.128 mm is 0.32 inch, times 75 gives 24 px; 5.08 mm is 0.2 inch and gives 15 px.
	EXPECT_FLOAT_EQ(screw.box.size.x, 15.f);
}

// ---------------------------------------------------------------------------
// Form and label

TEST_F(WidgetTest, FormFillsItsBox) {
	OstrelForm form;
	// A size with fractions shows that the form passes its box on without rounding to whole
	// pixels.
	form.box.size = rack::math::Vec(295.2756f, 379.42914f);
	form.colour = nvgRGBA(20, 20, 20, 255);
	EXPECT_TRUE(callsMatch(drawn(&form, form.box.size), {
		{"nvgBeginPath"}, {"nvgRect", {0, 0, 295.2756f, 379.42914f}}, {"nvgFillColor", rgba(20, 20, 20, 255)}, {"nvgFill"},
	}));
}

TEST_F(WidgetTest, LabelWithDefaultColoursHasATransparentBackgroundAndWhiteText) {
	OstrelControl record = defaults("label");
	// Bounds are x, y, width and height. The position goes to the widget's box, while the drawing
	// below starts at 0, 0 because it is in the widget's own coordinates.
	record.bounds = {10, 20, 80, 30};
	record.items = {"Hello"};
	OstrelLabel label(record);
	EXPECT_EQ(label.box.pos.x, 10.f);
	EXPECT_EQ(label.box.pos.y, 20.f);
	// The background is filled even though its alpha is 0, so the calls are the same for any
	// colour. Alignment 10 is NanoVG's centre (2) plus top (8), which centres the text across the
	// 80 px given to nvgTextBox.
	EXPECT_TRUE(callsMatch(drawn(&label, label.box.size), {
		{"nvgBeginPath"}, {"nvgRoundedRect", {0, 0, 80, 30, 3}}, {"nvgFillColor", rgba(255, 255, 255, 0)}, {"nvgFill"},
		{"nvgClosePath"},
		{"nvgFontSize", {12.6f}}, {"nvgFontFaceId", {fontHandle()}}, {"nvgTextLetterSpacing", {-2}},
		{"nvgTextAlign", {10}}, {"nvgFillColor", rgba(255, 255, 255, 255)}, {"nvgTextBox", {0, 3, 80}, "Hello"},
	}));
}

TEST_F(WidgetTest, LabelTextWiderThanTheLabelWrapsCentredBelowItsHeight) {
	OstrelControl record = defaults("label");
	// The box is lower than one line of 12.6 px text and narrower than the whole text, so both a
	// shrunken font and clipping would show.
	record.bounds = {0, 0, 40, 10};
	const char* text = "WIDE LABEL TEXT";
	record.items = {text};
	OstrelLabel label(record);
	drawn(&label, label.box.size);
	std::vector<headless::RecordedCall> sizes = recorder.named("nvgFontSize");
	ASSERT_EQ(sizes.size(), 1u);
	EXPECT_FLOAT_EQ(sizes[0].args[0], 12.6f) << "whatever the label's height";
	// With no scissor set, the rows that pass the bottom edge stay visible.
	EXPECT_EQ(recorder.count("nvgScissor") + recorder.count("nvgIntersectScissor"), 0u);

	std::vector<headless::RecordedText> rows = recorder.texts();
	// The second row is read next, so fewer than two rows must end the test.
	ASSERT_GE(rows.size(), 2u);
	EXPECT_GT(rows[1].y, rows[0].y);
	EXPECT_GT(rows[1].y, 10.f) << "the second row stands below the label's box";
	// Each row centred in 40 px: laid out again the same way to learn its width.
	nvgFontSize(vg(), 12.6f);
	// nvgTextBreakLines measures with the font, size and spacing currently set. All three must
	// equal the label's, or the widths and perhaps the breaks would differ.
	nvgFontFaceId(vg(), (int) fontHandle());
	nvgTextLetterSpacing(vg(), -2);
	NVGtextRow lines[8];
	// There is room for 8 rows. The count must agree with the recorded rows before the two lists
	// are compared index by index.
	int count = nvgTextBreakLines(vg(), text, NULL, 40, lines, 8);
	ASSERT_EQ(count, (int) rows.size());
	// A row starts at half the space left over: one 30 px wide would start at x = 5. The small
	// tolerance allows for float rounding.
	for (int i = 0; i < count; i++)
		EXPECT_NEAR(rows[i].x, (40 - lines[i].width) / 2, 1e-3) << "row " << i;
}

TEST_F(WidgetTest, LabelWithoutTextDrawsOnlyItsBackground) {
	OstrelControl record = defaults("label");
	record.colour = nvgRGBA(1, 2, 3, 255);
	record.items.clear();
	OstrelLabel label(record);
	drawn(&label, label.box.size);
	// The single fill is the background; an empty item list must not lead to a text call.
	EXPECT_EQ(recorder.fills().size(), 1u);
	EXPECT_TRUE(recorder.texts().empty());
}

// ---------------------------------------------------------------------------
// Group box

std::vector<ExpectedCall> groupboxCalls(float w, float h, float ruleEnd, NVGcolor fill, NVGcolor outline, NVGcolor font, const char* title) {
	// The calls in the order they must come: outline before fill, then the rule, then the title.
	// The rule takes the fill colour, not the outline's, and runs from x = 10 to `ruleEnd`, which
	// is the width less 10.
	return {
		{"nvgBeginPath"}, {"nvgRoundedRect", {0, 0, w, h, 4}}, {"nvgStrokeWidth", {1}}, {"nvgStrokeColor", rgba(outline)},
		{"nvgStroke"}, {"nvgFillColor", rgba(fill)}, {"nvgFill"}, {"nvgClosePath"},
		{"nvgBeginPath"}, {"nvgMoveTo", {10, 20}}, {"nvgStrokeWidth", {1}}, {"nvgStrokeColor", rgba(fill)},
		{"nvgLineTo", {ruleEnd, 20}}, {"nvgStroke"}, {"nvgClosePath"},
		{"nvgBeginPath"}, {"nvgFontSize", {12}}, {"nvgFontFaceId", {fontHandle()}}, {"nvgTextAlign", {10}},
		{"nvgFillColor", rgba(font)}, {"nvgTextBox", {0, 5, w}, title}, {"nvgClosePath"},
	};
}

TEST_F(WidgetTest, DefaultGroupboxHasAWhiteOutlineAndTitleAndAnInvisibleRule) {
	OstrelGroupbox groupbox(defaults("groupbox"));
	// The default fill has alpha 0, and since the rule is stroked in that colour it cannot be seen
	// either. Its calls are still made, ending at 80 - 10 = 70.
	const NVGcolor white = nvgRGBA(255, 255, 255, 255), clear = nvgRGBA(255, 255, 255, 0);
	EXPECT_TRUE(callsMatch(drawn(&groupbox, groupbox.box.size), groupboxCalls(80, 30, 70, clear, white, white, "Groupbox")));
}

TEST_F(WidgetTest, GroupboxNarrowerThanTwentyPixelsDrawsItsRuleBackwards) {
	OstrelControl record = defaults("groupbox");
	// With a width of 15 the rule ends at 15 - 10 = 5, left of its start at 10. The end is not
	// held to the start, so the line simply runs the other way.
	record.bounds = {0, 0, 15, 50};
	record.corners = 12;  // a group box's corners do not follow the record
	record.colour = nvgRGBA(9, 9, 9, 128);
	record.outlineColour = nvgRGBA(1, 1, 1, 255);
	record.fontColour = nvgRGBA(2, 2, 2, 255);
	record.items = {"G"};
	OstrelGroupbox groupbox(record);
	// The three colours differ from each other, so one used in place of another would fail the
	// match.
	EXPECT_TRUE(callsMatch(drawn(&groupbox, groupbox.box.size),
	                       groupboxCalls(15, 50, 5, record.colour, record.outlineColour, record.fontColour, "G")));
}

// ---------------------------------------------------------------------------
// Image

class ImageTest : public WidgetTest {
protected:
	/** A plug-in folder whose res/choice.svg is the fixture, or is missing when fixtureName is NULL. */
	void usePicture(const char* fixtureName) {
		// The plug-in folder has to exist before its picture can be replaced or removed, and both
		// have to happen before make(), since the image loads the picture while it is constructed.
		std::string dir = usePluginWithCsd("");
		std::string target = dir + "/res/choice.svg";
		if (fixtureName)
			writeFile(target, readFile(fixture(std::string("widgets/") + fixtureName)));
		else
			std::remove(target.c_str());
	}
	std::unique_ptr<OstrelImage> make(const OstrelControl& record) {
		std::unique_ptr<OstrelImage> image;
		// The constructor is what prints, so it runs inside the capture. Each call replaces
		// `printed`, so a test must check it before it makes the next image.
		printed = printedBy([&] { image.reset(new OstrelImage(record)); });
		return image;
	}
	std::string printed;
};

TEST_F(ImageTest, WithoutAReadablePictureDrawsARoundedRectangleInTheRecordsColour) {
	usePicture(nullptr);
	std::unique_ptr<OstrelImage> image = make(defaults("image"));
	EXPECT_EQ(image->svg, nullptr);
	EXPECT_TRUE(callsMatch(drawn(image.get(), image->box.size), {
		{"nvgBeginPath"}, {"nvgRoundedRect", {0, 0, 80, 30, 3}}, {"nvgFillColor", rgba(255, 255, 255, 255)}, {"nvgFill"},
	}));

	// A radius of 0 still goes through nvgRoundedRect; square corners have no separate path.
	OstrelControl square = defaults("image");
	square.corners = 0;
	square.colour = nvgRGBA(10, 20, 30, 40);
	image = make(square);
	EXPECT_TRUE(callsMatch(drawn(image.get(), image->box.size), {
		{"nvgBeginPath"}, {"nvgRoundedRect", {0, 0, 80, 30, 0}}, {"nvgFillColor", rgba(10, 20, 30, 40)}, {"nvgFill"},
	}));
}

TEST_F(ImageTest, DrawsTheVisibleShapesOfThePictureAtItsOwnSize) {
	usePicture("shapes.svg");
	OstrelControl record = defaults("image");
	// The position still reaches the box, as checked below, but the shapes keep the coordinates
	// and size they have in the file.
	record.bounds = {5, 6, 300, 200};  // neither moves nor scales the picture
	// These two colours appear nowhere in the expected calls: once a picture is loaded, its own
	// paints are used.
	record.colour = nvgRGBA(1, 2, 3, 4);
	record.outlineColour = nvgRGBA(5, 6, 7, 8);
	std::unique_ptr<OstrelImage> image = make(record);
	ASSERT_NE(image->svg, nullptr);
	EXPECT_EQ(image->box.pos.x, 5.f);
	// NanoSVG stores straight edges as cubic curves with control points at thirds, so the edge
	// from 0 to 9 passes through 3 and 6. The closing line back to 0, 0 is added only for the
	// closed square.
	EXPECT_TRUE(callsMatch(drawn(image.get(), image->box.size), {
		// The square: filled, then stroked, closed back to its first point.
		{"nvgFillColor", rgba(255, 0, 0, 255)}, {"nvgStrokeColor", rgba(0, 0, 255, 255)}, {"nvgStrokeWidth", {2}},
		{"nvgBeginPath"}, {"nvgMoveTo", {0, 0}},
		{"nvgBezierTo", {3, 0, 6, 0, 9, 0}}, {"nvgBezierTo", {9, 3, 9, 6, 9, 9}},
		{"nvgBezierTo", {6, 9, 3, 9, 0, 9}}, {"nvgBezierTo", {0, 6, 0, 3, 0, 0}},
		{"nvgLineTo", {0, 0}}, {"nvgFill"}, {"nvgStroke"},
		// The hidden square is skipped; the open line gets no closing segment and no fill.
		{"nvgFillColor", rgba(0, 0, 0, 0)}, {"nvgStrokeColor", rgba(255, 255, 255, 255)}, {"nvgStrokeWidth", {3}},
		{"nvgBeginPath"}, {"nvgMoveTo", {0, 30}}, {"nvgBezierTo", {10, 30, 20, 30, 30, 30}}, {"nvgStroke"},
	}));
}

TEST_F(ImageTest, GradientPaintsAreDrawnFlatInTheirFirstStopColour) {
	usePicture("gradients.svg");
	std::unique_ptr<OstrelImage> image = make(defaults("image"));
	ASSERT_NE(image->svg, nullptr);
	drawn(image.get(), image->box.size);
	std::vector<headless::RecordedCall> fills = recorder.named("nvgFillColor");
	std::vector<headless::RecordedCall> strokes = recorder.named("nvgStrokeColor");
	// Exactly one of each is required before the first elements are compared.
	ASSERT_EQ(fills.size(), 1u);
	ASSERT_EQ(strokes.size(), 1u);
	EXPECT_TRUE(callsMatch({fills[0], strokes[0]}, {
		{"nvgFillColor", rgba(0x33, 0x66, 0x99, 255)}, {"nvgStrokeColor", rgba(0xcc, 0x88, 0x00, 255)},
	}));
	// The colour calls alone would not prove that anything was painted, so the fill and the stroke
	// are counted too. The last check makes sure that no gradient paint was used beside them.
	EXPECT_EQ(recorder.count("nvgFill"), 1u);
	EXPECT_EQ(recorder.count("nvgStroke"), 1u);
	EXPECT_EQ(recorder.count("nvgFillPaint") + recorder.count("nvgStrokePaint"), 0u);
}

TEST_F(ImageTest, PathWithATrailingPartialSegmentDrawsOnlyItsWholeSegments) {
	usePicture("shapes.svg");
	std::unique_ptr<OstrelImage> image = make(defaults("image"));
	ASSERT_NE(image->svg, nullptr);
	// The square's 13 points cut to 11: three whole segments and two points
	// that do not make a fourth.
	NSVGpath* square = image->svg->shapes->paths;
	// A path has one starting point and three more for each segment, so four edges take 1 + 4 * 3
	// = 13 points. The check guards the edit below against a changed fixture.
	ASSERT_EQ(square->npts, 13);
	// Segments start at points 0, 3 and 6. A fourth would start at 9 and need points up to 12, but
	// the last one left is 10, so drawing it would read past the path's stated end.
	square->npts = 11;
	drawn(image.get(), image->box.size);
	EXPECT_EQ(recorder.count("nvgBezierTo"), 3u + 1u);  // the square's three and the line's one
}

TEST_F(ImageTest, PrintsTheFileTextWithoutALineEndAndShowsTheSamePictureWhateverItSays) {
	usePicture("shapes.svg");
	OstrelControl withFile = defaults("image");
	withFile.file = "pictures/knob.png";
	std::unique_ptr<OstrelImage> first = make(withFile);
	// Checked at once, because the next make() overwrites the captured text.
	EXPECT_EQ(printed, "pictures/knob.png");
	std::unique_ptr<OstrelImage> second = make(defaults("image"));
	EXPECT_EQ(printed, "");

	// The comma draws the image first and then takes the recording as text, so the two drawings
	// can be compared whole. The first image names a PNG that plays no part in what it shows.
	std::string a = (drawn(first.get(), first->box.size), recorder.dump());
	std::string b = (drawn(second.get(), second->box.size), recorder.dump());
	EXPECT_EQ(a, b);
}

// ---------------------------------------------------------------------------
// Light

std::vector<ExpectedCall> lightCalls(float s, NVGcolor current, bool secondFill) {
	// The size `s` is the light's width. Half of it is both the disc's radius and its centre on
	// each axis, so the disc touches the top and left edges of the box.
	float r = s / 2;
	std::vector<ExpectedCall> calls = {{"nvgBeginPath"}, {"nvgCircle", {r, r, r}}, {"nvgFillColor", rgba(0, 0, 0, 255)}, {"nvgFill"}};
	// The second fill paints the same circle again over the black one, so there is no new
	// nvgBeginPath. It is left out when the current colour has no alpha.
	if (secondFill) {
		calls.push_back({"nvgFillColor", rgba(current)});
		calls.push_back({"nvgFill"});
	}
	// The halo's square has sides of 4 * s and starts at -1.5 * s, which centres it on the disc:
	// -1.5 * s + 2 * s = s / 2. The glow fades from the disc's edge to a radius of 2 * s.
	// Composite operation 8 is NanoVG's "lighter", which adds the glow to what lies beneath. The
	// paint's arguments are left open because the gradient call already checks them.
	std::vector<ExpectedCall> rest = {
		{"nvgStrokeWidth", {1}}, {"nvgStrokeColor", rgba(0, 0, 0, 255)}, {"nvgStroke"},
		{"nvgBeginPath"}, {"nvgRect", {-1.5f * s, -1.5f * s, 4 * s, 4 * s}},
		{"nvgRadialGradient", join(join({r, r, r, 2 * s}, rgba(rack::color::mult(current, 0.07f))), rgba(0, 0, 0, 255))},
		ExpectedCall::anyArgs("nvgFillPaint"), {"nvgGlobalCompositeOperation", {8}}, {"nvgFill"},
	};
	calls.insert(calls.end(), rest.begin(), rest.end());
	return calls;
}

TEST_F(WidgetTest, DefaultLightDrawsAnEightyPixelDiscBelowItsThirtyPixelBox) {
	// The light has no module here, and step() is not called, so the constructor's own colour is
	// what gets drawn.
	OstrelLight light(defaults("light"), nullptr, 0);
	EXPECT_EQ(light.box.size.x, 80.f);
	// The box keeps the record's height of 30 while the disc is 80 across, so the disc reaches 50
	// px below the box.
	EXPECT_EQ(light.box.size.y, 30.f);
	ASSERT_EQ(light.baseColors.size(), 1u);
	EXPECT_EQ(rgba(light.baseColors[0]), rgba(255, 0, 0, 255));
	// Before the host's first frame the current colour is the constructor's green.
	EXPECT_TRUE(callsMatch(drawn(&light, light.box.size), lightCalls(80, nvgRGBA(0, 255, 0, 100), true)));
}

TEST_F(WidgetTest, TallLightIsSizedByItsWidthAndHaloesASquareAroundTheDisc) {
	OstrelControl record = defaults("light");
	// The disc follows the width of 20, not the height of 60. The outline colour and corners set
	// below must have no effect: the expected outline is still 1 px black.
	record.bounds = {0, 0, 20, 60};
	record.outlineColour = nvgRGBA(1, 2, 3, 4);
	record.corners = 9;
	OstrelLight light(record, nullptr, 0);
	// Set directly, without step(), because drawing uses the current colour as it stands.
	light.color = nvgRGBA(255, 0, 0, 255);
	EXPECT_TRUE(callsMatch(drawn(&light, light.box.size), lightCalls(20, light.color, true)));
	std::vector<headless::RecordedCall> rects = recorder.named("nvgRect");
	ASSERT_EQ(rects.size(), 1u);
	// -1.5 * 20 is -30 and 4 * 20 is 80.
	EXPECT_EQ(rects[0].args, (std::vector<float>{-30, -30, 80, 80}));  // (-30, -30) to (50, 50)
}

TEST_F(WidgetTest, DarkLightShowsOnlyTheBlackDiscAndItsOutline) {
	HostModule module(0, 0, 1, 1);
	OstrelLight light(defaults("light"), &module, 0);
	// A light that has not been set reads 0, so this step replaces the constructor's green with a
	// colour of alpha 0.
	light.step();
	// The drawing leaves out its second fill on this value, so the expected calls below hold only
	// if it is exactly 0.
	ASSERT_EQ(light.color.a, 0.f);
	EXPECT_TRUE(callsMatch(drawn(&light, light.box.size), lightCalls(80, light.color, false)));
	// The glow starts from a colour with no alpha: it adds nothing.
	std::vector<headless::RecordedCall> gradient = recorder.named("nvgRadialGradient");
	ASSERT_EQ(gradient.size(), 1u);
	// The gradient's arguments are centre x and y, inner and outer radius, then the inner colour,
	// so index 7 is the inner alpha.
	EXPECT_EQ(gradient[0].args[7], 0.f);
}

// A light value and the alpha it must give for an opaque base colour.
struct BrightnessCase {
	float brightness;
	float alpha;
};

class LightStepTest : public WidgetTest, public ::testing::WithParamInterface<BrightnessCase> {};

// Each frame the current colour becomes the base colour with its alpha scaled
// by the square root of the light's value, the value held to 0..1 and a
// non-finite one read as 0.
TEST_P(LightStepTest, CurrentColourIsTheBaseColourWithAlphaScaledByTheRootOfTheBrightness) {
	HostModule module(0, 0, 1, 2);
	OstrelControl record = defaults("light");
	record.colour = nvgRGBA(255, 128, 0, 255);
	OstrelLight light(record, &module, 1);
	// The light under test is bound to index 1, so this full brightness at index 0 would show up
	// if the index were ignored.
	module.lights[0].setBrightness(1.f);  // another light's value plays no part
	module.lights[1].setBrightness(GetParam().brightness);
	light.step();
	// Red, green and blue stay those of the base colour whatever the brightness; only the alpha
	// changes.
	EXPECT_FLOAT_EQ(light.color.r, 1.f);
	EXPECT_FLOAT_EQ(light.color.g, 128 / 255.f);
	EXPECT_FLOAT_EQ(light.color.b, 0.f);
	EXPECT_FLOAT_EQ(light.color.a, GetParam().alpha) << "brightness " << GetParam().brightness;
}

// The root of 0.25 is 0.5 and that of 0.64 is 0.8. 4 is held to 1 and -1 to 0. Positive infinity
// gives 0, not 1, so the check for non-finite values has to come before the value is held to its
// range.
INSTANTIATE_TEST_SUITE_P(Brightnesses, LightStepTest, ::testing::Values(
	BrightnessCase{0.f, 0.f}, BrightnessCase{0.25f, 0.5f}, BrightnessCase{0.64f, 0.8f}, BrightnessCase{1.f, 1.f},
	BrightnessCase{4.f, 1.f}, BrightnessCase{-1.f, 0.f}, BrightnessCase{NAN, 0.f}, BrightnessCase{INFINITY, 0.f},
	BrightnessCase{-INFINITY, 0.f}));

TEST_F(WidgetTest, LightAlphaScalesTheBaseColoursOwnAlphaAndAnUnboundLightIsFullyLit) {
	HostModule module(0, 0, 1, 1);
	OstrelControl record = defaults("light");
	// An alpha of 102 is 102 / 255 = 0.4. At a brightness of 0.25 the factor is 0.5, which leaves
	// 0.2.
	record.colour = nvgRGBA(0, 0, 255, 102);
	OstrelLight bound(record, &module, 0);
	module.lights[0].setBrightness(0.25f);
	bound.step();
	EXPECT_FLOAT_EQ(bound.color.a, 0.4f * 0.5f);
	// Without a module there is no value to read, and step() uses the base colour unscaled. The
	// blue checked below shows that it did replace the constructor's green.
	OstrelLight unbound(record, nullptr, 0);
	unbound.step();
	EXPECT_FLOAT_EQ(unbound.color.a, 0.4f);
	EXPECT_FLOAT_EQ(unbound.color.b, 1.f);
}

} // namespace
