/*
 * Paints a round black shadow with a radial gradient that reaches full transparency at half the
 * box's width.
 */
#include <app/CircularShadow.hpp>

namespace rack {
namespace app {

CircularShadow::CircularShadow() {
	blurRadius = 0.f;
	opacity = 0.15f;
}

void CircularShadow::draw(const DrawArgs& args) {
	if (opacity <= 0.f)
		return;
	nvgBeginPath(args.vg);
	nvgRect(args.vg, -blurRadius, -blurRadius, box.size.x + 2 * blurRadius, box.size.y + 2 * blurRadius);
	math::Vec center = box.size.div(2.f);
	float radius = center.x;
	// The fade lies inside the box's circle: a width of 30 with blurRadius 5 fades between radii
	// 10 and 15.
	NVGpaint paint = nvgRadialGradient(args.vg, center.x, center.y, radius - blurRadius, radius, nvgRGBAf(0.f, 0.f, 0.f, opacity),
	                                   nvgRGBAf(0.f, 0.f, 0.f, 0.f));
	nvgFillPaint(args.vg, paint);
	nvgFill(args.vg);
}

} // namespace app
} // namespace rack
