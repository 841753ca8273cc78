#pragma once
#include <app/common.hpp>
#include <widget/TransparentWidget.hpp>

namespace rack {
namespace app {

/** A round lamp: a disc and a glow in color. */
struct LightWidget : widget::TransparentWidget {
	NVGcolor bgColor = nvgRGBA(0, 0, 0, 0);
	NVGcolor color = nvgRGBA(0, 0, 0, 0);
	NVGcolor borderColor = nvgRGBA(0, 0, 0, 0);

	/** drawLight(), then drawHalo(). */
	void draw(const DrawArgs& args) override;
	/** A disc of radius min(w, h) / 2 in bgColor, then color, outlined in borderColor. */
	virtual void drawLight(const DrawArgs& args);
	/** An additive glow around the disc. */
	virtual void drawHalo(const DrawArgs& args);
};

} // namespace app
} // namespace rack
