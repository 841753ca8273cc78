#pragma once
#include <app/common.hpp>
#include <app/MultiLightWidget.hpp>
#include <engine/Module.hpp>

namespace rack {
namespace app {

/** A lamp that shows module lights firstLightId onwards, one per base colour. */
struct ModuleLightWidget : MultiLightWidget {
	/** Not owned; NULL shows every colour at full brightness. */
	engine::Module* module = NULL;
	int firstLightId;

	/** Each frame: reads the lights, clamps each to 0..1 (non-finite as 0), takes the square root, sets color. */
	void step() override;
};

} // namespace app
} // namespace rack
