// Setting up and driving the stand-in host from tools and tests.
#pragma once
#include <rack.hpp>

namespace headless {

/** Creates APP with an engine at sampleRate and a window whose context draws nowhere. Call once per process. */
void initApp(float sampleRate = 44100.f);
/** Destroys APP, its engine and window. */
void destroyApp();

/** Runs frames samples: each added module's process() once per sample, in the order added. Calling thread. */
void stepEngine(rack::engine::Engine* engine, int64_t frames);

/** One interface frame: steps the widget tree, then draws it into vg with the host's clip box. */
void stepAndDraw(rack::widget::Widget* root, NVGcontext* vg);
/** Draws the widget the way its parent would: translated to its box, clipped to its size. */
void drawWidget(rack::widget::Widget* widget, NVGcontext* vg);

/** Reset as the host's module menu does it: with a panel, ModuleWidget::resetAction() (each parameter
widget resets its parameter, then onReset()); without one (panel NULL), the engine's resetModule() alone, which
only calls onReset() and leaves every parameter as it is. Interface thread. */
void resetModule(rack::engine::Module* module, rack::app::ModuleWidget* panel);
/** Randomize the same way: the panel's widgets draw the values, then onRandomize(); without a panel only
onRandomize(). */
void randomizeModule(rack::engine::Module* module, rack::app::ModuleWidget* panel);

/** Patch handling as the host does it: the module's JSON, and loading it back. The caller owns the result. */
json_t* saveModule(rack::engine::Module* module);
void loadModule(rack::engine::Module* module, json_t* moduleJ);

} // namespace headless
