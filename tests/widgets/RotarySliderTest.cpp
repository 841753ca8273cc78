// The rotary slider: what it draws for a value, how it binds and snaps, what
// it prints, and how the host's knob turns it.
#include "WidgetFixture.hpp"
#include <headless/Input.hpp>

#include <cmath>
#include <memory>

using namespace ostreltest;

namespace {

// The track starts at 2π/3 (the lower left), held in single precision, and
// sweeps 1.67 half-turns of single-precision π, clockwise over the top; its
// end is the sum, held in single precision.
const float START = (float) (2.0 * M_PI / 3.0);
const double SWEEP = 1.67 * (double) (float) M_PI;
const float END = (float) ((double) START + SWEEP);

class RotarySliderTest : public WidgetTest {
protected:
	std::unique_ptr<OstrelRotarySlider> slider;

	OstrelRotarySlider* make(const OstrelControl& record, rack::engine::Module* module = nullptr, int paramId = 0) {
		printed = printedBy([&] { slider.reset(new OstrelRotarySlider(record, module, paramId)); });
		return slider.get();
	}
	const std::vector<headless::RecordedCall>& drawAt(float value) {
		slider->dirtyValue = value;
		return drawn(slider.get(), slider->rack::app::Knob::box.size);
	}
	std::string printed;
};

OstrelControl slider60(const char* caption = "Gain") {
	OstrelControl record = makeRecord("rslider", 5, 7, 60, 60);
	record.items = {caption};
	record.colour = nvgRGBA(200, 201, 202, 255);
	record.trackerColour = nvgRGBA(0, 128, 0, 255);
	record.outlineColour = nvgRGBA(25, 25, 25, 255);
	record.textColour = nvgRGBA(255, 255, 254, 255);
	return record;
}

TEST_F(RotarySliderTest, SixtyPixelSliderAtZeroDrawsTrackSectorOutlineRimFaceCaptionAndPointer) {
	make(slider60());
	EXPECT_EQ(slider->rack::app::Knob::box.pos.x, 5.f);
	EXPECT_EQ(slider->rack::app::Knob::box.pos.y, 7.f);
	// cx = 30, cy = 22, r = 30; rim 18, face 17, pointer 4.5 at 12.75 px from the centre.
	double a = START;
	float px = (float) (30 + std::cos(a) * 0.425 * 30), py = (float) (22 + std::sin(a) * 0.425 * 30);
	EXPECT_TRUE(callsMatch(drawAt(0.f), {
		{"nvgBeginPath"}, {"nvgMoveTo", {30, 22}}, {"nvgArc", {30, 22, 30, START, END, 2}}, {"nvgLineTo", {30, 22}},
		{"nvgFillColor", rgba(0, 0, 0, 255)}, {"nvgFill"},
		// The empty sector: no arc of zero sweep, whose control points NanoVG cannot compute.
		{"nvgBeginPath"}, {"nvgMoveTo", {30, 22}}, {"nvgLineTo", {30, 22}},
		{"nvgFillColor", rgba(0, 128, 0, 255)}, {"nvgFill"},
		{"nvgBeginPath"}, {"nvgMoveTo", {30, 22}}, {"nvgArc", {30, 22, 30, START, END, 2}}, {"nvgLineTo", {30, 22}},
		{"nvgStrokeWidth", {1}}, {"nvgStrokeColor", rgba(25, 25, 25, 255)}, {"nvgStroke"},
		{"nvgBeginPath"}, {"nvgCircle", {30, 22, 18}}, {"nvgFillColor", rgba(25, 25, 25, 255)}, {"nvgFill"},
		{"nvgBeginPath"}, {"nvgCircle", {30, 22, 17}}, {"nvgFillColor", rgba(200, 201, 202, 255)}, {"nvgFill"},
		{"nvgFontSize", {12}}, {"nvgFontFaceId", {fontHandle()}}, {"nvgTextLetterSpacing", {-2}},
		{"nvgFillColor", rgba(255, 255, 254, 255)}, {"nvgTextAlign", {10}}, {"nvgTextBox", {0, 40, 60}, "Gain"},
		{"nvgBeginPath"}, {"nvgCircle", {px, py, 4.5f}}, {"nvgFillColor", rgba(80, 80, 80, 255)}, {"nvgFill"},
	}));
	// The start angle is at the lower left.
	EXPECT_LT(px, 30.f);
	EXPECT_GT(py, 22.f);
}

struct ValueCase {
	const char* name;
	float min, max, value;
	/** The fraction of the sweep the value stands for. */
	double fraction;
};

class SliderValueTest : public RotarySliderTest, public ::testing::WithParamInterface<ValueCase> {};

// The value sector ends, and the pointer sits, at start + fraction * sweep, the
// fraction being the value's share of the range, (v - min) / (max - min).
TEST_P(SliderValueTest, SectorAndPointerFollowTheValuesShareOfTheRange) {
	const ValueCase& c = GetParam();
	OstrelControl record = slider60();
	record.range = {c.min, c.max, 0, 1, 0.01f};
	make(record);
	const std::vector<headless::RecordedCall>& calls = drawAt(c.value);
	std::string bad;
	ASSERT_TRUE(allArgumentsFinite(calls, &bad)) << bad;

	double a = (double) START + c.fraction * SWEEP;
	std::vector<headless::RecordedCall> arcs = recorder.named("nvgArc");
	std::vector<headless::RecordedCall> circles = recorder.named("nvgCircle");
	ASSERT_EQ(circles.size(), 3u);
	EXPECT_TRUE(callsMatch({circles[2]}, {
		{"nvgCircle", {(float) (30 + std::cos(a) * 0.425 * 30), (float) (22 + std::sin(a) * 0.425 * 30), 4.5f}},
	}));
	if (c.fraction == 0) {
		EXPECT_EQ(arcs.size(), 2u) << "an empty sector has no arc";
	}
	else {
		ASSERT_EQ(arcs.size(), 3u);
		EXPECT_TRUE(callsMatch({arcs[1]}, {{"nvgArc", {30, 22, 30, START, (float) a, 2}}}));
	}
	EXPECT_NEAR(std::hypot(circles[2].args[0] - 30.f, circles[2].args[1] - 22.f), 12.75, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Values, SliderValueTest, ::testing::Values(
	ValueCase{"ZeroAtTheStart", 0, 1, 0, 0},
	ValueCase{"MaximumAtTheEnd", 0, 1, 1, 1},
	ValueCase{"HalfOfTwo", 0, 2, 0.5f, 0.25},
	// On -1..1 the minimum is the start, 0 the middle, the maximum the end.
	ValueCase{"MinusOneOfMinusOneToOneAtTheStart", -1, 1, -1, 0},
	ValueCase{"MinusAHalfOfMinusOneToOneAQuarterOn", -1, 1, -0.5f, 0.25},
	ValueCase{"ZeroOfMinusOneToOneInTheMiddle", -1, 1, 0, 0.5},
	ValueCase{"OneOfMinusOneToOneAtTheEnd", -1, 1, 1, 1},
	ValueCase{"MinimumOfAHalfAtTheStart", 0.5f, 1, 0.5f, 0},
	ValueCase{"RangeOfOneToEight", 1, 8, 4.5f, 0.5},
	ValueCase{"MaximumZeroOfANegativeRange", -1, 0, -0.5f, 0.5},
	// A range of no width has no fraction: drawn as 0 instead of dividing by zero.
	ValueCase{"RangeOfNoWidthDrawsAsZero", 0, 0, 0, 0},
	// A quantity's value that is not a number.
	ValueCase{"NotANumberDrawsAsZero", 0, 1, NAN, 0}),
	caseName<ValueCase>);

// Without a parameter (the browser's preview) the knob shows the record's
// default, where a new module's parameter starts: 1.5 of 0..2, three quarters on.
TEST_F(RotarySliderTest, WithoutAParameterPointsAtTheRecordsDefault) {
	OstrelControl record = slider60();
	record.range = {0, 2, 1.5f, 1, 0.01f};
	make(record);
	drawn(slider.get(), slider->rack::app::Knob::box.size);
	std::vector<headless::RecordedCall> arcs = recorder.named("nvgArc");
	ASSERT_EQ(arcs.size(), 3u);
	EXPECT_TRUE(callsMatch({arcs[1]}, {{"nvgArc", {30, 22, 30, START, (float) ((double) START + 0.75 * SWEEP), 2}}}));
}

TEST_F(RotarySliderTest, MaximumOneFillsTheWholeTrackAndPointsAtTheLowerRight) {
	make(slider60());
	drawAt(1.f);
	std::vector<headless::RecordedCall> arcs = recorder.named("nvgArc");
	std::vector<headless::RecordedCall> circles = recorder.named("nvgCircle");
	ASSERT_EQ(arcs.size(), 3u);
	EXPECT_FLOAT_EQ(arcs[1].args[4], arcs[0].args[4]);
	EXPECT_GT(circles[2].args[0], 30.f);
	EXPECT_GT(circles[2].args[1], 22.f);
}

struct SnapCase {
	float increment;
	bool snaps;
};

class SliderSnapTest : public RotarySliderTest, public ::testing::WithParamInterface<SnapCase> {};

TEST_P(SliderSnapTest, SnapsFromAnIncrementOfOne) {
	OstrelControl record = slider60();
	record.range[4] = GetParam().increment;
	make(record);
	EXPECT_EQ(slider->snap, GetParam().snaps) << "increment " << GetParam().increment;
}

INSTANTIATE_TEST_SUITE_P(Increments, SliderSnapTest, ::testing::Values(
	SnapCase{1.0f, true}, SnapCase{0.99f, false}, SnapCase{0.01f, false}, SnapCase{5.f, true}));

TEST_F(RotarySliderTest, DefaultIncrementOfTheRecordDoesNotSnap) {
	make(defaults("rslider"));
	EXPECT_FALSE(slider->snap);
}

TEST_F(RotarySliderTest, PrintsItsCaptionBetweenTwoRowsOfPlusSigns) {
	const std::string row = "++++++++++++++++++++++++++++++";
	make(slider60("Cutoff"));
	EXPECT_EQ(printed, row + "\nCutoff" + row + "\n");
	make(slider60(""));
	EXPECT_EQ(printed, row + "\n" + row + "\n");
}

TEST_F(RotarySliderTest, SliderWithoutTextsDrawsAnEmptyCaption) {
	OstrelControl record = slider60();
	record.items.clear();
	make(record);
	drawAt(0.f);
	std::vector<headless::RecordedCall> boxes = recorder.named("nvgTextBox");
	ASSERT_EQ(boxes.size(), 1u);
	EXPECT_EQ(boxes[0].text(), "");
	EXPECT_TRUE(recorder.texts().empty());
}

TEST_F(RotarySliderTest, BindsTheModulesParameterOnlyWhenItExists) {
	HostModule module(3);
	make(slider60(), &module, 2);
	EXPECT_EQ(slider->paramQuantity, module.paramQuantities[2]);
	make(slider60(), nullptr, 2);
	EXPECT_EQ(slider->paramQuantity, nullptr);
	make(slider60(), &module, 3);
	EXPECT_EQ(slider->paramQuantity, nullptr);
	make(slider60(), &module, -1);
	EXPECT_EQ(slider->paramQuantity, nullptr);
}

TEST_F(RotarySliderTest, DrawsTheValueTheHostCachedAtItsLastRefresh) {
	HostModule module(1, 0.f, 1.f);
	make(slider60(), &module, 0);
	module.params[0].setValue(0.5f);
	slider->rack::app::Knob::step();
	module.params[0].setValue(1.f);  // not yet refreshed
	drawn(slider.get(), slider->rack::app::Knob::box.size);
	std::vector<headless::RecordedCall> arcs = recorder.named("nvgArc");
	ASSERT_EQ(arcs.size(), 3u);
	EXPECT_FLOAT_EQ(arcs[1].args[4], (float) ((double) START + 0.5 * SWEEP));
}

// The host's knob, as the slider inherits it: a vertical drag moves the value
// by 0.0015 of the range per pixel (upwards increases it), control divides the
// step by 16, control and shift by 256, and snapping rounds a clamped running
// total to whole values.
struct DragCase {
	const char* name;
	float min, max, increment, start;
	float dx, dy;
	int mods;
	float expected;
};

class KnobDragTest : public RotarySliderTest, public ::testing::WithParamInterface<DragCase> {
protected:
	void TearDown() override {
		headless::setMods(0);
		RotarySliderTest::TearDown();
	}
};

TEST_P(KnobDragTest, DragChangesTheBoundParameter) {
	const DragCase& c = GetParam();
	HostModule module(1, c.min, c.max);
	module.params[0].setValue(c.start);
	OstrelControl record = slider60();
	record.range = {c.min, c.max, c.start, 1, c.increment};
	make(record, &module, 0);
	headless::setMods(c.mods);
	rack::app::Knob* knob = slider.get();
	headless::drag(knob, c.dx, c.dy);
	// A snapping knob sets the value; a smooth one sets the engine's target and the value follows it, by
	// 1/735 of the distance per sample at 44.1 kHz: a glide towards 0 ends once the floats run out, in 1.5 s.
	EXPECT_FLOAT_EQ(knob->paramQuantity->getSmoothValue(), c.expected);
	headless::stepEngine(APP->engine, 3 * 44100);
	EXPECT_FLOAT_EQ(module.params[0].getValue(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Drags, KnobDragTest, ::testing::Values(
	DragCase{"UpIncreases", 0, 1, 0.01f, 0, 0, -100, 0, 0.15f},
	DragCase{"DownDecreases", 0, 1, 0.01f, 0.5f, 0, 100, 0, 0.35f},
	DragCase{"SidewaysDoesNothing", 0, 1, 0.01f, 0.5f, 100, 0, 0, 0.5f},
	DragCase{"ScaledByTheRange", -5, 5, 0.01f, 0, 0, -100, 0, 1.5f},
	DragCase{"ClampedAtTheMaximum", 0, 1, 0.01f, 0.9f, 0, -1000, 0, 1.f},
	DragCase{"ClampedAtTheMinimum", 0, 1, 0.01f, 0.1f, 0, 1000, 0, 0.f},
	DragCase{"ControlIsSixteenTimesFiner", 0, 1, 0.01f, 0, 0, -160, 2, 0.015f},
	DragCase{"ControlShiftIsFinerStill", 0, 1, 0.01f, 0, 0, -2560, 3, 0.015f},
	DragCase{"SnapRoundsUp", 0, 10, 1, 0, 0, -100, 0, 2.f},
	DragCase{"SnapRoundsDown", 0, 10, 1, 3, 0, -20, 0, 3.f}),
	caseName<DragCase>);

TEST_F(RotarySliderTest, SnappingAccumulatesSmallDragsWithinOneGesture) {
	HostModule module(1, 0.f, 10.f);
	OstrelControl record = slider60();
	record.range = {0, 10, 0, 1, 1};
	make(record, &module, 0);
	rack::app::Knob* knob = slider.get();
	rack::event::Context context;
	rack::event::DragStart start;
	start.context = &context;
	start.button = 0;
	knob->onDragStart(start);
	// Each move alone is 0.3 of a step; the running total crosses 0.5 on the second.
	for (int i = 0; i < 2; i++) {
		rack::event::DragMove move;
		move.context = &context;
		move.button = 0;
		move.mouseDelta = rack::math::Vec(0, -20);
		knob->onDragMove(move);
		EXPECT_FLOAT_EQ(module.params[0].getValue(), i == 0 ? 0.f : 1.f) << "move " << i;
	}
}

} // namespace
