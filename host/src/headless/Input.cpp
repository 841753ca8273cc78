/*
 * Plays left-button input to one widget by calling its drag handlers directly, with no hit test to
 * find the target.
 */
#include <headless/Input.hpp>

namespace rack {
namespace window_state {
extern int mods;
}
} // namespace rack

namespace headless {

void setMods(int mods) {
	rack::window_state::mods = mods;
}

void drag(rack::widget::Widget* widget, float dx, float dy) {
	// One context serves all three events, so what a handler stores in it at the start is still
	// there at the end.
	rack::event::Context context;
	rack::event::DragStart start;
	start.context = &context;
	start.button = 0;
	widget->onDragStart(start);

	rack::event::DragMove move;
	move.context = &context;
	move.button = 0;
	move.mouseDelta = rack::math::Vec(dx, dy);
	widget->onDragMove(move);

	rack::event::DragEnd end;
	end.context = &context;
	end.button = 0;
	widget->onDragEnd(end);
}

void click(rack::widget::Widget* widget) {
	// A click is a drag without a move event.
	rack::event::Context context;
	rack::event::DragStart start;
	start.context = &context;
	start.button = 0;
	widget->onDragStart(start);

	rack::event::DragEnd end;
	end.context = &context;
	end.button = 0;
	widget->onDragEnd(end);
}

} // namespace headless
