// Pointer and keyboard events the host routes to widgets.
#pragma once
#include <string>
#include <vector>
#include <common.hpp>
#include <math.hpp>

// The input constants of the windowing library the host's events carry.
#ifndef GLFW_PRESS
#define GLFW_RELEASE 0
#define GLFW_PRESS 1
#define GLFW_MOUSE_BUTTON_LEFT 0
#define GLFW_MOUSE_BUTTON_RIGHT 1
#define GLFW_MOUSE_BUTTON_MIDDLE 2
#define GLFW_MOD_SHIFT 0x0001
#define GLFW_MOD_CONTROL 0x0002
#define GLFW_MOD_ALT 0x0004
#define GLFW_MOD_SUPER 0x0008
#define GLFW_MOD_CAPS_LOCK 0x0010
#define GLFW_MOD_NUM_LOCK 0x0020
#endif

#define RACK_MOD_CTRL GLFW_MOD_CONTROL
#define RACK_MOD_CTRL_NAME "Ctrl"
#define RACK_MOD_SHIFT_NAME "Shift"
#define RACK_MOD_ALT_NAME "Alt"
/** The modifiers that count in shortcuts: caps lock and num lock are left out. */
#define RACK_MOD_MASK (GLFW_MOD_SHIFT | GLFW_MOD_CONTROL | GLFW_MOD_ALT | GLFW_MOD_SUPER)

namespace rack {
namespace widget {
struct Widget;
}

namespace event {

/** State shared by every widget that handles one event as it recurses. */
struct Context {
	/** Whether the event still recurses to further children. */
	bool propagating = true;
	/** Whether a handler has taken the event; no later handler should. */
	bool consumed = false;
	/** The widget that took the event. */
	widget::Widget* target = NULL;
};

struct Base {
	Context* context = NULL;
	void stopPropagating() const {
		if (context)
			context->propagating = false;
	}
	bool isPropagating() const { return !context || context->propagating; }
	void setTarget(widget::Widget* w) const {
		if (context)
			context->target = w;
	}
	widget::Widget* getTarget() const { return context ? context->target : NULL; }
	/** Takes the event for w (which may be NULL) and stops its propagation. */
	void consume(widget::Widget* w) const {
		if (!context)
			return;
		context->propagating = false;
		context->consumed = true;
		context->target = w;
	}
	bool isConsumed() const { return context && context->consumed; }
};

struct PositionBase {
	/** The pixel coordinate where the event occurred, relative to the widget. */
	math::Vec pos;
};

/** Files dropped on the window, delivered to the widgets under the pointer. */
struct PathDrop : Base, PositionBase {
	PathDrop(const std::vector<std::string>& paths) : paths(paths) {}
	const std::vector<std::string>& paths;
};

struct Hover : Base, PositionBase {
	math::Vec mouseDelta;
};

struct Button : Base, PositionBase {
	/** GLFW_MOUSE_BUTTON_LEFT (0), RIGHT (1) or MIDDLE (2). */
	int button;
	/** GLFW_PRESS (1) or GLFW_RELEASE (0). */
	int action;
	int mods;
};

struct DoubleClick : Base {};
struct Enter : Base {};
struct Leave : Base {};

struct DragBase : Base {
	int button;
};
struct DragStart : DragBase {};
struct DragEnd : DragBase {};
struct DragMove : DragBase {
	math::Vec mouseDelta;
};

struct Action : Base {};
struct Change : Base {};
/** After the widget's position changed through setPosition(). */
struct Reposition : Base {};
/** After the widget's size changed through setSize(). */
struct Resize : Base {};
/** After the widget became a child. */
struct Add : Base {};
/** Before the widget stops being a child. */
struct Remove : Base {};
struct Show : Base {};
struct Hide : Base {};

} // namespace event
} // namespace rack
