#pragma once
#include <app/common.hpp>
#include <app/LightWidget.hpp>

namespace rack {
namespace app {

/** A lamp mixing several base colours by their brightnesses. */
struct MultiLightWidget : LightWidget {
	/** Colours of each light channel. */
	std::vector<NVGcolor> baseColors;

	void addBaseColor(NVGcolor baseColor);
	/** Screen-blends the base colours, each with its alpha scaled by its brightness clamped to 0..1, into color. */
	void setBrightnesses(const std::vector<float>& brightnesses);
};

} // namespace app
} // namespace rack
