#pragma once
#include <app/common.hpp>
#include <widget/TransparentWidget.hpp>

namespace rack {
namespace app {

/** A soft round shadow filling the box: black at opacity inside radius - blurRadius, fading to nothing at the
radius (half the box's width). */
struct CircularShadow : widget::TransparentWidget {
	/** Pixels; the fade's width, and how far the painted square reaches past the box. */
	float blurRadius;
	/** Alpha of the shadow's centre; nothing is drawn at 0 or below. */
	float opacity;

	/** blurRadius 0, opacity 0.15. */
	CircularShadow();
	void draw(const DrawArgs& args) override;
};

} // namespace app
} // namespace rack
