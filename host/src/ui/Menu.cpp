// Menus of the headless host: entries are laid out one under the other, as
// the windowed host does, but drawn as nothing, since no menu is ever on a
// panel a tool renders.
#include <ui/Menu.hpp>
#include <ui/MenuItem.hpp>
#include <ui/MenuLabel.hpp>

#include <algorithm>

namespace rack {
namespace ui {

// The height of one row, as in the windowed host's theme.
static const float ENTRY_HEIGHT = 21.f;
// The width a text character takes, roughly, for sizing entries.
static const float CHARACTER_WIDTH = 7.f;

MenuEntry::MenuEntry() {
	box.size = math::Vec(0, ENTRY_HEIGHT);
}

Menu::Menu() {
	box.size = math::Vec(0, 0);
}

Menu::~Menu() {
	setChildMenu(NULL);
}

void Menu::setChildMenu(Menu* menu) {
	if (childMenu) {
		if (childMenu->parent)
			childMenu->parent->removeChild(childMenu);
		delete childMenu;
		childMenu = NULL;
	}
	if (menu) {
		childMenu = menu;
		menu->parentMenu = this;
	}
}

void Menu::step() {
	Widget::step();
	float y = 0.f;
	float width = 0.f;
	for (Widget* child : children) {
		child->box.pos = math::Vec(0, y);
		y += child->box.size.y;
		width = std::max(width, child->box.size.x);
	}
	for (Widget* child : children)
		child->box.size.x = width;
	box.size = math::Vec(width, y);
}

void Menu::draw(const DrawArgs& args) {
	Widget::draw(args);
}

void MenuItem::step() {
	box.size.x = (float) (text.size() + rightText.size() + 4) * CHARACTER_WIDTH;
	Widget::step();
}

void MenuItem::draw(const DrawArgs& args) {
	(void) args;
}

void MenuItem::doAction() {
	if (disabled)
		return;
	event::Context context;
	event::Action action;
	action.context = &context;
	action.consume(this);
	onAction(action);
}

void MenuLabel::step() {
	box.size.x = (float) (text.size() + 2) * CHARACTER_WIDTH;
	Widget::step();
}

void MenuLabel::draw(const DrawArgs& args) {
	(void) args;
}

} // namespace ui
} // namespace rack
