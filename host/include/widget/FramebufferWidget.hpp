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
	/** The world transform's scale and offset at the last draw; this host keeps them unset. */
	math::Vec scale;
	math::Vec offset;
	/** The cache's size in pixels, its scale, subpixel offset and box; unset here. */
	math::Vec fbSize;
	math::Vec fbScale;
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
