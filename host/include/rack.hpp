// The one header a plug-in includes.
#pragma once

#include <common.hpp>
#include <math.hpp>
#include <random.hpp>
#include <system.hpp>
#include <tag.hpp>
#include <color.hpp>
#include <window.hpp>
#include <asset.hpp>
#include <logger.hpp>
#include <app.hpp>
#include <Quantity.hpp>
#include <event.hpp>

#include <widget/Widget.hpp>
#include <widget/TransparentWidget.hpp>
#include <widget/OpaqueWidget.hpp>
#include <widget/FramebufferWidget.hpp>
#include <widget/SvgWidget.hpp>

#include <app/common.hpp>
#include <app/ModuleWidget.hpp>
#include <app/ParamWidget.hpp>
#include <app/Knob.hpp>
#include <app/Switch.hpp>
#include <app/PortWidget.hpp>
#include <app/CircularShadow.hpp>
#include <app/SvgPort.hpp>
#include <app/SvgScrew.hpp>
#include <app/SvgPanel.hpp>
#include <app/LightWidget.hpp>
#include <app/MultiLightWidget.hpp>
#include <app/ModuleLightWidget.hpp>
#include <app/RackWidget.hpp>
#include <app/Scene.hpp>

#include <engine/Param.hpp>
#include <engine/ParamQuantity.hpp>
#include <engine/Port.hpp>
#include <engine/Light.hpp>
#include <engine/Module.hpp>
#include <engine/Engine.hpp>

#include <plugin/Plugin.hpp>
#include <plugin/Model.hpp>
#include <plugin/callbacks.hpp>

#include <helpers.hpp>
#include <ui/common.hpp>
#include <ui/MenuEntry.hpp>
#include <ui/Menu.hpp>
#include <ui/MenuItem.hpp>
#include <ui/MenuLabel.hpp>
#include <ui/MenuOverlay.hpp>
#include <ui/createMenu.hpp>

namespace rack {

// Helper namespaces a plug-in may use unqualified.
namespace ui {}
namespace logger {}
namespace componentlibrary {}

using namespace math;
using namespace widget;
using namespace ui;
using namespace app;
using namespace engine;
using namespace logger;
using namespace componentlibrary;
using plugin::Plugin;
using plugin::Model;

} // namespace rack
