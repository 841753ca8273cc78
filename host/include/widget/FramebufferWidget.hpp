#pragma once
#include <widget/Widget.hpp>

namespace rack {
namespace widget {

/** Caches its children's drawing in an image while they stay unchanged. */
struct FramebufferWidget : Widget {
	/** Set to redraw the cache at the next step. */
	bool dirty = true;
	bool bypass = false;
	float oversample = 1.f;
	NVGLUframebuffer* fb = NULL;
	math::Vec fbScale = math::Vec(1, 1);
	math::Vec fbOffset;
	math::Rect fbBox;

	FramebufferWidget();
	~FramebufferWidget() override;
	void step() override;
	void draw(const DrawArgs& args) override;
	/** Draws the children into the cache. */
	virtual void drawFramebuffer();
	int getImageHandle();
};

} // namespace widget
} // namespace rack
