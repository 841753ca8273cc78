#include <widget/Widget.hpp>

namespace rack {
namespace widget {

Widget::~Widget() {
	// A widget is deleted by its parent or after being removed from it.
	assert(!parent);
	clearChildren();
}

math::Rect Widget::getChildrenBoundingBox() {
	math::Vec min(INFINITY, INFINITY);
	math::Vec max(-INFINITY, -INFINITY);
	for (Widget* child : children) {
		min = min.min(child->box.getTopLeft());
		max = max.max(child->box.getBottomRight());
	}
	return math::Rect::fromMinMax(min, max);
}

math::Vec Widget::getRelativeOffset(math::Vec v, Widget* relative) {
	if (this == relative)
		return v;
	v = v.plus(box.pos);
	if (parent)
		v = parent->getRelativeOffset(v, relative);
	return v;
}

void Widget::addChild(Widget* child) {
	assert(child);
	assert(!child->parent);
	child->parent = this;
	children.push_back(child);
}

void Widget::addChildBottom(Widget* child) {
	assert(child);
	assert(!child->parent);
	child->parent = this;
	children.push_front(child);
}

void Widget::removeChild(Widget* child) {
	assert(child);
	assert(child->parent == this);
	auto it = std::find(children.begin(), children.end(), child);
	assert(it != children.end());
	children.erase(it);
	child->parent = NULL;
}

void Widget::clearChildren() {
	for (Widget* child : children) {
		child->parent = NULL;
		delete child;
	}
	children.clear();
}

void Widget::step() {
	for (auto it = children.begin(); it != children.end();) {
		Widget* child = *it;
		if (child->requestedDelete) {
			it = children.erase(it);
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
		childArgs.clipBox.pos = childArgs.clipBox.pos.minus(child->box.pos);

		nvgSave(args.vg);
		nvgTranslate(args.vg, child->box.pos.x, child->box.pos.y);
		child->draw(childArgs);
		nvgRestore(args.vg);
	}
}

} // namespace widget
} // namespace rack
