#pragma once
#include <ui/common.hpp>
#include <ui/MenuEntry.hpp>

namespace rack {
namespace ui {

/** An entry that only shows a text. */
struct MenuLabel : MenuEntry {
	std::string text;

	void draw(const DrawArgs& args) override;
	void step() override;
};

} // namespace ui
} // namespace rack
