/*
 * Runs the rack library from plain function calls: start and stop it, draw widgets into a given
 * NanoVG context, and reset, randomize, save or load a module. initApp has to come first, since
 * the engine is reached through APP.
 */
#include <headless/HostApp.hpp>

namespace headless {

void initApp(float sampleRate) {
	rack::appInit();
	APP->engine->setSampleRate(sampleRate);
}

void destroyApp() {
	rack::appDestroy();
}

void drawWidget(rack::widget::Widget* widget, NVGcontext* vg) {
	rack::widget::Widget::DrawArgs args;
	args.vg = vg;
	args.clipBox = widget->box.zeroPos();
	// The saved state undoes the translation afterwards, so sibling widgets drawn later do not add
	// up their offsets.
	nvgSave(vg);
	nvgTranslate(vg, widget->box.pos.x, widget->box.pos.y);
	widget->draw(args);
	nvgRestore(vg);
}

void stepAndDraw(rack::widget::Widget* root, NVGcontext* vg) {
	root->step();
	drawWidget(root, vg);
}

void resetModule(rack::engine::Module* module, rack::app::ModuleWidget* panel) {
	assert(!panel || panel->module == module);
	// With a panel the action goes through the widget, otherwise straight to the engine.
	if (panel)
		panel->resetAction();
	else
		APP->engine->resetModule(module);
}

void randomizeModule(rack::engine::Module* module, rack::app::ModuleWidget* panel) {
	assert(!panel || panel->module == module);
	if (panel)
		panel->randomizeAction();
	else
		APP->engine->randomizeModule(module);
}

json_t* saveModule(rack::engine::Module* module) {
	return module->toJson();
}

void loadModule(rack::engine::Module* module, json_t* moduleJ) {
	module->fromJson(moduleJ);
}

} // namespace headless
