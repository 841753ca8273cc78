/*
 * Keeps a tree of widgets in which a parent owns its children: clearing or destroying it deletes
 * them, while removeChild() hands the child back to the caller. Stepping and drawing walk from
 * parent to child in list order, so later children paint over earlier ones. Each box is in its
 * parent's coordinates.
 */
#include <widget/Widget.hpp>

namespace rack {
namespace widget {

Widget::~Widget() {
	// A widget is deleted by its parent or after being removed from it.
	assert(!parent);
	clearChildren();
}

void Widget::setPosition(math::Vec pos) {
	box.pos = pos;
	event::Reposition eReposition;
	onReposition(eReposition);
}

void Widget::setSize(math::Vec size) {
	box.size = size;
	event::Resize eResize;
	onResize(eResize);
}

void Widget::show() {
	if (visible)
		return;
	visible = true;
	event::Show eShow;
	onShow(eShow);
}

void Widget::hide() {
	if (!visible)
		return;
	visible = false;
	event::Hide eHide;
	onHide(eHide);
}

// Only sets a flag: the parent deletes the widget in its next step(), so a widget's own callback
// can ask for it.
void Widget::requestDelete() {
	requestedDelete = true;
}

math::Rect Widget::getChildrenBoundingBox() {
	math::Vec min(INFINITY, INFINITY);
	math::Vec max(-INFINITY, -INFINITY);
	for (Widget* child : children) {
		if (!child->visible)
			continue;
		min = min.min(child->box.getTopLeft());
		max = max.max(child->box.getBottomRight());
	}
	return math::Rect::fromMinMax(min, max);
}

// Climbs the parents, adding each position; if `relative` is not among them, the sum runs through
// the root.
math::Vec Widget::getRelativeOffset(math::Vec v, Widget* relative) {
	if (this == relative)
		return v;
	v = v.plus(box.pos);
	if (parent)
		v = parent->getRelativeOffset(v, relative);
	return v;
}

math::Rect Widget::getViewport(math::Rect r) {
	// The parent returns this box clipped, in the parent's coordinates; subtracting box.pos makes
	// it local.
	math::Rect bound = parent ? parent->getViewport(box) : box;
	bound.pos = bound.pos.minus(box.pos);
	return r.clamp(bound);
}

void Widget::addChild(Widget* child) {
	assert(child);
	assert(!child->parent);
	child->parent = this;
	children.push_back(child);
	event::Add eAdd;
	child->onAdd(eAdd);
}

void Widget::addChildBottom(Widget* child) {
	assert(child);
	assert(!child->parent);
	child->parent = this;
	children.push_front(child);
	event::Add eAdd;
	child->onAdd(eAdd);
}

void Widget::removeChild(Widget* child) {
	assert(child);
	assert(child->parent == this);
	event::Remove eRemove;
	// The callback runs while the child is still linked to its parent.
	child->onRemove(eRemove);
	auto it = std::find(children.begin(), children.end(), child);
	assert(it != children.end());
	children.erase(it);
	child->parent = NULL;
}

void Widget::clearChildren() {
	for (Widget* child : children) {
		event::Remove eRemove;
		child->onRemove(eRemove);
		child->parent = NULL;
		delete child;
	}
	children.clear();
}

void Widget::step() {
	for (auto it = children.begin(); it != children.end();) {
		Widget* child = *it;
		if (child->requestedDelete) {
			event::Remove eRemove;
			child->onRemove(eRemove);
			it = children.erase(it);
			// The destructor asserts a null parent, so unlinking must precede the delete; erase()
			// has already supplied the next iterator.
			child->parent = NULL;
			delete child;
			continue;
		}
		child->step();
		++it;
	}
}

void Widget::draw(const DrawArgs& args) {
	for (Widget* child : children) {
		if (!child->visible)
			continue;
		if (!args.clipBox.isIntersecting(child->box))
			continue;

		DrawArgs childArgs = args;
		// The child's visible part, in the child's own coordinates.
		childArgs.clipBox = args.clipBox.intersect(child->box);
		// A 100x100 clip at the origin and a 50x20 child at (80, 10) meet in 20x20 at (80, 10),
		// which becomes (0, 0) here.
		childArgs.clipBox.pos = childArgs.clipBox.pos.minus(child->box.pos);

		nvgSave(args.vg);
		nvgTranslate(args.vg, child->box.pos.x, child->box.pos.y);
		child->draw(childArgs);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
		child->draw(args.vg);
#pragma GCC diagnostic pop
		nvgRestore(args.vg);
	}
}

} // namespace widget
} // namespace rack
