#include "OstrelRackWidget.hpp"
#include "OstrelPrint.hpp"
#include "OstrelWidgetSupport.hpp"
#include "module/OstrelRackModule.hpp"
#include "platform/Files.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>

// ---------------------------------------------------------------------------
// Panel and builder

// The host's millimetre-to-pixel factor (75 px per 25.4 mm), and a rack
// panel's height, 128.5 mm, converted with it.
static const double FORM_MM_TO_PX = 2.952756;
static const float FORM_HEIGHT = 379.42914f;

// A jack placed at the record's position and bound to port id of the module.
static OstrelPort* createPort(const OstrelControl& record, rack::engine::Module* module, ostrel::PortType type, int id) {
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
	ostrelPrint("The panel leaves out " + std::to_string(leftOut) + " of " + std::to_string(total) + " " + records +
	                ": the module provides " + std::to_string(available) + "\n",
	            rack::logger::WARN_LEVEL);
}

// The widget of a record whose kind the panel shows, given its id in its
// kind's numbering (-1 for kinds without one), handed to the panel; quiet
// leaves out what the form, the knobs and the images print.
static void placeWidget(OstrelRackWidget* panel, const OstrelControl& record, OstrelRackModule* module, int id, bool quiet) {
	const std::string& type = record.type;
	if (type == "form") {
		int sizeWidth = record.size.empty() ? 0 : record.size[0];
		std::unique_ptr<OstrelForm> form(new OstrelForm);
		form->box.pos = rack::math::Vec(0, 0);
		// A form without size(...) spans the panel as it stands.
		float formWidth = sizeWidth > 0 ? (float) (sizeWidth * FORM_MM_TO_PX) : panel->box.size.x;
		form->box.size = rack::math::Vec(formWidth, FORM_HEIGHT);
		form->colour = record.colour;
		if (!quiet)
			ostrelPrintPanelNote("\n" + std::to_string(record.bounds.size() > 2 ? record.bounds[2] : 0) + "\n");
		if (sizeWidth > 0)
			panel->box.size.x = (float) sizeWidth;
		adopt(panel, &OstrelRackWidget::addChild, form.release());
	}
	else if (type == "label")
		adopt(panel, &OstrelRackWidget::addChild, new OstrelLabel(record));
	else if (type == "groupbox")
		adopt(panel, &OstrelRackWidget::addChild, new OstrelGroupbox(record));
	else if (type == "image")
		adopt(panel, &OstrelRackWidget::addChild, new OstrelImage(record, quiet));
	else if (type == "cvinput")
		adopt(panel, &OstrelRackWidget::addInput, createPort(record, module, ostrel::INPUT_PORT, id));
	else if (type == "cvoutput")
		adopt(panel, &OstrelRackWidget::addOutput, createPort(record, module, ostrel::OUTPUT_PORT, id));
	else if (type == "light")
		adopt(panel, &OstrelRackWidget::addChild, new OstrelLight(record, module, id));
	else if (type == "screw") {
		OstrelScrew* screw = new OstrelScrew;
		screw->box.pos = boundsPosition(record);
		adopt(panel, &OstrelRackWidget::addChild, screw);
	}
	else if (type == "rslider")
		adopt(panel, &OstrelRackWidget::addParam, new OstrelRotarySlider(record, module, id, quiet));
	else if (type == "button")
		adopt(panel, &OstrelRackWidget::addParam, new OstrelButton(record, module, id));
	else if (type == "checkbox")
		adopt(panel, &OstrelRackWidget::addParam, new OstrelCheckbox(record, module, id));
	else if (type == "combobox")
		adopt(panel, &OstrelRackWidget::addParam, new OstrelCombobox(record, module, id));
}

// The file of the instrument the plug-in's module plays: the one a module
// made now would read.
static std::string defaultInstrumentPath() {
	return pluginInstance->path + "/" + pluginInstance->slug + ".csd";
}

// The ids the module has to bind widgets to: its own lists' lengths.
static OstrelRackWidget::Target moduleTarget(OstrelRackModule* module) {
	OstrelRackWidget::Target target = {module, {}, false};
	target.available[(int) OstrelNumbering::PARAMETER] = std::min(module->params.size(), module->paramQuantities.size());
	target.available[(int) OstrelNumbering::CV_INPUT] = module->inputs.size();
	target.available[(int) OstrelNumbering::CV_OUTPUT] = module->outputs.size();
	target.available[(int) OstrelNumbering::LIGHT] = module->lights.size();
	return target;
}

// The ids a module made from these records would have, for the panel without
// one: every parameter a module provides, and a jack or a light for each
// record of one, since a module sizes those lists by its file. Quiet, since
// the browser builds this panel again each time it opens.
static OstrelRackWidget::Target previewTarget(const OstrelLayout& layout) {
	OstrelRackWidget::Target target = {NULL, {}, true};
	target.available[(int) OstrelNumbering::PARAMETER] = OSTREL_PARAMETER_COUNT;
	for (OstrelNumbering numbering : {OstrelNumbering::CV_INPUT, OstrelNumbering::CV_OUTPUT, OstrelNumbering::LIGHT})
		target.available[(int) numbering] = layout.list(numbering).size();
	return target;
}

OstrelRackWidget::OstrelRackWidget(OstrelRackModule* module) {
	setModule(module);
	setPanel(ostrel::loadSvg(rack::asset::plugin(pluginInstance, "res/OstrelRack.svg")));
	box.size.x = 120.f;
	if (!module) {
		const std::vector<OstrelControl> records = OstrelParser::getOstrelControlVector(defaultInstrumentPath(), false);
		const OstrelLayout layout = OstrelLayout::of(records);
		placeWidgets(records, layout, previewTarget(layout), std::vector<rack::app::PortWidget*>());
		return;
	}
	statusLine.reset(new OstrelStatusLine);
	placeWidgets(module->controls, OstrelLayout::of(module->controls), moduleTarget(module),
	             std::vector<rack::app::PortWidget*>());
}

OstrelRackWidget::~OstrelRackWidget() = default;

void OstrelRackWidget::drawOverDimming(const DrawArgs& args) {
	if (statusLine && !statusLine->text.empty()) {
		statusLine->box.size = box.size;
		statusLine->draw(args);
	}
}

// The kept port widget of that direction and id, NULL when there is none.
static rack::app::PortWidget* keptPort(const std::vector<rack::app::PortWidget*>& ports, ostrel::PortType type, int id) {
	for (rack::app::PortWidget* port : ports) {
		if (port->type == type && port->portId == id)
			return port;
	}
	return NULL;
}

void OstrelRackWidget::placeWidgets(const std::vector<OstrelControl>& records, const OstrelLayout& layout, const Target& target,
                                    const std::vector<rack::app::PortWidget*>& keptPorts) {
	// Each record takes the id its layout gives it, the module's own.
	// Whatever the target does not have (parameters past its count, say) gets
	// no widget, since the host would read past the module's lists for it.
	// Indexed by OstrelNumbering.
	const char* const listNames[] = {"", "parameter controls", "CV inputs", "CV outputs", "lights"};
	int leftOut[(int) OstrelNumbering::LIGHT + 1] = {0, 0, 0, 0, 0};

	for (size_t r = 0; r < records.size(); r++) {
		const OstrelControl& record = records[r];
		const OstrelControlKind* kind = OstrelParser::findControlKind(record.type);
		const OstrelLayout::Slot slot = layout.slots[r];
		// A record whose kind the panel shows but that takes no id of its
		// kind's list (a parameter kind's record without the flag) gets no
		// widget.
		if (!kind || kind->numbering != slot.numbering)
			continue;
		const int id = slot.id;
		if (slot.numbering != OstrelNumbering::NONE && (id < 0 || (size_t) id >= target.available[(int) slot.numbering])) {
			leftOut[(int) slot.numbering]++;
			continue;
		}
		rack::app::PortWidget* kept = NULL;
		if (kind->numbering == OstrelNumbering::CV_INPUT)
			kept = keptPort(keptPorts, ostrel::INPUT_PORT, id);
		else if (kind->numbering == OstrelNumbering::CV_OUTPUT)
			kept = keptPort(keptPorts, ostrel::OUTPUT_PORT, id);
		if (kept) {
			kept->box.pos = boundsPosition(record);
			addChild(kept);
		}
		else {
			placeWidget(this, record, target.module, id, target.quiet);
		}
	}

	if (target.quiet)
		return;
	for (int n = (int) OstrelNumbering::PARAMETER; n <= (int) OstrelNumbering::LIGHT; n++) {
		const OstrelNumbering numbering = (OstrelNumbering) n;
		const int total = (int) layout.list(numbering).size() + (numbering == OstrelNumbering::PARAMETER ? layout.unplacedParameters : 0);
		reportLeftOut(leftOut[n], total, listNames[n], target.available[n]);
	}
}

// The host keeps the parameter widget clicked last (for MIDI mapping) and
// reads it again whenever a module is removed, at the latest when it quits:
// it must not be left pointing at one of the widgets a rebuild deletes.
static void forgetTouchedParam(const std::vector<rack::widget::Widget*>& deleted) {
	rack::app::RackWidget* rackWidget = APP->scene ? APP->scene->rack : NULL;
	if (rackWidget && rackWidget->touchedParam &&
	    std::find(deleted.begin(), deleted.end(), (rack::widget::Widget*) rackWidget->touchedParam) != deleted.end())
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

void OstrelRackWidget::fromJson(json_t* rootJ) {
	OstrelRackModule* m = dynamic_cast<OstrelRackModule*>(module);
	const int shapes = m ? m->shapes : 0;
	rack::app::ModuleWidget::fromJson(rootJ);
	// Rack v1 makes the panel before it hands the module the patch, whose own
	// orchestra may shape the module anew, with other parameters, jacks and
	// lights: the panel is made again at once, before the host looks for the
	// jacks its cables plug into.
	if (m && m->shapes != shapes)
		rebuild(false);
}

void OstrelRackWidget::rebuild(bool keepWidth) {
	OstrelRackModule* m = dynamic_cast<OstrelRackModule*>(module);
	if (!m)
		return;
	const float width = box.size.x;
	closeOpenMenus();
	// Everything but the background goes: the port widgets leave the tree
	// only to come back in their new order (the host's cables hold them),
	// the rest is deleted.
	std::vector<rack::app::PortWidget*> ports;
	std::vector<rack::widget::Widget*> former(children.begin(), children.end());
	forgetTouchedParam(former);
	for (rack::widget::Widget* child : former) {
		if (child == ostrel::panelOf(this))
			continue;
		removeChild(child);
		if (rack::app::PortWidget* port = dynamic_cast<rack::app::PortWidget*>(child))
			ports.push_back(port);
		else
			delete child;
	}
	ostrel::forgetParamWidgets(this);
	placeWidgets(m->controls, OstrelLayout::of(m->controls), moduleTarget(m), ports);
	// A jack the module no longer has (it was shaped anew from a patch's own
	// orchestra before it ran) was not placed again: it goes.
	for (rack::app::PortWidget* port : ports) {
		if (!port->parent) {
			ostrel::forgetPortWidget(this, port);
			delete port;
		}
	}
	if (!keepWidth)
		return;
	if (box.size.x != width) {
		ostrelPrint("The panel keeps its width of " + formatNumber(width) + " px; the new width of " + formatNumber(box.size.x) +
		            " px takes effect when the module is added again\n");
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
					ostrelPrint("Status: " + line + "\n");
				statusLine->text = line;
			}
		}
	}
	rack::app::ModuleWidget::step();
}

// ---------------------------------------------------------------------------
// Status line

// The band's colours (opaque, so that nothing of a dimmed panel shows through)
// and the text's size and margin.
static const NVGcolor STATUS_BAND = nvgRGBA(0x8b, 0x10, 0x10, 0xff);
static const NVGcolor STATUS_TEXT = nvgRGBA(0xff, 0xff, 0xff, 0xff);
static const float STATUS_FONT_SIZE = 10.f;
static const float STATUS_MARGIN = 3.f;

// NanoVG's glyph positions are read this many at a time.
static const int STATUS_GLYPHS = 128;
static const char* const ELLIPSIS = "\xe2\x80\xa6";

OstrelStatusLine::OstrelStatusLine() {
	font.load(panelFontFile());
}

// Where the text must end for it and the ellipsis to fit in width, starting
// at x; the text's end when the whole text fits.
static const char* fittingEnd(NVGcontext* vg, float x, const std::string& text, float width) {
	const char* const begin = text.c_str();
	const char* const end = begin + text.size();
	if (nvgTextBounds(vg, x, 0, begin, end, NULL) <= width)
		return end;
	const float room = x + width - nvgTextBounds(vg, 0, 0, ELLIPSIS, NULL, NULL);
	NVGglyphPosition glyphs[STATUS_GLYPHS];
	const char* from = begin;
	const char* cut = begin;
	float pen = x;
	// Each batch starts again at the last glyph of the one before, whose end was not known.
	for (;;) {
		const int count = nvgTextGlyphPositions(vg, pen, 0, from, end, glyphs, STATUS_GLYPHS);
		int i = 0;
		while (i < count && glyphs[i].maxx <= room)
			i++;
		if (i < count) {
			cut = glyphs[i].str;
			break;
		}
		if (count < STATUS_GLYPHS) {
			cut = end;
			break;
		}
		from = glyphs[count - 1].str;
		pen = glyphs[count - 1].x;
	}
	// A cut after a space leaves the ellipsis after the word before it.
	while (cut > begin && cut[-1] == ' ')
		cut--;
	return cut;
}

void OstrelStatusLine::draw(const DrawArgs& args) {
	if (text.empty())
		return;
	NVGcontext* vg = args.vg;
	const float width = box.size.x - 2 * STATUS_MARGIN;
	nvgFontSize(vg, STATUS_FONT_SIZE);
	nvgFontFaceId(vg, font.handle());
	nvgTextLetterSpacing(vg, 0);
	nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
	float lineHeight = STATUS_FONT_SIZE;
	nvgTextMetrics(vg, NULL, NULL, &lineHeight);
	nvgBeginPath(vg);
	nvgRect(vg, 0, 0, box.size.x, std::min(box.size.y, lineHeight + 2 * STATUS_MARGIN));
	nvgFillColor(vg, STATUS_BAND);
	nvgFill(vg);
	nvgFillColor(vg, STATUS_TEXT);
	const char* end = fittingEnd(vg, STATUS_MARGIN, text, width);
	const float after = nvgText(vg, STATUS_MARGIN, STATUS_MARGIN, text.c_str(), end);
	if (end != text.c_str() + text.size())
		nvgText(vg, after, STATUS_MARGIN, ELLIPSIS, NULL);
}

std::vector<std::string> ostrelWrapText(const std::string& text, size_t columns) {
	std::vector<std::string> lines;
	std::string line, word;
	size_t lineLength = 0, wordLength = 0;
	// A character is counted at its first byte, so a line never ends inside one.
	auto flushWord = [&]() {
		if (word.empty())
			return;
		if (lineLength > 0 && lineLength + 1 + wordLength > columns) {
			lines.push_back(line);
			line.clear();
			lineLength = 0;
		}
		if (lineLength > 0) {
			line += ' ';
			lineLength++;
		}
		line += word;
		lineLength += wordLength;
		word.clear();
		wordLength = 0;
	};
	for (char c : text) {
		const bool starts = ((unsigned char) c & 0xc0) != 0x80;
		if (c == ' ' || c == '\n') {
			flushWord();
			continue;
		}
		if (starts && wordLength == std::max<size_t>(columns, 1))
			flushWord();
		word += c;
		wordLength += starts ? 1 : 0;
	}
	flushWord();
	if (lineLength > 0)
		lines.push_back(line);
	return lines;
}
