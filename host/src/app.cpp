/*
 * Holds the one App that appGet() returns: NULL before appInit() and again after appDestroy().
 */
#include <app.hpp>
#include <window.hpp>
#include <engine/Engine.hpp>

namespace rack {

static App* appInstance = NULL;

void App::init() {
	engine = new engine::Engine;
	window = new Window;
}

App::~App() {
	delete window;
	window = NULL;
	delete engine;
	engine = NULL;
}

void appInit() {
	assert(!appInstance);
	// Assigned before init(), so code reached from the Engine or Window constructor already finds
	// this App.
	appInstance = new App;
	appInstance->init();
}

void appDestroy() {
	assert(appInstance);
	delete appInstance;
	appInstance = NULL;
}

App* appGet() {
	return appInstance;
}

} // namespace rack
