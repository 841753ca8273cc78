#pragma once
#include <ui/common.hpp>
#include <ui/Menu.hpp>
#include <ui/MenuEntry.hpp>
#include <app.hpp>

namespace rack {
namespace ui {

/** An entry that does something when chosen (its onAction), or opens a child menu. */
struct MenuItem : MenuEntry {
	std::string text;
	std::string rightText;
	bool disabled = false;
	bool active = false;

	void draw(const DrawArgs& args) override;
	void step() override;
	/** Sends the item an Action event, unless it is disabled. */
	void doAction();
	virtual Menu* createChildMenu() { return NULL; }
};

} // namespace ui
} // namespace rack
