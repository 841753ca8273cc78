// Drawing a frame allocates nothing once the context has seen one like it: paths,
// text layout and row breaking reuse the context's storage.
#include "DrawingFixture.hpp"

#include "AllocationCounter.hpp"

using namespace drawingtest;

namespace {

/** Draws nothing and keeps nothing, so that only the context's own allocations count. */
struct NullBackend : headless::DrawBackend {
	// Counted so that the test can tell a frame that allocated nothing from one that drew nothing.
	int operations = 0;
	void fill(const headless::PathList&, const headless::DrawState&) override { operations++; }
	void stroke(const headless::PathList&, const headless::DrawState&, const headless::StrokeStyle&) override { operations++; }
	void text(const headless::TextRun&, const headless::DrawState&) override { operations++; }
};

// The frame number varies the content as a live panel would: the offset repeats every 3 frames,
// the arc every 10 and the label every 2. Storage sized for one exact frame would therefore not be
// enough.
void drawPanelLikeFrame(NVGcontext* vg, int font, int frame) {
	nvgBeginFrame(vg, 300, 380, 1);
	nvgSave(vg);
	nvgTranslate(vg, 10, 20 + frame % 3);
	nvgScissor(vg, 0, 0, 200, 300);

	nvgBeginPath(vg);
	nvgRoundedRect(vg, 2, 2, 97, 18, 4);
	nvgFillPaint(vg, nvgLinearGradient(vg, 0, 0, 0, 18, nvgRGB(40, 40, 40), nvgRGB(10, 10, 10)));
	nvgFill(vg);

	nvgBeginPath(vg);
	// The sweep grows in tenths of 1.5 PI: frame 5 adds 0.75 PI and ends at 1.5 PI, while frame 0
	// gives an arc of no length.
	nvgArc(vg, 50, 60, 20, 0.75f * PI, 0.75f * PI + 1.5f * PI * (frame % 10) / 10.f, NVG_CW);
	nvgStrokeWidth(vg, 3);
	nvgStrokeColor(vg, nvgRGBA(255, 200, 0, 255));
	nvgStroke(vg);

	for (int i = 0; i < 8; i++) {
		nvgBeginPath(vg);
		nvgCircle(vg, 10.f + 12 * i, 100, 4);
		nvgFillColor(vg, nvgHSL(i / 8.f, 1, 0.5f));
		nvgFill(vg);
	}
	nvgBeginPath(vg);
	nvgRect(vg, 0, 0, 25, 25);
	nvgFillPaint(vg, nvgRadialGradient(vg, 12, 12, 3, 12, nvgRGB(255, 0, 0), nvgRGBA(0, 0, 0, 0)));
	// This is part of the saved state, so it also applies to the texts below, until nvgRestore.
	nvgGlobalCompositeOperation(vg, NVG_LIGHTER);
	nvgFill(vg);

	nvgFontFaceId(vg, font);
	nvgFontSize(vg, 13);
	nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
	nvgFillColor(vg, nvgRGB(255, 255, 255));
	nvgText(vg, 50, 130, frame % 2 ? "Cutoff" : "Resonance", NULL);
	nvgTextBox(vg, 0, 150, 90, "A longer label that wraps over\nseveral rows of the panel", NULL);
	float bounds[4];
	// The bounds are not read; the call is here so that measuring text is held to the same rule as
	// drawing it.
	nvgTextBounds(vg, 0, 0, "440 Hz", NULL, bounds);
	nvgRestore(vg);
	nvgEndFrame(vg);
}

TEST(DrawingAllocations, DrawingAFrameAllocatesNothingOnceWarm) {
	if (!ostreltest::canCountAllocations())
		GTEST_SKIP() << "allocations are not counted under a sanitizer, which owns malloc";
	NullBackend backend;
	NVGcontext* vg = headless::createContext(&backend);
	int font = nvgCreateFont(vg, "vera", veraBoldPath().c_str());
	ASSERT_GE(font, 0);
	// Ten frames show the context each offset, each arc length and both labels before counting
	// starts.
	for (int frame = 0; frame < 10; frame++)
		drawPanelLikeFrame(vg, font, frame);

	backend.operations = 0;
	// Declared outside the block so that the counter is gone before the expectations run, as a
	// failing one allocates for its message.
	long allocations;
	{
		ostreltest::AllocationCounter counter;
		for (int frame = 0; frame < 100; frame++)
			drawPanelLikeFrame(vg, font, frame);
		allocations = counter.count();
	}
	EXPECT_EQ(allocations, 0);
	// A frame asks for ten fills, one stroke, one line of text and a text box. At one operation
	// each that makes 13, or 1300 in all; losing one kind of call from each frame would leave 1200
	// and fail.
	EXPECT_GT(backend.operations, 100 * 12) << "the frames did reach the backend";
	headless::deleteContext(vg);
}

} // namespace
