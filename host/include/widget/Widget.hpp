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

	/** Moves the widget and fires onReposition. */
	void setPosition(math::Vec pos);
	/** Resizes the widget and fires onResize. */
	void setSize(math::Vec size);
	/** Makes a hidden widget visible and fires onShow, which reaches its children too. */
	void show();
	/** Hides a visible widget and fires onHide, which reaches its children too. */
	void hide();
	/** The parent deletes the widget at its next step(). */
	void requestDelete();
	/** The union of the visible children's boxes. */
	virtual math::Rect getChildrenBoundingBox();
	/** The offset of a point from this widget's coordinates into the ancestor's. */
	virtual math::Vec getRelativeOffset(math::Vec v, Widget* relative);
	math::Vec getAbsoluteOffset(math::Vec v) { return getRelativeOffset(v, NULL); }
	/** The part of r (in this widget's coordinates) inside this widget's box and every ancestor's. */
	virtual math::Rect getViewport(math::Rect r);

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
	/** Draws the visible children whose box meets the clip box, each translated to its box: its draw(args),
	then its deprecated draw(vg). Interface thread. */
	virtual void draw(const DrawArgs& args);
	/** Override draw(const DrawArgs&) instead; still called after it. */
	DEPRECATED virtual void draw(NVGcontext* vg) { (void) vg; }

	/** Hands an event to every visible child, last added first, until one stops its propagation. */
	template <typename TMethod, class TEvent>
	void recurseEvent(TMethod f, const TEvent& e) {
		for (auto it = children.rbegin(); it != children.rend(); it++) {
			if (!e.isPropagating())
				break;
			Widget* child = *it;
			if (!child->visible)
				continue;
			TEvent e2 = e;
			(child->*f)(e2);
		}
	}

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
	virtual void onPathDrop(const event::PathDrop& e) { recursePositionEvent(&Widget::onPathDrop, e); }
	virtual void onDoubleClick(const event::DoubleClick& e) { (void) e; }
	virtual void onEnter(const event::Enter& e) { (void) e; }
	virtual void onLeave(const event::Leave& e) { (void) e; }
	virtual void onDragStart(const event::DragStart& e) { (void) e; }
	virtual void onDragEnd(const event::DragEnd& e) { (void) e; }
	virtual void onDragMove(const event::DragMove& e) { (void) e; }
	virtual void onAction(const event::Action& e) { (void) e; }
	virtual void onChange(const event::Change& e) { (void) e; }
	virtual void onReposition(const event::Reposition& e) { (void) e; }
	virtual void onResize(const event::Resize& e) { (void) e; }
	virtual void onAdd(const event::Add& e) { (void) e; }
	virtual void onRemove(const event::Remove& e) { (void) e; }
	/** Reaches every visible child. */
	virtual void onShow(const event::Show& e) { recurseEvent(&Widget::onShow, e); }
	/** Reaches every visible child. */
	virtual void onHide(const event::Hide& e) { recurseEvent(&Widget::onHide, e); }
};

} // namespace widget
} // namespace rack
