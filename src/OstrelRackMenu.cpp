// The module's menu: its file, and what can be done with it.
#include "OstrelRackWidget.hpp"
#include "module/OstrelRackModule.hpp"

// The menu's Reload entry; the module goes with the panel, so it is looked up
// through the panel it was made for.
struct OstrelReloadItem : rack::ui::MenuItem {
	OstrelRackWidget* panel = NULL;
	void onAction(const rack::event::Action& e) override {
		(void) e;
		OstrelRackModule* m = dynamic_cast<OstrelRackModule*>(panel->module);
		if (m)
			m->reload();
	}
};

void OstrelRackWidget::appendContextMenu(rack::ui::Menu* menu) {
	OstrelRackModule* m = dynamic_cast<OstrelRackModule*>(module);
	if (!m)
		return;
	menu->addChild(new rack::ui::MenuEntry);
	menu->addChild(rack::createMenuLabel(pluginInstance->slug + ".csd"));
	OstrelReloadItem* item = rack::createMenuItem<OstrelReloadItem>("Reload", m->isReloading() ? "compiling…" : "");
	item->panel = this;
	menu->addChild(item);
}
