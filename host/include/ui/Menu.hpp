#pragma once
#include <widget/OpaqueWidget.hpp>
#include <ui/common.hpp>
#include <ui/MenuEntry.hpp>

namespace rack {
namespace ui {

/** A column of entries, its children, stacked in the order they were added. */
struct Menu : widget::OpaqueWidget {
	Menu* parentMenu = NULL;
	Menu* childMenu = NULL;
	/** The entry that opened the child menu. */
	MenuEntry* activeEntry = NULL;

	Menu();
	~Menu();
	/** Replaces the child menu (deleting the former one); NULL closes it. */
	void setChildMenu(Menu* menu);
	/** Stacks the entries and sizes the menu to the widest. */
	void step() override;
	void draw(const DrawArgs& args) override;
};

} // namespace ui
} // namespace rack
