// What every menu header of the host shares.
#pragma once
#include <common.hpp>
#include <nanovg.h>

/** The text of a menu item with a true boolean state. */
#define CHECKMARK_STRING "✔"
#define CHECKMARK(_cond) ((_cond) ? CHECKMARK_STRING : "")
/** The text of a menu item that opens a submenu. */
#define RIGHT_ARROW "▸"
