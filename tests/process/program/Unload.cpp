// Loads the stand-in plugin.so the way the host does, uses it, unloads it,
// and says on standard error what the process looked like before and after:
//
//   ostrel_unload plays     two rounds of: load, three modules played, a
//                           rate change and a reload, the modules removed,
//                           unload
//   ostrel_unload endless   load, one module whose orchestra's header never
//                           ends, kept until the compile has run longer than
//                           unloading waits for one, removed, unload
//
// Its facts are lines "unload: NAME VALUE": "threads-before N" and
// "threads-after N" (the process's threads before the first load and after
// the last unload), "mapped-after 0|1" (plugin.so in /proc/self/maps), and
// "unload-seconds S" (the longest unload). It prints "unload: done" and
// returns 0 unless something it drove failed, which it says.
#include "TestHost.hpp"
#include "../../../src/module/OstrelModuleState.hpp"

#include <headless/HostApp.hpp>
#include <headless/PluginLoader.hpp>

#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace ostreltest;

namespace {

/** The entries of /proc/self/task: the process's threads. */
int threadCount() {
	int count = 0;
	if (DIR* tasks = opendir("/proc/self/task")) {
		while (dirent* entry = readdir(tasks))
			count += entry->d_name[0] != '.';
		closedir(tasks);
	}
	return count;
}

bool libraryMapped(const std::string& library) {
	return readFile("/proc/self/maps").find(library) != std::string::npos;
}

int fail(const std::string& what) {
	std::fprintf(stderr, "unload: failed: %s\n", what.c_str());
	return 1;
}

/** Steps the engine and the panels, as the host's two threads would, until done() holds; false after 30 s. */
bool stepUntil(const std::vector<rack::app::ModuleWidget*>& panels, std::function<bool()> done) {
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	while (std::chrono::steady_clock::now() < end) {
		for (rack::app::ModuleWidget* panel : panels)
			panel->step();
		headless::stepEngine(APP->engine, 64);
		if (done())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	return false;
}

/** Chooses Reload in the panel's context menu. */
bool chooseReload(rack::app::ModuleWidget* panel) {
	rack::ui::Menu menu;
	panel->appendContextMenu(&menu);
	for (rack::widget::Widget* child : menu.children) {
		rack::ui::MenuItem* item = dynamic_cast<rack::ui::MenuItem*>(child);
		if (item && item->text == "Reload") {
			item->doAction();
			return true;
		}
	}
	return false;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/** Loads the folder, plays three modules through a rate change and a reload, removes them. "" when all went as meant. */
std::string playRound(const std::string& dir, double* unloadSeconds) {
	std::string error;
	rack::plugin::Plugin* plugin = headless::loadPlugin(dir, &error);
	if (!plugin || plugin->models.size() != 1)
		return "loading " + dir + ": " + error;
	APP->engine->setSampleRate(44100.f);
	std::vector<rack::app::ModuleWidget*> panels;
	for (int k = 0; k < 3; k++) {
		panels.push_back(plugin->models[0]->createModuleWidget());
		APP->engine->addModule(panels.back()->module);
	}
	auto outputsAre = [&](float volts) {
		return [&panels, volts] {
			for (rack::app::ModuleWidget* panel : panels) {
				if (std::fabs(panel->module->outputs[0].getVoltage() - volts) > 1e-4f)
					return false;
			}
			return true;
		};
	};
	// The output follows the rate: its volts at 44100 Hz are read back first.
	if (!stepUntil(panels, [&] { return panels[0]->module->outputs[0].getVoltage() != 0.f; }))
		return "the modules do not play";
	const float at44100 = panels[0]->module->outputs[0].getVoltage();
	APP->engine->setSampleRate(48000.f);
	if (!stepUntil(panels, outputsAre(at44100 * 48000.f / 44100.f)))
		return "the rate change did not reach every module";
	// The reload doubles the output.
	std::string text = readFile(dir + "/OstrelRack.csd");
	text.replace(text.find("sr / 100000"), std::strlen("sr / 100000"), "sr / 50000");
	writeFile(dir + "/OstrelRack.csd", text);
	for (rack::app::ModuleWidget* panel : panels) {
		if (!chooseReload(panel))
			return "the context menu has no Reload item";
	}
	if (!stepUntil(panels, outputsAre(at44100 * 2.f * 48000.f / 44100.f)))
		return "the reload did not reach every module";
	// Put back for the next round.
	writeFile(dir + "/OstrelRack.csd", readFile(fixture("process/rate_out.csd")));
	for (rack::app::ModuleWidget* panel : panels) {
		APP->engine->removeModule(panel->module);
		delete panel;
	}
	const auto start = std::chrono::steady_clock::now();
	headless::unloadPlugin(plugin);
	*unloadSeconds = std::max(*unloadSeconds, secondsSince(start));
	return "";
}

/** Loads the folder, adds a module whose compile never ends, waits longer than unloading waits for a compile,
removes it and unloads. */
std::string endlessRound(const std::string& dir, double* unloadSeconds) {
	std::string error;
	rack::plugin::Plugin* plugin = headless::loadPlugin(dir, &error);
	if (!plugin || plugin->models.size() != 1)
		return "loading " + dir + ": " + error;
	typedef void (*SetDeadline)(double);
	void* handle = dlopen((dir + "/plugin.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
	SetDeadline setDeadline = handle ? (SetDeadline) dlsym(handle, OSTREL_SET_COMPILE_DEADLINE_SYMBOL) : NULL;
	if (!setDeadline)
		return "plugin.so does not export " OSTREL_SET_COMPILE_DEADLINE_SYMBOL;
	dlclose(handle);
	setDeadline(0.2);
	rack::engine::Module* module = plugin->models[0]->createModule();
	APP->engine->addModule(module);
	// Past the unload wait (3 s) and a round of the service thread.
	const auto added = std::chrono::steady_clock::now();
	while (secondsSince(added) < 4.0) {
		headless::stepEngine(APP->engine, 64);
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	APP->engine->removeModule(module);
	delete module;
	const auto start = std::chrono::steady_clock::now();
	headless::unloadPlugin(plugin);
	*unloadSeconds = secondsSince(start);
	return "";
}

} // namespace

int main(int argc, char** argv) {
	const std::string which = argc == 2 ? argv[1] : "";
	if (which != "plays" && which != "endless") {
		std::fprintf(stderr, "usage: ostrel_unload plays|endless\n");
		return 2;
	}
	ensureApp();
	const std::string dir = makeTempDir("unload") + "/OstrelRack";
	copyTree(builtPluginDir(), dir);
	writeFile(dir + "/OstrelRack.csd", readFile(fixture(which == "plays" ? "process/rate_out.csd" : "engine/header_loop_forever.csd")));
	// A thread of the program's own first: ThreadSanitizer starts a thread of
	// its own at the first thread made, which belongs in the count before.
	std::thread([] {}).join();
	const int before = threadCount();
	double unloadSeconds = 0.0;
	for (int round = 0; round < (which == "plays" ? 2 : 1); round++) {
		const std::string failed = which == "plays" ? playRound(dir, &unloadSeconds) : endlessRound(dir, &unloadSeconds);
		if (!failed.empty())
			return fail(failed);
	}
	// A thread that was joined may take a moment to leave /proc/self/task.
	int after = threadCount();
	for (int k = 0; k < 100 && after != before; k++) {
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
		after = threadCount();
	}
	std::fprintf(stderr, "unload: threads-before %d\nunload: threads-after %d\nunload: mapped-after %d\nunload: unload-seconds %.3f\n", before,
	             after, libraryMapped(dir + "/plugin.so") ? 1 : 0, unloadSeconds);
	std::fprintf(stderr, "unload: done\n");
	return 0;
}
