#pragma once
#include <app/common.hpp>
#include <widget/OpaqueWidget.hpp>
#include <app/RackWidget.hpp>

namespace rack {
namespace app {

/** The window's root widget; here only its rack. The stand-in makes none (APP->scene stays NULL). */
struct Scene : widget::OpaqueWidget {
	/** Not owned here. */
	RackWidget* rack = NULL;
};

} // namespace app
} // namespace rack
