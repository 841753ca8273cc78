#include "OstrelRackWidget.hpp"
#include "module/OstrelRackModule.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>

// ---------------------------------------------------------------------------
// Shared helpers

// The one font every text on the panel uses, shared through the window's
// cache and kept loaded for the rest of the process. Rack v1's cache holds a
// font only while a widget does, and NanoVG never frees a font it loaded, so
// each panel made after the last one went would read the file into the
// drawing context again: about 70 kB more for every module added and removed.
// (Rack 2's cache keeps its fonts anyway.) The font always comes from the
// current window's cache, so a new window loads its own; a font that failed
// to load is not kept, so a file put back is read by the next panel.
static std::shared_ptr<rack::Font> loadPanelFont() {
	static std::shared_ptr<rack::Font> kept;
	std::shared_ptr<rack::Font> font = APP->window->loadFont(rack::asset::plugin(pluginInstance, "res/Vera-Bold.ttf"));
	if (font && font->handle >= 0)
		kept = font;
	return font;
}

static int fontHandle(const std::shared_ptr<rack::Font>& font) {
	return font ? font->handle : -1;
}

// The module's quantity of parameter paramId, or NULL when there is none to bind.
static rack::engine::ParamQuantity* parameterQuantity(rack::engine::Module* module, int paramId) {
	if (!module || paramId < 0 || (size_t) paramId >= module->params.size() || (size_t) paramId >= module->paramQuantities.size())
		return NULL;
	return module->paramQuantities[paramId];
}

// Records always carry 4 bounds, 5 range and 2 size entries; reading through
// these keeps a widget defined even for a record built some other way.
static float boundsEntry(const OstrelControl& record, size_t i) {
	return i < record.bounds.size() ? (float) record.bounds[i] : 0.f;
}

static rack::math::Vec boundsPosition(const OstrelControl& record) {
	return rack::math::Vec(boundsEntry(record, 0), boundsEntry(record, 1));
}

static rack::math::Vec boundsSize(const OstrelControl& record) {
	return rack::math::Vec(boundsEntry(record, 2), boundsEntry(record, 3));
}

static float rangeEntry(const OstrelControl& record, size_t i) {
	return i < record.range.size() ? record.range[i] : 0.f;
}

static std::string textEntry(const OstrelControl& record, size_t i) {
	return i < record.items.size() ? record.items[i] : std::string();
}

// ---------------------------------------------------------------------------
// Rotary slider

// The track runs clockwise from the lower left over the top to the lower right.
static const float SLIDER_START_ANGLE = 2.094395160675049f;
static const double SLIDER_SWEEP = 5.246459877490997;
static const float SLIDER_END_ANGLE = 7.340855121612549f;

OstrelRotarySlider::OstrelRotarySlider(OstrelControl record, rack::engine::Module* module, int paramId) {
	paramQuantity = parameterQuantity(module, paramId);

	rack::app::Knob::box.pos = boundsPosition(record);
	rack::app::Knob::box.size = boundsSize(record);
	rack::widget::FramebufferWidget::box.size = boundsSize(record);

	max = rangeEntry(record, 1);
	if (rangeEntry(record, 4) >= 1.f)
		snap = true;

	font = loadPanelFont();

	outlineColour = record.outlineColour;
	colour = record.colour;
	trackerColour = record.trackerColour;
	textColour = record.textColour;
	text = textEntry(record, 0);
	fontSize = 12;

	std::cout << "++++++++++++++++++++++++++++++\n" << text << "++++++++++++++++++++++++++++++\n";
}

void OstrelRotarySlider::draw(const DrawArgs& args) {
	NVGcontext* vg = args.vg;
	float w = rack::widget::FramebufferWidget::box.size.x;
	float h = rack::widget::FramebufferWidget::box.size.y;
	int cx = (int) (w * 0.5106918);
	int cy = (int) (h * 0.37735847);
	// Halved before the conversion: a width of 2^31 (from a bounds of INT_MAX) does not fit an int.
	int r = (int) (w / 2);

	// v / |max| with no maximum, or with a value that is not a number, has no
	// position on the track: it is drawn as 0.
	float fraction = 0.f;
	if (max != 0.f) {
		fraction = dirtyValue / std::fabs(max);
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
	nvgFontFaceId(vg, fontHandle(font));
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

OstrelButton::OstrelButton(OstrelControl record, rack::engine::Module* module, int paramId) {
	paramQuantity = parameterQuantity(module, paramId);

	rack::app::Switch::box.pos = boundsPosition(record);
	rack::app::Switch::box.size = boundsSize(record);
	rack::widget::FramebufferWidget::box.size = boundsSize(record);

	colour1 = record.colour1;
	colour0 = record.colour0;
	fontColour = record.fontColour;

	font = loadPanelFont();

	// A line with a single text shows it in both states.
	text[0] = textEntry(record, 0);
	text[1] = record.items.size() >= 2 ? record.items[1] : text[0];
}

void OstrelButton::draw(const DrawArgs& args) {
	NVGcontext* vg = args.vg;
	float w = rack::widget::FramebufferWidget::box.size.x;
	float h = rack::widget::FramebufferWidget::box.size.y;
	float v = dirtyValue;
	// The label index is the value's integer part, held to the two texts
	// there are (a NaN value reads as 0).
	int n = v >= 1.f ? 1 : 0;

	nvgBeginPath(vg);
	nvgRoundedRect(vg, 0, 0, w - 2, h - 2, 4);
	nvgFillColor(vg, nvgRGBA(80, 80, 80, 255));
	nvgFill(vg);

	nvgBeginPath(vg);
	nvgRoundedRect(vg, 1, 1, w - 4, h - 3, 4);
	nvgFillColor(vg, nvgRGBA(170, 170, 170, 255));
	nvgFill(vg);

	nvgBeginPath(vg);
	nvgRoundedRect(vg, 2, 2, w - 5, h - 4, 4);
	nvgFillColor(vg, stateColour(v, colour0, colour1));
	nvgFill(vg);

	nvgFontSize(vg, 11);
	nvgFontFaceId(vg, fontHandle(font));
	nvgTextLetterSpacing(vg, -2);
	nvgFillColor(vg, fontColour);
	nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);
	nvgTextBox(vg, 0, (float) (h * 0.5 - 7.5), w - n, text[n].c_str(), NULL);
}

OstrelCheckbox::OstrelCheckbox(OstrelControl record, rack::engine::Module* module, int paramId) {
	paramQuantity = parameterQuantity(module, paramId);

	rack::app::Switch::box.pos = boundsPosition(record);
	rack::app::Switch::box.size = boundsSize(record);
	rack::widget::FramebufferWidget::box.size = boundsSize(record);

	colour1 = record.colour1;
	colour0 = record.colour0;
	fontColour = record.fontColour;

	font = loadPanelFont();

	text = textEntry(record, 0);
}

void OstrelCheckbox::draw(const DrawArgs& args) {
	NVGcontext* vg = args.vg;
	float h = rack::widget::FramebufferWidget::box.size.y;

	nvgBeginPath(vg);
	nvgRoundedRect(vg, 0, 0, h, h, 2);
	nvgFillColor(vg, nvgRGBA(20, 20, 20, 255));
	nvgFill(vg);

	nvgBeginPath(vg);
	nvgRoundedRect(vg, 1, 1, h - 1, h - 1, 2);
	nvgFillColor(vg, nvgRGBA(80, 80, 80, 255));
	nvgFill(vg);

	nvgBeginPath(vg);
	nvgRoundedRect(vg, 2, 2, h - 4, h - 4, 2);
	nvgFillColor(vg, stateColour(dirtyValue, colour0, colour1));
	nvgFill(vg);

	// No alignment is set: the caption stands at the default left/baseline.
	nvgFontSize(vg, (float) (0.8 * h));
	nvgFontFaceId(vg, fontHandle(font));
	nvgTextLetterSpacing(vg, -2);
	nvgFillColor(vg, fontColour);
	nvgText(vg, h + 4, h - 2, text.c_str(), NULL);
}

// ---------------------------------------------------------------------------
// Combobox

OstrelCombobox::OstrelCombobox(OstrelControl record, rack::engine::Module* module, int paramId) {
	paramQuantity = parameterQuantity(module, paramId);

	box.pos = boundsPosition(record);
	box.size = boundsSize(record);

	// Shown until the host's first refresh replaces it with the parameter's value.
	dirtyValue = record.value;

	colour = record.colour;
	fontColour = record.fontColour;

	font = loadPanelFont();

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
		float position = dirtyValue - 1.f;
		size_t index = 0;
		if (position >= (float) items.size())
			index = items.size() - 1;
		else if (position >= 1.f)
			index = (size_t) position;
		entry = items[index].c_str();
	}

	nvgBeginPath(vg);
	nvgRoundedRect(vg, 0, 0, w, h, 4);
	nvgFillColor(vg, nvgRGBA(80, 80, 80, 255));
	nvgFill(vg);

	nvgBeginPath(vg);
	nvgRoundedRect(vg, 1, 1, w - 2, h - 1, 4);
	nvgFillColor(vg, nvgRGBA(170, 170, 170, 255));
	nvgFill(vg);

	nvgBeginPath(vg);
	nvgRoundedRect(vg, 2, 2, w - 3, h - 2, 4);
	nvgFillColor(vg, colour);
	nvgFill(vg);

	nvgFontSize(vg, 13);
	nvgFontFaceId(vg, fontHandle(font));
	nvgTextLetterSpacing(vg, -2);
	nvgFillColor(vg, fontColour);
	nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);
	nvgTextBox(vg, 0, (float) (h * 0.5 - 5.5), w, entry, NULL);
}

// Values 0 and 1 both show the first entry, and a new module starts at 0: a
// click from below 1 steps from 1, so that it shows the next entry at once.
// Loading a patch goes through no click, so a saved value stays as saved.
void OstrelCombobox::onDragStart(const rack::event::DragStart& e) {
	if (e.button == GLFW_MOUSE_BUTTON_LEFT && paramQuantity && !momentary && paramQuantity->getValue() < 1.f &&
	    paramQuantity->getMaxValue() >= 2.f)
		paramQuantity->setValue(1.f);
	rack::app::Switch::onDragStart(e);
}

// ---------------------------------------------------------------------------
// Port and screw

OstrelPort::OstrelPort() {
	std::string path = rack::asset::plugin(pluginInstance, "res/Port.svg");
	std::shared_ptr<rack::Svg> svg = APP->window->loadSvg(path);
	rack::app::SvgPort::setSvg(svg);
}

OstrelPort::~OstrelPort() {}

OstrelScrew::OstrelScrew() {
	std::string path = rack::asset::plugin(pluginInstance, "res/Screw.svg");
	std::shared_ptr<rack::Svg> svg = APP->window->loadSvg(path);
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
	box.size = boundsSize(record);
	box.pos = boundsPosition(record);
	text = textEntry(record, 0);
	font = loadPanelFont();
	colour = record.colour;
	fontColour = record.fontColour;
}

OstrelLabel::~OstrelLabel() {}

void OstrelLabel::draw(const DrawArgs& args) {
	NVGcontext* vg = args.vg;
	nvgBeginPath(vg);
	nvgRoundedRect(vg, 0, 0, box.size.x, box.size.y, 3);
	nvgFillColor(vg, colour);
	nvgFill(vg);
	nvgClosePath(vg);

	nvgFontSize(vg, (float) (fontSize * 0.9));
	nvgFontFaceId(vg, fontHandle(font));
	nvgTextLetterSpacing(vg, -2);
	nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);
	nvgFillColor(vg, fontColour);
	nvgTextBox(vg, 0, 3, box.size.x, text.c_str(), NULL);
}

// ---------------------------------------------------------------------------
// Group box

OstrelGroupbox::OstrelGroupbox(OstrelControl record) {
	box.size = boundsSize(record);
	box.pos = boundsPosition(record);
	text = textEntry(record, 0);
	font = loadPanelFont();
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
	nvgFontFaceId(vg, fontHandle(font));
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

OstrelImage::OstrelImage(OstrelControl record) : svg(NULL) {
	box.size = boundsSize(record);
	box.pos = boundsPosition(record);
	file = record.file;
	corners = record.corners;
	colour = record.colour;
	std::string path = rack::asset::plugin(pluginInstance, "res/choice.svg");
	svg = nsvgParseFromFile(path.c_str(), "px", 96);
	// The widget still draws its rectangle; the author learns why there is no picture.
	if (!svg)
		std::cerr << "Failed to load SVG " << path << ": the image shows its plain rectangle" << std::endl;
	std::cout << file;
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
	box.size = boundsSize(record);
	box.pos = boundsPosition(record);
	rack::app::MultiLightWidget::addBaseColor(record.colour);
	color = nvgRGBA(0, 255, 0, 100);
	this->module = module;
	firstLightId = lightIndex;
}

OstrelLight::~OstrelLight() {}

void OstrelLight::draw(const DrawArgs& args) {
	drawLight(args);
	drawHalo(args);
}

void OstrelLight::drawLight(const DrawArgs& args) {
	NVGcontext* vg = args.vg;
	float s = box.size.x;
	float r = s * 0.5f;

	nvgBeginPath(vg);
	nvgCircle(vg, r, r, r);
	nvgFillColor(vg, nvgRGB(0, 0, 0));
	nvgFill(vg);
	if (color.a > 0.f) {
		nvgFillColor(vg, color);
		nvgFill(vg);
	}
	nvgStrokeWidth(vg, 1);
	nvgStrokeColor(vg, nvgRGBA(0, 0, 0, 255));
	nvgStroke(vg);
}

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

// ---------------------------------------------------------------------------
// Panel and builder

// The host's millimetre-to-pixel factor (75 px per 25.4 mm), and a rack
// panel's height, 128.5 mm, converted with it.
static const double FORM_MM_TO_PX = 2.952756;
static const float FORM_HEIGHT = 379.42914f;

// A jack placed at the record's position and bound to port id of the module.
static OstrelPort* createPort(const OstrelControl& record, rack::engine::Module* module, rack::app::PortWidget::Type type, int id) {
	OstrelPort* port = new OstrelPort;
	port->box.pos = boundsPosition(record);
	port->module = module;
	port->type = type;
	port->portId = id;
	return port;
}

// Hands a new widget to the panel through one of its add functions (addChild,
// addInput, addParam...); should adding it throw, the widget is deleted rather
// than lost.
template <typename Panel, typename Add, typename W>
static void adopt(Panel* panel, Add add, W* widget) {
	std::unique_ptr<W> owned(widget);
	(panel->*add)(widget);
	owned.release();
}

// One line for the widgets of a numbering that the module has no slot for.
static void reportLeftOut(int leftOut, int total, const char* records, size_t available) {
	if (leftOut <= 0)
		return;
	std::cout << "The panel leaves out " << leftOut << " of " << total << " " << records << ": the module provides "
	          << available << std::endl;
}

// The widget of a record whose kind the panel shows, given its id in its
// kind's numbering (-1 for kinds without one), handed to the panel.
static void placeWidget(OstrelRackWidget* panel, const OstrelControl& record, OstrelRackModule* module, int id) {
	const std::string& type = record.type;
	if (type == "form") {
		int sizeWidth = record.size.empty() ? 0 : record.size[0];
		std::unique_ptr<OstrelForm> form(new OstrelForm);
		form->box.pos = rack::math::Vec(0, 0);
		// A form without size(...) spans the panel as it stands.
		float formWidth = sizeWidth > 0 ? (float) (sizeWidth * FORM_MM_TO_PX) : panel->box.size.x;
		form->box.size = rack::math::Vec(formWidth, FORM_HEIGHT);
		form->colour = record.colour;
		std::cout << std::endl << (record.bounds.size() > 2 ? record.bounds[2] : 0) << std::endl;
		if (sizeWidth > 0)
			panel->box.size.x = (float) sizeWidth;
		adopt(panel, &OstrelRackWidget::addChild, form.release());
	}
	else if (type == "label")
		adopt(panel, &OstrelRackWidget::addChild, new OstrelLabel(record));
	else if (type == "groupbox")
		adopt(panel, &OstrelRackWidget::addChild, new OstrelGroupbox(record));
	else if (type == "image")
		adopt(panel, &OstrelRackWidget::addChild, new OstrelImage(record));
	else if (type == "cvinput")
		adopt(panel, &OstrelRackWidget::addInput, createPort(record, module, rack::app::PortWidget::INPUT, id));
	else if (type == "cvoutput")
		adopt(panel, &OstrelRackWidget::addOutput, createPort(record, module, rack::app::PortWidget::OUTPUT, id));
	else if (type == "light")
		adopt(panel, &OstrelRackWidget::addChild, new OstrelLight(record, module, id));
	else if (type == "screw") {
		OstrelScrew* screw = new OstrelScrew;
		screw->box.pos = boundsPosition(record);
		adopt(panel, &OstrelRackWidget::addChild, screw);
	}
	else if (type == "rslider")
		adopt(panel, &OstrelRackWidget::addParam, new OstrelRotarySlider(record, module, id));
	else if (type == "button")
		adopt(panel, &OstrelRackWidget::addParam, new OstrelButton(record, module, id));
	else if (type == "checkbox")
		adopt(panel, &OstrelRackWidget::addParam, new OstrelCheckbox(record, module, id));
	else if (type == "combobox")
		adopt(panel, &OstrelRackWidget::addParam, new OstrelCombobox(record, module, id));
}

OstrelRackWidget::OstrelRackWidget(OstrelRackModule* module) {
	setModule(module);
	setPanel(APP->window->loadSvg(rack::asset::plugin(pluginInstance, "res/OstrelRack.svg")));
	box.size.x = 120.f;
	if (!module)
		return;
	statusLine.reset(new OstrelStatusLine);
	placeWidgets(module, false);
}

OstrelRackWidget::~OstrelRackWidget() = default;

void OstrelRackWidget::draw(const DrawArgs& args) {
	rack::app::ModuleWidget::draw(args);
	if (statusLine && !statusLine->text.empty()) {
		statusLine->box.size = box.size;
		statusLine->draw(args);
	}
}

void OstrelRackWidget::placeWidgets(OstrelRackModule* module, bool reusePorts) {
	// Ids of each numbering count the records of that numbering in file order,
	// the rule the module numbers its ports and lights by; parameters take the
	// module's own ids. Whatever
	// the module did not create (parameters past its count, say) gets no
	// widget, since the host would read past the module's lists for it.
	struct Numbering {
		const char* records;
		size_t available;
		int next;
		int leftOut;
	};
	// Indexed by OstrelNumbering.
	Numbering numberings[] = {
		{"", 0, 0, 0},
		{"parameter controls", std::min(module->params.size(), module->paramQuantities.size()), 0, 0},
		{"CV inputs", module->inputs.size(), 0, 0},
		{"CV outputs", module->outputs.size(), 0, 0},
		{"lights", module->lights.size(), 0, 0},
	};

	const std::vector<int> parameterIds = ostrelParameterIds(module->controls);
	for (size_t r = 0; r < module->controls.size(); r++) {
		const OstrelControl& record = module->controls[r];
		const OstrelControlKind* kind = OstrelParser::findControlKind(record.type);
		// The module gives parameters to the records flagged as such, so a
		// parameter kind's record without the flag has neither id nor widget.
		if (!kind || (kind->numbering == OstrelNumbering::PARAMETER && !record.isParameter))
			continue;
		int id = -1;
		if (kind->numbering != OstrelNumbering::NONE) {
			Numbering& numbering = numberings[(int) kind->numbering];
			id = numbering.next++;
			// A parameter's id is the module's own.
			if (kind->numbering == OstrelNumbering::PARAMETER)
				id = parameterIds[r];
			if (id < 0 || (size_t) id >= numbering.available) {
				numbering.leftOut++;
				continue;
			}
		}
		rack::app::PortWidget* kept = NULL;
		if (reusePorts && kind->numbering == OstrelNumbering::CV_INPUT)
			kept = getInput(id);
		else if (reusePorts && kind->numbering == OstrelNumbering::CV_OUTPUT)
			kept = getOutput(id);
		if (kept) {
			kept->box.pos = boundsPosition(record);
			addChild(kept);
		}
		else {
			placeWidget(this, record, module, id);
		}
	}

	for (const Numbering& numbering : numberings)
		reportLeftOut(numbering.leftOut, numbering.next, numbering.records, numbering.available);

}

// The host keeps the parameter widget clicked last (for MIDI mapping) and
// reads it again whenever a module is removed, at the latest when it quits:
// it must not be left pointing at one of the widgets a rebuild deletes.
static void forgetTouchedParam(const std::vector<rack::app::ParamWidget*>& deleted) {
	rack::app::RackWidget* rackWidget = APP->scene ? APP->scene->rack : NULL;
	if (rackWidget && std::find(deleted.begin(), deleted.end(), rackWidget->touchedParam) != deleted.end())
		rackWidget->touchedParam = NULL;
}

// An open menu may be a parameter's, whose entries read their widget on every
// step: a rebuild closes the open menus, and the scene deletes them before it
// steps them again (its menus come after the rack among its children).
static void closeOpenMenus() {
	if (!APP->scene)
		return;
	for (rack::widget::Widget* child : APP->scene->children) {
		if (dynamic_cast<rack::ui::MenuOverlay*>(child))
			child->requestDelete();
	}
}

void OstrelRackWidget::rebuild() {
	OstrelRackModule* m = dynamic_cast<OstrelRackModule*>(module);
	if (!m)
		return;
	const float width = box.size.x;
	forgetTouchedParam(params);
	closeOpenMenus();
	// Everything but the background goes: the port widgets leave the tree
	// only to come back in their new order, the rest is deleted.
	std::vector<rack::widget::Widget*> former(children.begin(), children.end());
	for (rack::widget::Widget* child : former) {
		if (child == panel)
			continue;
		removeChild(child);
		const bool isPort = std::find(inputs.begin(), inputs.end(), child) != inputs.end() ||
		                    std::find(outputs.begin(), outputs.end(), child) != outputs.end();
		if (!isPort)
			delete child;
	}
	params.clear();
	placeWidgets(m, true);
	if (box.size.x != width) {
		std::cout << "The panel keeps its width of " << width << " px; the new width of " << box.size.x
		          << " px takes effect when the module is added again" << std::endl;
		box.size.x = width;
	}
}

void OstrelRackWidget::step() {
	OstrelRackModule* m = dynamic_cast<OstrelRackModule*>(module);
	if (m) {
		m->watchFile();
		if (m->finishReload())
			rebuild();
		if (statusLine) {
			std::string line = m->statusLine();
			if (line != statusLine->text) {
				if (!line.empty())
					std::cout << "Status: " << line << std::endl;
				statusLine->text = line;
			}
		}
	}
	rack::app::ModuleWidget::step();
}

// The menu's Reload entry; the module goes with the panel, so it is looked up
// through the panel it was made for.
struct OstrelReloadItem : rack::ui::MenuItem {
	OstrelRackWidget* panel = NULL;
	void onAction(const rack::event::Action& e) override {
		(void) e;
		OstrelRackModule* m = dynamic_cast<OstrelRackModule*>(panel->module);
		if (m)
			m->reload();
	}
};

void OstrelRackWidget::appendContextMenu(rack::ui::Menu* menu) {
	OstrelRackModule* m = dynamic_cast<OstrelRackModule*>(module);
	if (!m)
		return;
	menu->addChild(new rack::ui::MenuEntry);
	menu->addChild(rack::createMenuLabel(pluginInstance->slug + ".csd"));
	OstrelReloadItem* item = rack::createMenuItem<OstrelReloadItem>("Reload", m->isReloading() ? "compiling…" : "");
	item->panel = this;
	menu->addChild(item);
}

// ---------------------------------------------------------------------------
// Status line

// The band's colours and the text's size and margin.
static const NVGcolor STATUS_BAND = nvgRGBA(0x8b, 0x10, 0x10, 0xf0);
static const NVGcolor STATUS_TEXT = nvgRGBA(0xff, 0xff, 0xff, 0xff);
static const float STATUS_FONT_SIZE = 10.f;
static const float STATUS_MARGIN = 3.f;

OstrelStatusLine::OstrelStatusLine() {
	font = loadPanelFont();
}

void OstrelStatusLine::draw(const DrawArgs& args) {
	if (text.empty())
		return;
	NVGcontext* vg = args.vg;
	const float width = box.size.x - 2 * STATUS_MARGIN;
	nvgFontSize(vg, STATUS_FONT_SIZE);
	nvgFontFaceId(vg, fontHandle(font));
	nvgTextLetterSpacing(vg, 0);
	nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
	float bounds[4] = {0, 0, 0, 0};
	nvgTextBoxBounds(vg, STATUS_MARGIN, STATUS_MARGIN, width, text.c_str(), NULL, bounds);
	float height = std::min(box.size.y, std::max(bounds[3], STATUS_MARGIN) + STATUS_MARGIN);
	nvgBeginPath(vg);
	nvgRect(vg, 0, 0, box.size.x, height);
	nvgFillColor(vg, STATUS_BAND);
	nvgFill(vg);
	nvgFillColor(vg, STATUS_TEXT);
	nvgTextBox(vg, STATUS_MARGIN, STATUS_MARGIN, width, text.c_str(), NULL);
}
