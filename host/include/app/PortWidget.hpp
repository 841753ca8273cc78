#pragma once
#include <app/common.hpp>
#include <widget/OpaqueWidget.hpp>
#include <engine/Module.hpp>
#include <app/MultiLightWidget.hpp>

namespace rack {
namespace app {

/** A jack bound to one input or output of a module. */
struct PortWidget : widget::OpaqueWidget {
	/** Not owned; NULL when the widget shows no module. */
	engine::Module* module = NULL;
	int portId;

	enum Type {
		OUTPUT,
		INPUT,
	};
	Type type;
	/** Set while the pointer is over the jack. */
	bool hovered = false;
	/** The plug's green, red and blue lamp, set from the port's plug lights each frame. Owned; not a child. */
	MultiLightWidget* plugLight;

	PortWidget();
	~PortWidget() override;
	/** Without a module nothing, children included; with one, reads the port's plug lights into plugLight and
	steps the children. The port must exist. */
	void step() override;
	void draw(const DrawArgs& args) override;
	void onEnter(const event::Enter& e) override;
	void onLeave(const event::Leave& e) override;
};

} // namespace app
} // namespace rack
