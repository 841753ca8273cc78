// The host's own widgets as a plug-in meets them: the artwork drawing, the
// panel's border and the jacks' shadow, switch and knob gestures, and events
// finding the widget under the pointer.
#include "WidgetFixture.hpp"
#include <headless/Input.hpp>

#include <cstring>
#include <memory>

using namespace ostreltest;

namespace {

// nsvgParse writes into the text it reads, so the document is assembled in a local string that it
// may change. The image it returns is kept in the Svg's handle. With the unit px at 75 dpi,
// lengths in the body come through as the same number of pixels.
std::shared_ptr<rack::Svg> svgOf(const std::string& body, const std::string& size = "width='100' height='100'") {
	std::string text = "<svg xmlns='http://www.w3.org/2000/svg' " + size + ">" + body + "</svg>";
	auto svg = std::make_shared<rack::Svg>();
	svg->handle = nsvgParse(&text[0], "px", 75.f);
	return svg;
}

// The recorded calls of one name, in order.
std::vector<headless::RecordedCall> callsNamed(const std::vector<headless::RecordedCall>& calls, const char* name) {
	// Holds copies, so a result stays usable after the recorded list has changed.
	std::vector<headless::RecordedCall> found;
	for (const headless::RecordedCall& c : calls) {
		if (c.name == name)
			found.push_back(c);
	}
	return found;
}

// Worked through: leaving the island for the outside crosses one edge of the window and one of the
// square, two in all, so it is solid. From the window there is one edge to cross, which makes it a
// hole, and from the square none.
TEST_F(WidgetTest, ArtworkSubpathsAreHolesByTheParityOfTheEdgesARayFromThemCrosses) {
	// A square, a window in it and an island in the window. The reader lists the subpaths last first.
	rack::widget::SvgWidget widget;
	widget.setSvg(svgOf("<path d='M0,0 H40 V40 H0 Z M10,20 H30 V30 H10 Z M20,27 H25 V28 H20 Z' fill='#fff'/>"));
	std::vector<headless::RecordedCall> windings = callsNamed(drawn(&widget, widget.box.size), "nvgPathWinding");
	ASSERT_EQ(windings.size(), 3u);
	EXPECT_EQ(windings[0].args, (std::vector<float>{(float) NVG_SOLID})) << "the island";
	EXPECT_EQ(windings[1].args, (std::vector<float>{(float) NVG_HOLE})) << "the window";
	EXPECT_EQ(windings[2].args, (std::vector<float>{(float) NVG_SOLID})) << "the square";
}

TEST_F(WidgetTest, ArtworkPaintsAsTheHostPassesThem) {
	rack::widget::SvgWidget widget;
	// The file gives the gradient a radius of 10, which the expected 160 shows to be ignored. The
	// rectangle names the gradient for both fill and stroke, yet one gradient is expected, since
	// the stroke does not use it as a paint.
	widget.setSvg(svgOf("<defs><radialGradient id='g' cx='50' cy='50' r='10' gradientUnits='userSpaceOnUse'>"
	                    "<stop offset='0' stop-color='#fff'/><stop offset='1' stop-color='#000'/></radialGradient></defs>"
	                    "<rect width='10' height='10' fill='url(#g)' stroke='url(#g)' stroke-width='0' stroke-linejoin='bevel'/>"));
	const std::vector<headless::RecordedCall>& calls = drawn(&widget, widget.box.size);
	// A radial gradient always reaches 160 px from its centre.
	std::vector<headless::RecordedCall> gradients = callsNamed(calls, "nvgRadialGradient");
	ASSERT_EQ(gradients.size(), 1u);
	// The first four arguments are the centre and the inner and outer radius; the colours after
	// them are left out of the comparison.
	EXPECT_EQ(std::vector<float>(gradients[0].args.begin(), gradients[0].args.begin() + 4), (std::vector<float>{50, 50, 0, 160}));
	// A stroke of width 0 is still stroked; its bevel join goes over as the reader's number (2), and its
	// gradient is never set as the stroke paint.
	EXPECT_EQ(callsNamed(calls, "nvgStroke").size(), 1u);
	EXPECT_TRUE(callsNamed(calls, "nvgStrokePaint").empty());
	std::vector<headless::RecordedCall> joins = callsNamed(calls, "nvgLineJoin");
	ASSERT_EQ(joins.size(), 1u);
	// The 2 is NanoSVG's bevel. NanoVG's own NVG_BEVEL is 3, so the two constants cannot stand in
	// for each other here.
	EXPECT_EQ(joins[0].args, (std::vector<float>{2}));
}

TEST_F(WidgetTest, PanelHasTheHostsBorderAndAJackCastsAShadow) {
	rack::app::SvgPanel panel;
	// The size is off the grid on purpose: 88 x 381 snaps to the nearest multiple of 15 x 380,
	// which is 90 x 380. The border is inset by half a pixel on each side, hence a rectangle of 89
	// x 379 at 0.5, 0.5.
	panel.setBackground(svgOf("<rect width='10' height='10' fill='#fff'/>", "width='88' height='381'"));
	ASSERT_EQ(panel.children.size(), 2u);
	// Children are drawn in order, so the border has to come last to lie over the artwork.
	rack::app::PanelBorder* border = dynamic_cast<rack::app::PanelBorder*>(panel.children.back());
	ASSERT_NE(border, nullptr);
	EXPECT_TRUE(callsMatch(drawn(border, border->box.size), {
		{"nvgBeginPath"}, {"nvgRect", {0.5f, 0.5f, 89.f, 379.f}}, {"nvgStrokeColor", {0.5f, 0.5f, 0.5f, 0.5f}},
		{"nvgStrokeWidth", {1}}, {"nvgStroke"},
	}));

	rack::app::SvgPort port;
	port.setSvg(svgOf("<circle cx='12' cy='12' r='12' fill='#fff'/>"));
	EXPECT_EQ(port.shadow->box.pos.y, port.box.size.y * 0.1f);
	const std::vector<headless::RecordedCall>& shadow = drawn(port.shadow, port.shadow->box.size);
	std::vector<headless::RecordedCall> gradients = callsNamed(shadow, "nvgRadialGradient");
	ASSERT_EQ(gradients.size(), 1u);
	const float r = port.box.size.x / 2;
	// Equal inner and outer radii mean a shadow without blur: the colour changes at the circle's
	// edge.
	EXPECT_EQ(std::vector<float>(gradients[0].args.begin(), gradients[0].args.begin() + 4), (std::vector<float>{r, r, r, r}));
	// Index 7 follows from the layout: four numbers of geometry, then red, green, blue and alpha
	// of the inner colour.
	EXPECT_FLOAT_EQ(gradients[0].args[7], 0.15f) << "the inner colour's alpha";
}

TEST_F(WidgetTest, MomentarySwitchHoldsTheMaximumForAFrameAfterARelease) {
	HostModule module(1, 0.f, 1.f);
	rack::app::Switch button;
	button.momentary = true;
	button.paramQuantity = module.paramQuantities[0];
	// No step runs between press and release, so the release has to wait. If it reset the
	// parameter at once, a quick click would be over before a frame had seen it.
	headless::click(&button);  // press and release between two frames
	EXPECT_EQ(module.params[0].getValue(), 1.f);
	button.step();
	EXPECT_EQ(module.params[0].getValue(), 1.f) << "the frame that sees the press";
	button.step();
	EXPECT_EQ(module.params[0].getValue(), 0.f);
}

TEST_F(WidgetTest, KnobDragIgnoresCapsLockAndMovesAnEndlessKnobAsIfItSpannedTwo) {
	HostModule module(1, 0.f, 1.f);
	// An infinite range gives no finite span to scale a drag by, so a span of 2 takes its place.
	module.paramQuantities[0]->minValue = -INFINITY;
	module.paramQuantities[0]->maxValue = INFINITY;
	rack::app::Knob knob;
	// Without smoothing the drag writes the parameter directly, and the value can be read without
	// running the engine.
	knob.smooth = false;
	knob.paramQuantity = module.paramQuantities[0];
	headless::setMods(RACK_MOD_CTRL | GLFW_MOD_CAPS_LOCK);
	headless::drag(&knob, 0, -160);
	// The modifiers outlive the widget, so they are cleared before the next test runs.
	headless::setMods(0);
	// 160 px upwards is 0.24 of the range; times 2, divided by 16 for control, that is 0.03. Were
	// the caps lock bit compared too, the division by 16 would be lost.
	EXPECT_FLOAT_EQ(module.params[0].getValue(), 160 * 0.0015f * 2 / 16);
}

TEST_F(WidgetTest, PressesReachTheTopmostWidgetUnderThePointerAndAKnobOnlyInsideItsCircle) {
	HostModule module(1);
	rack::widget::Widget root;
	root.box.size = rack::math::Vec(100, 100);
	rack::app::Knob* below = new rack::app::Knob;
	rack::app::Knob* above = new rack::app::Knob;
	for (rack::app::Knob* knob : {below, above}) {
		// Both knobs cover the same square, so the order in which they were added decides which
		// one is on top.
		knob->box = rack::math::Rect(10, 10, 40, 40);
		knob->paramQuantity = module.paramQuantities[0];
		root.addChild(knob);
	}
	auto press = [&](float x, float y) {
		// Each press gets its own context, so a target from an earlier press cannot show up in a
		// later result.
		rack::event::Context context;
		rack::event::Button e;
		e.context = &context;
		e.pos = rack::math::Vec(x, y);
		e.button = GLFW_MOUSE_BUTTON_LEFT;
		e.action = GLFW_PRESS;
		e.mods = 0;
		root.onButton(e);
		return context.target;
	};
	EXPECT_EQ(press(30, 30), above);
	// The centre is (30, 30) and the radius 20, while (12, 12) lies about 25.5 px away.
	EXPECT_EQ(press(12, 12), nullptr) << "a corner of the box, outside the knob's circle";
	EXPECT_EQ(press(80, 80), nullptr);
}

TEST_F(WidgetTest, LifeCycleEventsReachTheWidget) {
	struct Watcher : rack::widget::Widget {
		std::string seen;
		void onAdd(const rack::event::Add&) override { seen += "add "; }
		void onRemove(const rack::event::Remove&) override { seen += "remove "; }
		void onShow(const rack::event::Show&) override { seen += "show "; }
		void onHide(const rack::event::Hide&) override { seen += "hide "; }
		void onResize(const rack::event::Resize&) override { seen += "resize "; }
		void onReposition(const rack::event::Reposition&) override { seen += "reposition "; }
	};
	rack::widget::Widget parent;
	Watcher* w = new Watcher;
	parent.addChild(w);
	w->show();  // already visible: nothing
	w->hide();
	w->hide();
	// The parent is visible already, so this passes nothing down. The single "show" in the
	// expected text comes from the widget's own call below.
	parent.show();
	w->show();
	w->setSize(rack::math::Vec(1, 1));
	w->setPosition(rack::math::Vec(2, 2));
	parent.removeChild(w);
	EXPECT_EQ(w->seen, "add hide show resize reposition remove ");
	// removeChild hands the widget back to the caller, who must delete it.
	delete w;
}

TEST_F(WidgetTest, ABypassedModulesPanelIsDrawnAtAThirdOfItsAlphaAndAPanelWithoutAModuleSavesNothing) {
	rack::app::ModuleWidget panel;
	panel.box.size = rack::math::Vec(30, 380);
	EXPECT_EQ(panel.toJson(), nullptr);
	EXPECT_TRUE(callsNamed(drawn(&panel, panel.box.size), "nvgGlobalAlpha").empty());
	// The panel takes over the module it is given, so this one is allocated rather than local.
	HostModule* module = new HostModule(1);
	panel.setModule(module);
	APP->engine->bypassModule(module, true);
	std::vector<headless::RecordedCall> alphas = callsNamed(drawn(&panel, panel.box.size), "nvgGlobalAlpha");
	ASSERT_EQ(alphas.size(), 1u);
	EXPECT_FLOAT_EQ(alphas[0].args[0], 0.33f);
}

} // namespace
