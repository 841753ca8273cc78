// Panels built the way the host builds them: a real module from a .csd whose
// interface section the test writes, then its widget.
#pragma once
#include <gtest/gtest.h>
#include <headless/CairoBackend.hpp>
#include <headless/Drawing.hpp>
#include <headless/HostApp.hpp>

#include "CaseName.hpp"
#include "PluginUnderTest.hpp"
#include "StdoutCapture.hpp"
#include "../../src/module/OstrelRackModule.hpp"
#include "../../src/OstrelRackWidget.hpp"

#include <memory>
#include <string>
#include <vector>

namespace ostreltest {

/** An orchestra that compiles and plays nothing, for interface sections tested on their own. */
inline const char* silentOrchestra() {
	return "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = 16\n0dbfs = 1\n"
	       "instr 1\nendin\n</CsInstruments>\n<CsScore>\n</CsScore>\n</CsoundSynthesizer>\n";
}

/** One line naming what a panel child is and what it is bound to, e.g. "button p1", "input 0", "light 2", "label". */
inline std::string describe(rack::widget::Widget* w, rack::engine::Module* module) {
	auto paramBinding = [&](rack::app::ParamWidget* p) -> std::string {
		rack::engine::ParamQuantity* q = p->paramQuantity;
		if (!q)
			return " unbound";
		if (q->module != module || q->paramId < 0 || (size_t) q->paramId >= module->paramQuantities.size() ||
		    module->paramQuantities[q->paramId] != q)
			return " foreign";
		return " p" + std::to_string(q->paramId);
	};
	if (dynamic_cast<rack::app::SvgPanel*>(w))
		return "background";
	if (auto* p = dynamic_cast<OstrelRotarySlider*>(w))
		return "rslider" + paramBinding(p);
	if (auto* p = dynamic_cast<OstrelButton*>(w))
		return "button" + paramBinding(p);
	if (auto* p = dynamic_cast<OstrelCheckbox*>(w))
		return "checkbox" + paramBinding(p);
	if (auto* p = dynamic_cast<OstrelCombobox*>(w))
		return "combobox" + paramBinding(p);
	if (auto* p = dynamic_cast<OstrelPort*>(w)) {
		std::string kind = p->type == rack::app::PortWidget::INPUT ? "input " : "output ";
		return kind + std::to_string(p->portId) + (p->module == module ? "" : " foreign");
	}
	if (auto* l = dynamic_cast<OstrelLight*>(w))
		return "light " + std::to_string(l->firstLightId) + (l->module == module ? "" : " foreign");
	if (dynamic_cast<OstrelForm*>(w))
		return "form";
	if (dynamic_cast<OstrelLabel*>(w))
		return "label";
	if (dynamic_cast<OstrelGroupbox*>(w))
		return "groupbox";
	if (dynamic_cast<OstrelImage*>(w))
		return "image";
	if (dynamic_cast<OstrelScrew*>(w))
		return "screw";
	return "other";
}

/** The panel drawn as the host would, over a plain background, at 2 image pixels per panel pixel. */
inline std::unique_ptr<headless::CairoBackend> drawnPanel(OstrelRackWidget* panel) {
	std::unique_ptr<headless::CairoBackend> image(
		new headless::CairoBackend(panel->box.size.x, panel->box.size.y, 2.f, nvgRGB(24, 24, 26)));
	NVGcontext* vg = APP->window->vg;
	headless::setBackend(vg, image.get());
	nvgBeginFrame(vg, panel->box.size.x, panel->box.size.y, 2.f);
	headless::drawWidget(panel, vg);
	nvgEndFrame(vg);
	headless::setBackend(vg, nullptr);
	return image;
}

class PanelTest : public ::testing::Test {
protected:
	/** Owned by the panel once it is built. */
	OstrelRackModule* module = nullptr;
	std::unique_ptr<OstrelRackWidget> panel;
	std::string modulePrinted;
	std::string panelPrinted;
	bool running = false;

	void SetUp() override { pluginUnderTest(); }
	void TearDown() override {
		if (running)
			APP->engine->removeModule(module);
		if (panel)
			panel.reset();
		else
			delete module;
		module = nullptr;
		useBuiltPlugin();
	}

	/** A module whose .csd is the interface lines followed by the orchestra. */
	OstrelRackModule* makeModule(const std::string& interfaceLines, const std::string& orchestra = silentOrchestra()) {
		usePluginWithCsd(interfaceLines + orchestra);
		modulePrinted = printedBy([&] { module = new OstrelRackModule; });
		return module;
	}

	/** The panel of the module made last (or of no module), with what it printed. */
	OstrelRackWidget* buildPanel() {
		panelPrinted = printedBy([&] { panel.reset(new OstrelRackWidget(module)); });
		return panel.get();
	}

	OstrelRackWidget* build(const std::string& interfaceLines, const std::string& orchestra = silentOrchestra()) {
		makeModule(interfaceLines, orchestra);
		return buildPanel();
	}

	/** Adds the module to the engine, so that stepping the engine runs it. */
	void run() {
		APP->engine->addModule(module);
		running = true;
	}

	/** The panel's children after the background, described in drawing order. */
	std::vector<std::string> widgets() {
		std::vector<std::string> list;
		for (rack::widget::Widget* child : panel->children)
			list.push_back(describe(child, module));
		if (!list.empty() && list.front() == "background")
			list.erase(list.begin());
		return list;
	}

	template <class T>
	std::vector<T*> childrenOfType() {
		std::vector<T*> list;
		for (rack::widget::Widget* child : panel->children) {
			if (T* t = dynamic_cast<T*>(child))
				list.push_back(t);
		}
		return list;
	}
};

} // namespace ostreltest
