// What the recorder keeps of the calls a widget makes: names, arguments in
// order, strings up to their end, and the calls the host's widget tree makes
// around each widget.
#include "DrawingFixture.hpp"
#include <headless/HostApp.hpp>

#include <functional>
#include <memory>

using namespace drawingtest;

namespace {

class RecordingTest : public DrawingTest {};

struct CallCase {
	const char* name;
	// Has to make exactly one recorded call; colour and transform helpers may be used inside it
	// because they are not recorded.
	std::function<void(NVGcontext*)> make;
	// The dump line without its newline, which the test adds.
	const char* line;
};

void PrintTo(const CallCase& c, std::ostream* os) {
	*os << c.name;
}

class RecordedCallTest : public RecordingTest, public ::testing::WithParamInterface<CallCase> {};

TEST_P(RecordedCallTest, DumpsAsWritten) {
	GetParam().make(vg);
	ASSERT_EQ(recorder.calls().size(), 1u) << recorder.dump();
	EXPECT_EQ(recorder.dump(), std::string(GetParam().line) + "\n");
}

// A named array lets a case pass GAIN + 2 as the end of its text. The start and end pointers must
// point into the same string, and two equal literals need not share storage.
const char* const GAIN = "Gain";

// Floats are printed with six significant digits, so a third reads 0.333333 and a million 1e+06.
// Colours appear as their four components, with the byte 51 as 51 / 255 = 0.2. End pointers and
// output arrays don't appear in the lines, but the maximum counts that go with those arrays do.
INSTANTIATE_TEST_SUITE_P(Drawing, RecordedCallTest, ::testing::Values(
	CallCase{"roundedRect", [](NVGcontext* vg) { nvgRoundedRect(vg, 2, 2, 97, 18, 4); }, "nvgRoundedRect(2, 2, 97, 18, 4)"},
	CallCase{"fractions", [](NVGcontext* vg) { nvgRect(vg, 0.5f, -1.25f, 1e6f, 1.f / 3.f); }, "nvgRect(0.5, -1.25, 1e+06, 0.333333)"},
	CallCase{"noArguments", [](NVGcontext* vg) { nvgSave(vg); }, "nvgSave()"},
	CallCase{"translate", [](NVGcontext* vg) { nvgTranslate(vg, 10, 20); }, "nvgTranslate(10, 20)"},
	CallCase{"scissor", [](NVGcontext* vg) { nvgScissor(vg, 0, 0, 45, 380); }, "nvgScissor(0, 0, 45, 380)"},
	CallCase{"colourAsFourFloats", [](NVGcontext* vg) { nvgFillColor(vg, nvgRGBA(255, 0, 51, 255)); }, "nvgFillColor(1, 0, 0.2, 1)"},
	CallCase{"intsPrintAsInts", [](NVGcontext* vg) { nvgArc(vg, 1, 2, 3, 0, 1.5f, NVG_CW); }, "nvgArc(1, 2, 3, 0, 1.5, 2)"},
	CallCase{"composite", [](NVGcontext* vg) { nvgGlobalCompositeOperation(vg, NVG_LIGHTER); }, "nvgGlobalCompositeOperation(8)"},
	CallCase{"paintAsItsFields",
	         [](NVGcontext* vg) {
		         NVGpaint p;
		         // The image field is not set below, so the zeroing is what makes the final 0 in
		         // the expected line certain.
		         std::memset(&p, 0, sizeof(p));
		         nvgTransformTranslate(p.xform, 5, 6);
		         p.extent[0] = p.extent[1] = 7;
		         p.radius = 7;
		         p.feather = 3;
		         p.innerColor = nvgRGBAf(1, 0.5f, 0, 1);
		         p.outerColor = nvgRGBAf(0, 0, 0, 1);
		         // Its dump has 19 numbers: six for the transform, two extents, radius, feather,
		         // four for each colour and the image.
		         nvgFillPaint(vg, p);
	         },
	         "nvgFillPaint(1, 0, 0, 1, 5, 6, 7, 7, 7, 3, 1, 0.5, 0, 1, 0, 0, 0, 1, 0)"},
	CallCase{"gradientArguments",
	         [](NVGcontext* vg) { nvgRadialGradient(vg, 5, 5, 5, 20, nvgRGBAf(0.07f, 0, 0, 1), nvgRGB(0, 0, 0)); },
	         "nvgRadialGradient(5, 5, 5, 20, 0.07, 0, 0, 1, 0, 0, 0, 1)"},
	CallCase{"text", [](NVGcontext* vg) { nvgText(vg, 5, 10, GAIN, NULL); }, "nvgText(5, 10, \"Gain\")"},
	CallCase{"textUpToEnd", [](NVGcontext* vg) { nvgText(vg, 0, 0, GAIN, GAIN + 2); }, "nvgText(0, 0, \"Ga\")"},
	CallCase{"textEscapes", [](NVGcontext* vg) { nvgTextBox(vg, 1, 2, 30, "a\n\"b\"\\\r\t\x01", NULL); },
	         "nvgTextBox(1, 2, 30, \"a\\n\\\"b\\\"\\\\\\r\\t\\x01\")"},
	CallCase{"nullTextIsEmpty", [](NVGcontext* vg) { nvgText(vg, 1, 2, NULL, NULL); }, "nvgText(1, 2, \"\")"},
	CallCase{"twoStrings", [](NVGcontext* vg) { nvgCreateFont(vg, "sans", "missing.ttf"); }, "nvgCreateFont(\"sans\", \"missing.ttf\")"},
	CallCase{"stringBeforeNumbers",
	         [](NVGcontext* vg) {
		         NVGtextRow rows[3];
		         // The expected line keeps the row width 50 and the limit 3, but neither the null
		         // end pointer nor the rows.
		         nvgTextBreakLines(vg, "ab", NULL, 50, rows, 3);
	         },
	         "nvgTextBreakLines(\"ab\", 50, 3)"},
	CallCase{"stringBetweenNumbers",
	         [](NVGcontext* vg) {
		         NVGglyphPosition positions[4];
		         nvgTextGlyphPositions(vg, 1, 2, "ab", NULL, positions, 4);
	         },
	         "nvgTextGlyphPositions(1, 2, \"ab\", 4)"},
	CallCase{"outputPointersLeftOut",
	         [](NVGcontext* vg) {
		         float bounds[4];
		         nvgTextBounds(vg, 3, 4, "x", NULL, bounds);
	         },
	         "nvgTextBounds(3, 4, \"x\")"},
	CallCase{"queries", [](NVGcontext* vg) { float t[6]; nvgCurrentTransform(vg, t); }, "nvgCurrentTransform()"}
), ostreltest::caseName<CallCase>);

TEST_F(RecordingTest, ArgumentsAreReadableWithoutTheDump) {
	nvgCircle(vg, 5, 6, 7);
	nvgArc(vg, 1, 2, 3, 0, 1, NVG_CCW);
	nvgText(vg, 0, 0, GAIN, GAIN + 3);
	std::vector<headless::RecordedCall> circles = recorder.named("nvgCircle");
	ASSERT_EQ(circles.size(), 1u);
	EXPECT_EQ(circles[0].args, (std::vector<float>{5, 6, 7}));
	const headless::RecordedCall& arc = recorder.calls()[1];
	// Arguments are kept as floats whatever their type was, so an integer has to be compared as a
	// float.
	EXPECT_EQ(arc.args[5], (float) NVG_CCW);
	// A bit mask of the arguments that were integers: bit n stands for args[n]. The direction is
	// the sixth argument of nvgArc, so bit 5 is set and the mask is 32. The dump test shows such
	// arguments printed as integers.
	EXPECT_EQ(arc.intArgs, 1u << 5);
	EXPECT_EQ(recorder.calls()[2].text(), "Gai");
	// A call without any string gives an empty text instead of failing.
	EXPECT_EQ(recorder.calls()[0].text(), "");
	EXPECT_EQ(recorder.count("nvgArc"), 1u);
	EXPECT_TRUE(recorder.named("nvgEllipse").empty());
}

TEST_F(RecordingTest, ShapesBuiltFromOthersAreOneCall) {
	nvgBeginPath(vg);
	nvgCircle(vg, 5, 5, 5);
	// A radius of 0 produces a plain rectangle, yet the record must still name the function the
	// widget called and show no inner nvgRect.
	nvgRoundedRect(vg, 0, 0, 10, 10, 0);
	nvgArcTo(vg, 1, 1, 2, 0, 1);
	nvgTextBox(vg, 0, 0, 100, "two\nrows", NULL);
	EXPECT_EQ(recorder.dump(),
	          "nvgBeginPath()\n"
	          "nvgCircle(5, 5, 5)\n"
	          "nvgRoundedRect(0, 0, 10, 10, 0)\n"
	          "nvgArcTo(1, 1, 2, 0, 1)\n"
	          "nvgTextBox(0, 0, 100, \"two\\nrows\")\n");
}

TEST_F(RecordingTest, OnlyTheAttachedBackendHearsCalls) {
	headless::RecordingBackend other;
	// A context works without a backend: it still builds its path, but its calls are not recorded
	// anywhere.
	NVGcontext* quiet = headless::createContext(nullptr);
	EXPECT_EQ(headless::getBackend(quiet), nullptr);
	nvgBeginPath(quiet);
	nvgRect(quiet, 0, 0, 1, 1);
	// Goes unheard, and must leave the path in place for the fill made after the backend is
	// attached.
	nvgFill(quiet);

	headless::setBackend(quiet, &other);
	EXPECT_EQ(headless::getBackend(quiet), &other);
	nvgFill(quiet);
	// Detaching stops the recording at once, so the stroke below is missing from the dump.
	headless::setBackend(quiet, nullptr);
	nvgStroke(quiet);
	// The recorder is read after the context is gone, which shows that its records don't depend on
	// the context.
	headless::deleteContext(quiet);

	EXPECT_EQ(other.dump(), "nvgFill()\n");
	ASSERT_EQ(other.fills().size(), 1u) << "the path built before attaching is still there";
	// Indices count the calls this backend heard, not those the context received, so the fill is
	// number 0 here.
	EXPECT_EQ(other.fills()[0].callIndex, 0);
	EXPECT_TRUE(recorder.calls().empty());
}

TEST_F(RecordingTest, ClearForgetsEverything) {
	nvgBeginFrame(vg, 10, 10, 1);
	nvgBeginPath(vg);
	nvgRect(vg, 0, 0, 1, 1);
	nvgFill(vg);
	nvgStroke(vg);
	nvgEndFrame(vg);
	// Checked before clearing, so the zero further down can't simply be a counter that never
	// moved.
	EXPECT_EQ(recorder.frames(), 1);
	recorder.clear();
	EXPECT_TRUE(recorder.calls().empty());
	EXPECT_TRUE(recorder.fills().empty());
	EXPECT_TRUE(recorder.strokes().empty());
	EXPECT_EQ(recorder.frames(), 0);
	EXPECT_EQ(recorder.dump(), "");
}

// The host's widget tree

struct BoxWidget : rack::widget::Widget {
	BoxWidget(float x, float y, float w, float h) { box = rack::math::Rect(rack::math::Vec(x, y), rack::math::Vec(w, h)); }
	// Draws in local coordinates starting at (0, 0). The host has already translated to the box
	// position, so adding box.pos here would count it twice.
	void draw(const DrawArgs& args) override {
		nvgBeginPath(args.vg);
		nvgRect(args.vg, 0, 0, box.size.x, box.size.y);
		nvgFill(args.vg);
		// Draws the children. It comes last so that they are recorded after, and thus on top of,
		// the parent's rectangle; without it the inner boxes would be missing from the dump.
		Widget::draw(args);
	}
};

TEST_F(RecordingTest, WidgetsAreDrawnTranslatedToTheirBoxes) {
	std::unique_ptr<BoxWidget> root(new BoxWidget(5, 5, 100, 100));
	// Only the root has an owning pointer here. In Rack a widget deletes its children along with
	// itself, so the children are created with new and handed over by addChild.
	BoxWidget* child = new BoxWidget(10, 20, 30, 40);
	root->addChild(child);
	child->addChild(new BoxWidget(1, 2, 3, 3));
	headless::drawWidget(root.get(), vg);

	EXPECT_EQ(recorder.dump(),
	          "nvgSave()\n"
	          "nvgTranslate(5, 5)\n"
	          "nvgBeginPath()\n"
	          "nvgRect(0, 0, 100, 100)\n"
	          "nvgFill()\n"
	          "nvgSave()\n"
	          "nvgTranslate(10, 20)\n"
	          "nvgBeginPath()\n"
	          "nvgRect(0, 0, 30, 40)\n"
	          "nvgFill()\n"
	          "nvgSave()\n"
	          "nvgTranslate(1, 2)\n"
	          "nvgBeginPath()\n"
	          "nvgRect(0, 0, 3, 3)\n"
	          "nvgFill()\n"
	          "nvgRestore()\n"
	          "nvgRestore()\n"
	          "nvgRestore()\n");
	ASSERT_EQ(recorder.fills().size(), 3u);
	// Parents are drawn before their children, so the third fill is the innermost box.
	const headless::PathCommand& first = recorder.fills()[2].paths[0].commands[0];
	// The translations of the three levels add up: 5 + 10 + 1 = 16 across and 5 + 20 + 2 = 27
	// down.
	EXPECT_EQ(first.pts[0], 16.f);
	EXPECT_EQ(first.pts[1], 27.f);

	// Every level was restored: the next drawing is untranslated.
	recorder.clear();
	nvgBeginPath(vg);
	nvgRect(vg, 0, 0, 1, 1);
	nvgFill(vg);
	EXPECT_EQ(recorder.fills()[0].paths[0].commands[0].pts[0], 0.f);
}

} // namespace
