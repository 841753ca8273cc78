#pragma once
#include <common.hpp>
#include <math.hpp>
#include <event.hpp>
#include <nanovg.h>

struct NVGLUframebuffer;

namespace rack {
namespace widget {

/** A node in the widget tree: a box in its parent's coordinates, owning its children. */
struct Widget {
	/** Position relative to the parent, and size, in pixels. */
	math::Rect box = math::Rect(math::Vec(), math::Vec(INFINITY, INFINITY));
	/** Not owned. */
	Widget* parent = NULL;
	/** Owned; drawn and stepped in this order. */
	std::list<Widget*> children;
	bool visible = true;
	bool requestedDelete = false;

	virtual ~Widget();

	math::Rect getBox() { return box; }
	void setBox(math::Rect box) { this->box = box; }
	math::Vec getPosition() { return box.pos; }
	void setPosition(math::Vec pos) { box.pos = pos; }
	math::Vec getSize() { return box.size; }
	void setSize(math::Vec size) { box.size = size; }
	bool isVisible() { return visible; }
	void setVisible(bool visible) { this->visible = visible; }
	void show() { setVisible(true); }
	void hide() { setVisible(false); }
	void requestDelete() { requestedDelete = true; }
	/** The union of the children's boxes. */
	virtual math::Rect getChildrenBoundingBox();
	/** The offset of a point from this widget's coordinates into the ancestor's. */
	virtual math::Vec getRelativeOffset(math::Vec v, Widget* relative);
	math::Vec getAbsoluteOffset(math::Vec v) { return getRelativeOffset(v, NULL); }

	template <class T>
	T* getAncestorOfType() {
		if (!parent)
			return NULL;
		T* p = dynamic_cast<T*>(parent);
		if (p)
			return p;
		return parent->getAncestorOfType<T>();
	}

	template <class T>
	T* getFirstDescendantOfType() {
		for (Widget* child : children) {
			T* c = dynamic_cast<T*>(child);
			if (c)
				return c;
			c = child->getFirstDescendantOfType<T>();
			if (c)
				return c;
		}
		return NULL;
	}

	/** Adds a child at the end of the list and takes ownership. The child must have no parent. */
	void addChild(Widget* child);
	/** Adds a child at the start of the list (drawn first) and takes ownership. */
	void addChildBottom(Widget* child);
	/** Removes a child without deleting it; the caller owns it again. */
	void removeChild(Widget* child);
	/** Removes and deletes every child. */
	void clearChildren();

	/** Advances the widget's state once per frame; steps the children. Interface thread. */
	virtual void step();

	struct DrawArgs {
		NVGcontext* vg;
		/** The visible part of the widget, in its own coordinates. */
		math::Rect clipBox;
		NVGLUframebuffer* fb = NULL;
	};
	/** Draws the visible children whose box meets the clip box, each translated to its box. Interface thread. */
	virtual void draw(const DrawArgs& args);
	DEPRECATED virtual void draw(NVGcontext* vg) { (void) vg; }

	/** Hands a positioned event to the visible children under its point, topmost (last added) first, until one
	stops its propagation; each gets the point in its own coordinates. */
	template <typename TMethod, class TEvent>
	void recursePositionEvent(TMethod f, const TEvent& e) {
		for (auto it = children.rbegin(); it != children.rend(); it++) {
			if (!e.isPropagating())
				break;
			Widget* child = *it;
			if (!child->visible || !child->box.isContaining(e.pos))
				continue;
			TEvent e2 = e;
			e2.pos = e.pos.minus(child->box.pos);
			(child->*f)(e2);
		}
	}

	/** Recurse to the children under the pointer. */
	virtual void onHover(const event::Hover& e) { recursePositionEvent(&Widget::onHover, e); }
	virtual void onButton(const event::Button& e) { recursePositionEvent(&Widget::onButton, e); }
	virtual void onDoubleClick(const event::DoubleClick& e) { (void) e; }
	virtual void onEnter(const event::Enter& e) { (void) e; }
	virtual void onLeave(const event::Leave& e) { (void) e; }
	virtual void onDragStart(const event::DragStart& e) { (void) e; }
	virtual void onDragEnd(const event::DragEnd& e) { (void) e; }
	virtual void onDragMove(const event::DragMove& e) { (void) e; }
	virtual void onAction(const event::Action& e) { (void) e; }
	virtual void onChange(const event::Change& e) { (void) e; }
};

} // namespace widget
} // namespace rack
