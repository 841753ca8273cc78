// Simulated pointer input, delivered the way the host's event loop delivers it.
#pragma once
#include <rack.hpp>

namespace headless {

/** Modifier keys held during simulated input (bit 0 shift, bit 1 control). */
void setMods(int mods);

/** A left-button drag on the widget: start, one move by (dx, dy) pixels, end. */
void drag(rack::widget::Widget* widget, float dx, float dy);
/** A left-button press and release on the widget, as a click on a switch delivers it. */
void click(rack::widget::Widget* widget);

} // namespace headless
