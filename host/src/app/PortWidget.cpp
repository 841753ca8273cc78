#include <app/PortWidget.hpp>

namespace rack {
namespace app {

PortWidget::PortWidget() {}

PortWidget::~PortWidget() {}

void PortWidget::step() {
	if (module) {
		// The host reads the bound port every frame without a bounds check;
		// this host says so instead of reading past the port list.
		size_t count = (type == OUTPUT) ? module->outputs.size() : module->inputs.size();
		if (portId < 0 || (size_t) portId >= count) {
			std::fprintf(stderr, "PortWidget: %s %d does not exist on its module (%zu ports)\n",
			             type == OUTPUT ? "output" : "input", portId, count);
			std::abort();
		}
	}
	widget::OpaqueWidget::step();
}

void PortWidget::draw(const DrawArgs& args) {
	widget::Widget::draw(args);
}

} // namespace app
} // namespace rack
