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

	/** Each frame, on the interface thread: reads light firstLightId + i for base colour i, clamps its value
	b to 0..1 (a non-finite b counts as 0), takes the square root and passes the results to setBrightnesses().
	With a single base colour c the current colour is therefore c's red, green and blue with alpha
	c.a * sqrt(b): transparent at 0, c itself at 1 and above. The module must have those lights. The light's
children, if any, are not stepped. */
	void step() override;
};

} // namespace app
} // namespace rack
