#pragma once
#include <widget/OpaqueWidget.hpp>
#include <ui/common.hpp>

namespace rack {
namespace ui {

/** One row of a menu. */
struct MenuEntry : widget::OpaqueWidget {
	MenuEntry();
};

} // namespace ui
} // namespace rack
