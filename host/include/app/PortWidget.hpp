#pragma once
#include <app/common.hpp>
#include <widget/OpaqueWidget.hpp>
#include <engine/Module.hpp>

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

	PortWidget();
	~PortWidget() override;
	/** Reads the bound port each frame; the port must exist once module is set. */
	void step() override;
	void draw(const DrawArgs& args) override;
};

} // namespace app
} // namespace rack
