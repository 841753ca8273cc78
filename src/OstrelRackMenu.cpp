// The module's menu: the file it plays, and what can be done with it.
#include "OstrelRackWidget.hpp"
#include "OstrelPrint.hpp"
#include "module/OstrelRackModule.hpp"
#include "module/SourceFile.hpp"
#include "module/Trust.hpp"
#include "platform/Files.hpp"

#include <osdialog.h>

#include <cstdlib>
#include <functional>

namespace {

// A menu entry that runs an action. The module goes with the panel, so the
// action looks it up through the panel it was made for.
struct ActionItem : rack::ui::MenuItem {
	OstrelRackWidget* panel = NULL;
	std::function<void(OstrelRackModule*)> action;
	void onAction(const rack::event::Action& e) override {
		(void) e;
		OstrelRackModule* m = dynamic_cast<OstrelRackModule*>(panel->module);
		if (m)
			action(m);
	}
};

void addItem(rack::ui::Menu* menu, OstrelRackWidget* panel, const std::string& text, const std::string& rightText,
             std::function<void(OstrelRackModule*)> action) {
	ActionItem* item = rack::createMenuItem<ActionItem>(text, rightText);
	item->panel = panel;
	item->action = std::move(action);
	menu->addChild(item);
}

// The path the user chose in the system's file dialog, "" when cancelled.
std::string chooseFile(osdialog_file_action action, const std::string& folder, const std::string& name) {
	osdialog_filters* filters = osdialog_filters_parse("Csound file (.csd):csd");
	char* chosen = osdialog_file(action, folder.c_str(), name.empty() ? NULL : name.c_str(), filters);
	osdialog_filters_free(filters);
	std::string path = chosen ? chosen : "";
	std::free(chosen);
	// A save dialog may hand back the name without its extension.
	if (action == OSDIALOG_SAVE && !path.empty() && ostrelLastPathPart(path).find('.') == std::string::npos)
		path += ".csd";
	return path;
}

std::string playedPath(OstrelRackModule* m) {
	std::lock_guard<std::mutex> lock(m->shared->requestMutex);
	return m->shared->request.path;
}

void loadChosenFile(OstrelRackModule* m) {
	const std::string path = chooseFile(OSDIALOG_OPEN, ostrelFolderOf(playedPath(m)), "");
	if (!path.empty())
		ostrelLoadCsd(m, path);
}

void saveAsChosenFile(OstrelRackModule* m) {
	const std::string played = playedPath(m);
	const std::string path = chooseFile(OSDIALOG_SAVE, ostrelFolderOf(played), ostrelLastPathPart(played));
	std::string error;
	if (!path.empty() && !m->saveCopyAs(path, &error)) {
		m->shared->status.fail("Save failed: " + error);
		warnLine(error);
	}
}

// The plug-in's own instrument is never edited inside the plug-in's folder,
// which an update of the package replaces: the module plays a copy in the
// user folder from then on, which it makes once.
std::string editablePath(OstrelRackModule* m) {
	const std::string played = playedPath(m);
	const std::string installed = pluginInstance->path + "/" + pluginInstance->slug + ".csd";
	if (played != installed)
		return played;
	const std::string folder = rack::asset::user(pluginInstance->slug);
	const std::string copy = folder + "/" + pluginInstance->slug + ".csd";
	if (ostrelFileStatus(copy).kind == OstrelFileKind::Missing) {
		ostrelCreateFolder(folder);
		std::string error;
		if (!m->saveCopyAs(copy, &error)) {
			m->shared->status.fail("Could not copy the instrument to edit it: " + error);
			warnLine(error);
			return "";
		}
		return copy;
	}
	m->loadFile(copy);
	return copy;
}

// Whether `path` is a file (or folder) of this machine, which alone goes to
// the system's handler: a path from a patch made elsewhere may name nothing
// here, or be a web address the handler would open. Else the status line
// says why nothing opened.
bool exists(OstrelRackModule* m, const std::string& path, OstrelFileKind kind, const std::string& what) {
	if (ostrelFileStatus(path).kind == kind)
		return true;
	const std::string line = what + ": " + path + (kind == OstrelFileKind::Folder ? " is not a folder" : " is not a file") +
	                         " of this machine; Save .csd as… writes the text that plays to one";
	m->shared->status.notice(line);
	warnLine(line);
	return false;
}

} // namespace

void ostrelLoadCsd(OstrelRackModule* m, const std::string& path) {
	ostrelRememberRecentFile(path);
	json_t* before = m->toJson();
	// The module's JSON once it plays the file: its data names the file, which
	// is the truth on this machine.
	json_t* after = json_deep_copy(before);
	json_t* dataJ = json_object();
	json_object_set_new(dataJ, "file", json_string(path.c_str()));
	// Not read past the size limit: the load is refused then.
	const OstrelSourceText source = ostrelReadSource(path);
	const std::string& text = ostrelTextOf(source);
	json_object_set_new(dataJ, "orchestra", json_stringn(text.data(), text.size()));
	json_object_set_new(dataJ, "machine", json_string(ostrelMachineId().c_str()));
	json_object_set_new(after, "data", dataJ);
	const std::string name = "load " + ostrelLastPathPart(path);
	// Other jacks or lights: the module is made again in place, and m is gone.
	// A look at the records only: the module echoes the lines when it reads them.
	const std::vector<OstrelControl> next = OstrelParser::getOstrelControlVectorFromText(text, false);
	const OstrelLayout nextLayout = OstrelLayout::of(next);
	const bool otherJacks = ostrelSourceRefusal(path).empty() && ostrelFileStatus(path).kind == OstrelFileKind::Regular &&
	                        !ostrelPortsRefusal(m, nextLayout).empty();
	const int64_t id = m->id;
	if (otherJacks) {
		// Parameters keep their values by channel name, as a reload carries them.
		const std::vector<float> values = carriedValues(m, next, nextLayout);
		json_t* paramsJ = json_array();
		for (size_t j = 0; j < values.size(); j++) {
			json_t* paramJ = json_object();
			json_object_set_new(paramJ, "id", json_integer((json_int_t) j));
			json_object_set_new(paramJ, "value", json_real(values[j]));
			json_array_append_new(paramsJ, paramJ);
		}
		json_object_set_new(after, "params", paramsJ);
	}
	if (otherJacks && ostrelRemakeInPlace(id, json_deep_copy(after))) {
		ostrelPushRemake(id, name, before, after);
		return;
	}
	m->loadFile(path);
	ostrel::pushModuleChange(m, name, before, after);
}

void OstrelRackWidget::appendContextMenu(rack::ui::Menu* menu) {
	OstrelRackModule* m = dynamic_cast<OstrelRackModule*>(module);
	if (!m)
		return;
	const std::string played = playedPath(m);
	menu->addChild(new rack::ui::MenuEntry);
	menu->addChild(rack::createMenuLabel(ostrelLastPathPart(played) + (m->playsCopy ? " (the copy saved in the patch)" : "")));
	if (m->copyAwaitingTrust)
		addItem(menu, this, "Trust and play", "", [](OstrelRackModule* m) { m->trustAndPlay(); });
	addItem(menu, this, "Reload", m->isReloading() ? "compiling…" : "", [](OstrelRackModule* m) { m->reload(); });
	addItem(menu, this, "Load .csd…", "", loadChosenFile);
	addItem(menu, this, "Save .csd as…", "", saveAsChosenFile);
	addItem(menu, this, "Open in editor", "", [](OstrelRackModule* m) {
		const std::string path = editablePath(m);
		if (!path.empty() && exists(m, path, OstrelFileKind::Regular, "Open in editor"))
			ostrelOpenWithSystem(path);
	});
	addItem(menu, this, "Show in folder", "", [](OstrelRackModule* m) {
		const std::string folder = ostrelFolderOf(playedPath(m));
		if (exists(m, folder, OstrelFileKind::Folder, "Show in folder"))
			ostrelShowFolder(folder);
	});
	const std::vector<std::string> recent = ostrelRecentFiles();
	if (!recent.empty()) {
		menu->addChild(new rack::ui::MenuEntry);
		menu->addChild(rack::createMenuLabel("Recent files"));
		for (const std::string& path : recent)
			addItem(menu, this, ostrelLastPathPart(path), ostrelLastPathPart(ostrelFolderOf(path)), [path](OstrelRackModule* m) { ostrelLoadCsd(m, path); });
	}
	// The whole status line, which the panel cuts to one line, last: the
	// entries above keep their places whatever it says.
	const std::vector<std::string> status = ostrelWrapText(m->statusLine(), 60);
	if (!status.empty())
		menu->addChild(new rack::ui::MenuEntry);
	for (const std::string& line : status)
		menu->addChild(rack::createMenuLabel(line));
}

void OstrelRackWidget::onPathDrop(const ostrel::PathDropEvent& e) {
	OstrelRackModule* m = dynamic_cast<OstrelRackModule*>(module);
	for (const std::string& path : e.paths) {
		if (m && path.size() > 4 && path.compare(path.size() - 4, 4, ".csd") == 0) {
			// The load may make the module and this panel again: nothing of
			// them is touched after it, as the host does for its own delete.
			e.consume(NULL);
			ostrelLoadCsd(m, path);
			return;
		}
	}
	rack::app::ModuleWidget::onPathDrop(e);
}
