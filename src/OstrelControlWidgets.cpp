// The widget classes the panel places, one per kind of control record.
#include "OstrelRackWidget.hpp"
#include "OstrelPrint.hpp"
#include "OstrelWidgetSupport.hpp"

#include <cmath>
#include <iostream>
#include <memory>

// The value a parameter widget shows while it has no parameter (the browser's
// preview), and until the host's first refresh when it has one: the record's
// default, where a new module's parameter starts.
template <class W>
static void showDefaultUntilBound(W* widget, const OstrelControl& record) {
	widget->defaultValue = rangeEntry(record, 2);
	ostrel::seedShownValue(widget, widget->defaultValue);
}

// ---------------------------------------------------------------------------
// Rotary slider

// The track runs clockwise from the lower left over the top to the lower right.
static const float SLIDER_START_ANGLE = 2.094395160675049f;
static const double SLIDER_SWEEP = 5.246459877490997;
static const float SLIDER_END_ANGLE = 7.340855121612549f;

OstrelRotarySlider::OstrelRotarySlider(OstrelControl record, rack::engine::Module* module, int paramId, bool quiet) {
	rack::app::Knob::box = boundsBox(record);
	rack::widget::FramebufferWidget::box.size = boundsSize(record);

	min = rangeEntry(record, 0);
	max = rangeEntry(record, 1);
	if (rangeEntry(record, 4) >= 1.f)
		snap = true;
	// Bound once snap is set: Rack 2's binding hands the flag on to the quantity.
	ostrel::bindParam(this, parameterQuantity(module, paramId));
	showDefaultUntilBound(this, record);

	font.load(panelFontFile());

	outlineColour = record.outlineColour;
	colour = record.colour;
	trackerColour = record.trackerColour;
	textColour = record.textColour;
	text = textEntry(record, 0);
	fontSize = 12;

	if (!quiet) {
		const std::string row = "++++++++++++++++++++++++++++++";
		ostrelPrintPanelNote(row + "\n" + text + row + "\n");
	}
}

void OstrelRotarySlider::draw(const DrawArgs& args) {
	NVGcontext* vg = args.vg;
	float w = rack::widget::FramebufferWidget::box.size.x;
	float h = rack::widget::FramebufferWidget::box.size.y;
	int cx = (int) (w * 0.5106918);
	int cy = (int) (h * 0.37735847);
	// Halved before the conversion: a width of 2^31 (from a bounds of INT_MAX) does not fit an int.
	int r = (int) (w / 2);

	// The value's fraction of the range, (v - min) / (max - min), so that the
	// minimum sits at the start of the track and the maximum at its end for any
	// range (-1..1 included). A range of no width, or a value that is not a
	// number, has no position on the track: it is drawn as 0.
	float fraction = 0.f;
	if (max != min) {
		fraction = (float) (((double) ostrel::shownValue(this, defaultValue) - (double) min) / ((double) max - (double) min));
		if (!std::isfinite(fraction))
			fraction = 0.f;
	}
	double angle = (double) SLIDER_START_ANGLE + (double) fraction * SLIDER_SWEEP;

	nvgBeginPath(vg);
	nvgMoveTo(vg, cx, cy);
	nvgArc(vg, cx, cy, r, SLIDER_START_ANGLE, SLIDER_END_ANGLE, NVG_CW);
	nvgLineTo(vg, cx, cy);
	nvgFillColor(vg, nvgRGBA(0, 0, 0, 255));
	nvgFill(vg);

	// An arc of zero sweep has no tangent length: NanoVG divides 0 by 0 for its
	// control points. The empty sector is the bare centre point instead.
	nvgBeginPath(vg);
	nvgMoveTo(vg, cx, cy);
	if ((float) angle != SLIDER_START_ANGLE)
		nvgArc(vg, cx, cy, r, SLIDER_START_ANGLE, (float) angle, NVG_CW);
	nvgLineTo(vg, cx, cy);
	nvgFillColor(vg, trackerColour);
	nvgFill(vg);

	nvgBeginPath(vg);
	nvgMoveTo(vg, cx, cy);
	nvgArc(vg, cx, cy, r, SLIDER_START_ANGLE, SLIDER_END_ANGLE, NVG_CW);
	nvgLineTo(vg, cx, cy);
	nvgStrokeWidth(vg, 1.0f);
	nvgStrokeColor(vg, outlineColour);
	nvgStroke(vg);

	nvgBeginPath(vg);
	nvgCircle(vg, cx, cy, 0.6f * r);
	nvgFillColor(vg, outlineColour);
	nvgFill(vg);

	nvgBeginPath(vg);
	nvgCircle(vg, cx, cy, 0.6f * r - 1);
	nvgFillColor(vg, colour);
	nvgFill(vg);

	nvgFontSize(vg, fontSize);
	nvgFontFaceId(vg, font.handle());
	nvgTextLetterSpacing(vg, -2);
	nvgFillColor(vg, textColour);
	nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);
	nvgTextBox(vg, 0, h - 20, w, text.c_str(), NULL);

	nvgBeginPath(vg);
	nvgCircle(vg, (float) (cx + std::cos(angle) * 0.425 * r), (float) (cy + std::sin(angle) * 0.425 * r), (float) (0.15 * r));
	nvgFillColor(vg, nvgRGBA(80, 80, 80, 255));
	nvgFill(vg);
}

// ---------------------------------------------------------------------------
// Button and checkbox

static NVGcolor stateColour(float value, NVGcolor colour0, NVGcolor colour1) {
	return value == 0.f ? colour0 : colour1;
}

// What a button and a checkbox set up alike: the binding, the value shown
// without one, the switch part's place, the framebuffer part's size, the two
// state colours, the text's colour and the font.
template <class W>
static void setUpTwoStateSwitch(W* widget, const OstrelControl& record, rack::engine::Module* module, int paramId) {
	ostrel::bindParam(widget, parameterQuantity(module, paramId));
	showDefaultUntilBound(widget, record);
	widget->rack::app::Switch::box = boundsBox(record);
	widget->rack::widget::FramebufferWidget::box.size = boundsSize(record);
	widget->colour1 = record.colour1;
	widget->colour0 = record.colour0;
	widget->fontColour = record.fontColour;
	widget->font.load(panelFontFile());
}

OstrelButton::OstrelButton(OstrelControl record, rack::engine::Module* module, int paramId) {
	setUpTwoStateSwitch(this, record, module, paramId);

	// A line with a single text shows it in both states.
	text[0] = textEntry(record, 0);
	text[1] = record.items.size() >= 2 ? record.items[1] : text[0];
}

void OstrelButton::draw(const DrawArgs& args) {
	NVGcontext* vg = args.vg;
	float w = rack::widget::FramebufferWidget::box.size.x;
	float h = rack::widget::FramebufferWidget::box.size.y;
	float v = ostrel::shownValue(this, defaultValue);
	// The label index is the value's integer part, held to the two texts
	// there are (a NaN value reads as 0).
	int n = v >= 1.f ? 1 : 0;

	fillRoundedRect(vg, 0, 0, w - 2, h - 2, 4, nvgRGBA(80, 80, 80, 255));

	fillRoundedRect(vg, 1, 1, w - 4, h - 3, 4, nvgRGBA(170, 170, 170, 255));

	fillRoundedRect(vg, 2, 2, w - 5, h - 4, 4, stateColour(v, colour0, colour1));

	nvgFontSize(vg, 11);
	nvgFontFaceId(vg, font.handle());
	nvgTextLetterSpacing(vg, -2);
	nvgFillColor(vg, fontColour);
	nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);
	nvgTextBox(vg, 0, (float) (h * 0.5 - 7.5), w - n, text[n].c_str(), NULL);
}

OstrelCheckbox::OstrelCheckbox(OstrelControl record, rack::engine::Module* module, int paramId) {
	setUpTwoStateSwitch(this, record, module, paramId);
	text = textEntry(record, 0);
}

void OstrelCheckbox::draw(const DrawArgs& args) {
	NVGcontext* vg = args.vg;
	float h = rack::widget::FramebufferWidget::box.size.y;

	fillRoundedRect(vg, 0, 0, h, h, 2, nvgRGBA(20, 20, 20, 255));

	fillRoundedRect(vg, 1, 1, h - 1, h - 1, 2, nvgRGBA(80, 80, 80, 255));

	fillRoundedRect(vg, 2, 2, h - 4, h - 4, 2, stateColour(ostrel::shownValue(this, defaultValue), colour0, colour1));

	// No alignment is set: the caption stands at the default left/baseline.
	nvgFontSize(vg, (float) (0.8 * h));
	nvgFontFaceId(vg, font.handle());
	nvgTextLetterSpacing(vg, -2);
	nvgFillColor(vg, fontColour);
	nvgText(vg, h + 4, h - 2, text.c_str(), NULL);
}

// ---------------------------------------------------------------------------
// Combobox

OstrelCombobox::OstrelCombobox(OstrelControl record, rack::engine::Module* module, int paramId) {
	ostrel::bindParam(this, parameterQuantity(module, paramId));

	box = boundsBox(record);

	showDefaultUntilBound(this, record);

	colour = record.colour;
	fontColour = record.fontColour;

	font.load(panelFontFile());

	items = record.items;
}

void OstrelCombobox::draw(const DrawArgs& args) {
	NVGcontext* vg = args.vg;
	float w = box.size.x;
	float h = box.size.y;

	// Entry (value - 1), truncated and at least 0; the comparisons also send
	// NaN to the first entry, and a value past the list shows its last entry.
	const char* entry = "";
	if (!items.empty()) {
		float position = ostrel::shownValue(this, defaultValue) - 1.f;
		size_t index = 0;
		if (position >= (float) items.size())
			index = items.size() - 1;
		else if (position >= 1.f)
			index = (size_t) position;
		entry = items[index].c_str();
	}

	fillRoundedRect(vg, 0, 0, w, h, 4, nvgRGBA(80, 80, 80, 255));

	fillRoundedRect(vg, 1, 1, w - 2, h - 1, 4, nvgRGBA(170, 170, 170, 255));

	fillRoundedRect(vg, 2, 2, w - 3, h - 2, 4, colour);

	nvgFontSize(vg, 13);
	nvgFontFaceId(vg, font.handle());
	nvgTextLetterSpacing(vg, -2);
	nvgFillColor(vg, fontColour);
	nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);
	nvgTextBox(vg, 0, (float) (h * 0.5 - 5.5), w, entry, NULL);
}

// Values 0 and 1 both show the first entry, and a new module starts at 0: a
// click from below 1 steps from 1, so that it shows the next entry at once.
// Loading a patch goes through no click, so a saved value stays as saved.
void OstrelCombobox::onDragStart(const rack::event::DragStart& e) {
	rack::engine::ParamQuantity* quantity = ostrel::quantityOf(this);
	if (e.button == GLFW_MOUSE_BUTTON_LEFT && quantity && !momentary && quantity->getValue() < 1.f && quantity->getMaxValue() >= 2.f)
		quantity->setValue(1.f);
	rack::app::Switch::onDragStart(e);
}

// ---------------------------------------------------------------------------
// Port and screw

OstrelPort::OstrelPort() {
	std::string path = rack::asset::plugin(pluginInstance, "res/Port.svg");
	std::shared_ptr<rack::Svg> svg = ostrel::loadSvg(path);
	rack::app::SvgPort::setSvg(svg);
}

OstrelPort::~OstrelPort() {}

OstrelScrew::OstrelScrew() {
	std::string path = rack::asset::plugin(pluginInstance, "res/Screw.svg");
	std::shared_ptr<rack::Svg> svg = ostrel::loadSvg(path);
	rack::app::SvgScrew::setSvg(svg);
}

OstrelScrew::~OstrelScrew() {}

// ---------------------------------------------------------------------------
// Form and label

OstrelForm::~OstrelForm() {}

void OstrelForm::draw(const DrawArgs& args) {
	nvgBeginPath(args.vg);
	nvgRect(args.vg, 0, 0, box.size.x, box.size.y);
	nvgFillColor(args.vg, colour);
	nvgFill(args.vg);
}

OstrelLabel::OstrelLabel(OstrelControl record) {
	fontSize = 14;
	box = boundsBox(record);
	text = textEntry(record, 0);
	font.load(panelFontFile());
	colour = record.colour;
	fontColour = record.fontColour;
}

OstrelLabel::~OstrelLabel() {}

void OstrelLabel::draw(const DrawArgs& args) {
	NVGcontext* vg = args.vg;
	fillRoundedRect(vg, 0, 0, box.size.x, box.size.y, 3, colour);
	nvgClosePath(vg);

	nvgFontSize(vg, (float) (fontSize * 0.9));
	nvgFontFaceId(vg, font.handle());
	nvgTextLetterSpacing(vg, -2);
	nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);
	nvgFillColor(vg, fontColour);
	nvgTextBox(vg, 0, 3, box.size.x, text.c_str(), NULL);
}

// ---------------------------------------------------------------------------
// Group box

OstrelGroupbox::OstrelGroupbox(OstrelControl record) {
	box = boundsBox(record);
	text = textEntry(record, 0);
	font.load(panelFontFile());
	colour = record.colour;
	fontColour = record.fontColour;
	outlineColour = record.outlineColour;
}

OstrelGroupbox::~OstrelGroupbox() {}

void OstrelGroupbox::draw(const DrawArgs& args) {
	NVGcontext* vg = args.vg;
	float w = box.size.x;
	float h = box.size.y;

	// Stroked first, so the fill covers the inner half of the outline.
	nvgBeginPath(vg);
	nvgRoundedRect(vg, 0, 0, w, h, 4);
	nvgStrokeWidth(vg, 1);
	nvgStrokeColor(vg, outlineColour);
	nvgStroke(vg);
	nvgFillColor(vg, colour);
	nvgFill(vg);
	nvgClosePath(vg);

	nvgBeginPath(vg);
	nvgMoveTo(vg, 10, 20);
	nvgStrokeWidth(vg, 1);
	nvgStrokeColor(vg, colour);
	nvgLineTo(vg, w - 10, 20);
	nvgStroke(vg);
	nvgClosePath(vg);

	nvgBeginPath(vg);
	nvgFontSize(vg, 12);
	nvgFontFaceId(vg, font.handle());
	nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);
	nvgFillColor(vg, fontColour);
	nvgTextBox(vg, 0, 5, w, text.c_str(), NULL);
	nvgClosePath(vg);
}

// ---------------------------------------------------------------------------
// Image

// A paint's colour as NanoVG draws it. A gradient carries no flat colour of its
// own, so it is drawn in its first stop's; no paint is transparent black.
static NVGcolor paintColour(const NSVGpaint& paint) {
	unsigned int packed = 0;
	if (paint.type == NSVG_PAINT_COLOR) {
		packed = paint.color;
	}
	else if (paint.type == NSVG_PAINT_LINEAR_GRADIENT || paint.type == NSVG_PAINT_RADIAL_GRADIENT) {
		if (paint.gradient && paint.gradient->nstops > 0)
			packed = paint.gradient->stops[0].color;
	}
	return nvgRGBA(packed & 0xff, (packed >> 8) & 0xff, (packed >> 16) & 0xff, (packed >> 24) & 0xff);
}

OstrelImage::OstrelImage(OstrelControl record, bool quiet) : svg(NULL) {
	box = boundsBox(record);
	file = record.file;
	corners = record.corners;
	colour = record.colour;
	std::string path = rack::asset::plugin(pluginInstance, "res/choice.svg");
	svg = nsvgParseFromFile(path.c_str(), "px", 96);
	// The widget still draws its rectangle; the author learns why there is no picture.
	if (!svg)
		std::cerr << "Failed to load SVG " << path << ": the image shows its plain rectangle" << std::endl;
	if (!quiet)
		ostrelPrintPanelNote(file);
}

OstrelImage::~OstrelImage() {
	// The picture was parsed for this widget alone, so it goes with it.
	nsvgDelete(svg);
	svg = NULL;
}

void OstrelImage::draw(const DrawArgs& args) {
	NVGcontext* vg = args.vg;
	if (!svg) {
		nvgBeginPath(vg);
		nvgRoundedRect(vg, 0, 0, box.size.x, box.size.y, (float) corners);
		nvgFillColor(vg, colour);
		nvgFill(vg);
		return;
	}

	for (NSVGshape* shape = svg->shapes; shape; shape = shape->next) {
		if (!(shape->flags & NSVG_FLAGS_VISIBLE))
			continue;
		nvgFillColor(vg, paintColour(shape->fill));
		nvgStrokeColor(vg, paintColour(shape->stroke));
		nvgStrokeWidth(vg, shape->strokeWidth);

		for (NSVGpath* path = shape->paths; path; path = path->next) {
			if (!path->pts || path->npts < 1)
				continue;
			const float* p = path->pts;
			nvgBeginPath(vg);
			nvgMoveTo(vg, p[0], p[1]);
			// One cubic per three points after the first; a trailing partial
			// segment (never produced by the parser) is left out rather than
			// read past the point array.
			for (int i = 0; i + 3 < path->npts; i += 3)
				nvgBezierTo(vg, p[2 * (i + 1)], p[2 * (i + 1) + 1], p[2 * (i + 2)], p[2 * (i + 2) + 1], p[2 * (i + 3)], p[2 * (i + 3) + 1]);
			if (path->closed)
				nvgLineTo(vg, p[0], p[1]);
			if (shape->fill.type != NSVG_PAINT_NONE)
				nvgFill(vg);
			if (shape->stroke.type != NSVG_PAINT_NONE)
				nvgStroke(vg);
		}
	}
}

// ---------------------------------------------------------------------------
// Light

OstrelLight::OstrelLight(OstrelControl record, rack::engine::Module* module, int lightIndex) {
	box = boundsBox(record);
	rack::app::MultiLightWidget::addBaseColor(record.colour);
	color = nvgRGBA(0, 255, 0, 100);
	this->module = module;
	firstLightId = lightIndex;
}

OstrelLight::~OstrelLight() {}

// The disc's path: a circle as wide as the box.
static void discPath(NVGcontext* vg, float width) {
	float r = width * 0.5f;
	nvgBeginPath(vg);
	nvgCircle(vg, r, r, r);
}

static void fillDisc(NVGcontext* vg, NVGcolor colour) {
	nvgFillColor(vg, colour);
	nvgFill(vg);
}

static void outlineDisc(NVGcontext* vg) {
	nvgStrokeWidth(vg, 1);
	nvgStrokeColor(vg, nvgRGBA(0, 0, 0, 255));
	nvgStroke(vg);
}

#if OSTREL_RACK_MAJOR >= 2
// Rack 2 draws the unlit part with the panel and the light itself on its light layer, after the room's
// dimming, so that a lamp glows in a dark room.
void OstrelLight::drawBackground(const DrawArgs& args) {
	discPath(args.vg, box.size.x);
	fillDisc(args.vg, nvgRGB(0, 0, 0));
	outlineDisc(args.vg);
}

void OstrelLight::drawLight(const DrawArgs& args) {
	if (color.a > 0.f) {
		discPath(args.vg, box.size.x);
		fillDisc(args.vg, color);
	}
}
#else
void OstrelLight::draw(const DrawArgs& args) {
	drawLight(args);
	drawHalo(args);
}

void OstrelLight::drawLight(const DrawArgs& args) {
	discPath(args.vg, box.size.x);
	fillDisc(args.vg, nvgRGB(0, 0, 0));
	if (color.a > 0.f)
		fillDisc(args.vg, color);
	outlineDisc(args.vg);
}
#endif

void OstrelLight::drawHalo(const DrawArgs& args) {
	NVGcontext* vg = args.vg;
	float s = box.size.x;
	float r = s * 0.5f;
	float outer = 2.f * s;

	nvgBeginPath(vg);
	nvgRect(vg, -1.5f * s, -1.5f * s, 4.f * s, 4.f * s);
	NVGcolor innerColour = rack::color::mult(color, 0.07f);
	NVGcolor outerColour = nvgRGB(0, 0, 0);
	NVGpaint paint = nvgRadialGradient(vg, r, r, r, outer, innerColour, outerColour);
	nvgFillPaint(vg, paint);
	nvgGlobalCompositeOperation(vg, NVG_LIGHTER);
	nvgFill(vg);
}
