// The stand-in's drawing contexts. A context keeps NanoVG's state and paths and
// hands every drawing operation to the backend attached to it: a recorder for
// tests, a rasterizer for pictures. Widgets never know which one is attached.
//
// A context is used by one thread at a time (the one that draws); it is not
// thread-safe. The interface between a context and its backend is in
// headless/DrawBackend.hpp.
#pragma once
#include <nanovg.h>

namespace headless {

struct DrawBackend;

/** A new context drawing into backend (not owned; NULL draws nothing). Free it with deleteContext. */
NVGcontext* createContext(DrawBackend* backend = nullptr);
/** Frees the context and its fonts; NULL is ignored. The backend is left alone. */
void deleteContext(NVGcontext* vg);
/** Attaches another backend (not owned; NULL draws nothing). */
void setBackend(NVGcontext* vg, DrawBackend* backend);
DrawBackend* getBackend(NVGcontext* vg);

} // namespace headless
