#include <app/PortWidget.hpp>

namespace rack {
namespace app {

PortWidget::PortWidget() {
	plugLight = new MultiLightWidget;
	plugLight->addBaseColor(nvgRGB(0x90, 0xc7, 0x3e));
	plugLight->addBaseColor(nvgRGB(0xed, 0x2c, 0x24));
	plugLight->addBaseColor(nvgRGB(0x29, 0xb2, 0xef));
	plugLight->box.size = math::Vec(8, 8);
	plugLight->bgColor = nvgRGBA(0, 0, 0, 0);
}

PortWidget::~PortWidget() {
	delete plugLight;
}

void PortWidget::step() {
	if (!module)
		return;
	// The host reads the bound port every frame without a bounds check;
	// this host says so instead of reading past the port list.
	size_t count = (type == OUTPUT) ? module->outputs.size() : module->inputs.size();
	if (portId < 0 || (size_t) portId >= count) {
		std::fprintf(stderr, "PortWidget: %s %d does not exist on its module (%zu ports)\n", type == OUTPUT ? "output" : "input",
		             portId, count);
		std::abort();
	}
	engine::Port& port = (type == OUTPUT) ? (engine::Port&) module->outputs[portId] : (engine::Port&) module->inputs[portId];
	std::vector<float> values(3);
	for (int i = 0; i < 3; i++)
		values[i] = port.plugLights[i].getBrightness();
	plugLight->setBrightnesses(values);
	widget::Widget::step();
}

void PortWidget::draw(const DrawArgs& args) {
	widget::Widget::draw(args);
}

void PortWidget::onEnter(const event::Enter& e) {
	(void) e;
	hovered = true;
}

void PortWidget::onLeave(const event::Leave& e) {
	(void) e;
	hovered = false;
}

} // namespace app
} // namespace rack
