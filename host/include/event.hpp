// Pointer and keyboard events the host routes to widgets.
#pragma once
#include <common.hpp>
#include <math.hpp>

namespace rack {
namespace widget {
struct Widget;
}

namespace event {

struct Context {
	widget::Widget* target = NULL;
	bool propagating = true;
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
	void consume(widget::Widget* w) const {
		stopPropagating();
		setTarget(w);
	}
};

struct PositionBase {
	/** The pixel coordinate where the event occurred, relative to the widget. */
	math::Vec pos;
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

} // namespace event
} // namespace rack
