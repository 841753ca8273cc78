// The stand-in's drawing contexts. A context keeps NanoVG's state and paths and
// hands every drawing operation to the backend attached to it: a recorder for
// tests, a rasterizer for pictures. Widgets never know which one is attached.
#pragma once
#include <nanovg.h>

namespace headless {

struct DrawBackend;

/** A new context drawing into backend (not owned; NULL draws nothing). */
NVGcontext* createContext(DrawBackend* backend = nullptr);
void deleteContext(NVGcontext* vg);
/** Attaches another backend (not owned; NULL draws nothing). */
void setBackend(NVGcontext* vg, DrawBackend* backend);
DrawBackend* getBackend(NVGcontext* vg);

} // namespace headless
