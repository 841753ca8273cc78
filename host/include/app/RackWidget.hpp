#pragma once
#include <app/common.hpp>
#include <widget/OpaqueWidget.hpp>
#include <app/ParamWidget.hpp>

namespace rack {
namespace app {

/** The rack, as far as a plug-in sees it here: the parameter widget clicked last, which the host keeps
(to map it to MIDI) and reads again when a module is removed. The stand-in has no rack of its own:
APP->scene stays NULL. */
struct RackWidget : widget::OpaqueWidget {
	/** Not owned; NULL when none was clicked or its module went. */
	ParamWidget* touchedParam = NULL;
};

} // namespace app
} // namespace rack
