#pragma once
#include <widget/OpaqueWidget.hpp>
#include <ui/common.hpp>

namespace rack {
namespace ui {

/** The layer an open menu sits in, a child of the scene. Declared so that the plug-in compiles: the
stand-in has no scene and opens no menu. */
struct MenuOverlay : widget::OpaqueWidget {};

} // namespace ui
} // namespace rack
