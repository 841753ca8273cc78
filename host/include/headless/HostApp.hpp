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

/** What a tool does on the stepping thread around each frame of a stepEngine() call, as the host's audio interface
fills and empties its buffers inside the engine's block: the engine's lock and floating-point mode are held once for
all the frames. Frame i counts from 0 in the call. */
struct FrameHook {
	virtual ~FrameHook() {}
	/** Before the frame's first process() (and before the parameter smoothing moves). */
	virtual void beforeFrame(int64_t i) = 0;
	/** Once every module's process() of the frame returned (and the plug lights moved). */
	virtual void afterFrame(int64_t i) = 0;
	/** Whether the engine moves the ports' plug lights after each process(), as it does without a hook; a tool
	that shows no panel may leave them as they are. The worker threads of setEngineThreads() always move them. */
	bool plugLights = true;
	/** Whether the engine calls beforeFrame(); a hook with nothing to do before a frame may say so, so that a
	frame costs it one call. */
	bool beforeFrames = true;
};

/** stepEngine() with hook run around each of its frames. */
void stepEngine(rack::engine::Engine* engine, int64_t frames, FrameHook* hook);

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
