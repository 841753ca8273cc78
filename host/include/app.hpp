// The host's application object: its engine and its window.
#pragma once
#include <common.hpp>

namespace rack {

namespace engine {
struct Engine;
}
namespace event {
struct State;
}
namespace history {
struct State;
}
namespace app {
struct Scene;
}
struct Window;
struct PatchManager;

struct App {
	event::State* event = NULL;
	app::Scene* scene = NULL;
	engine::Engine* engine = NULL;
	Window* window = NULL;
	history::State* history = NULL;
	PatchManager* patch = NULL;
	void init();
	~App();
};

void appInit();
void appDestroy();
/** The process's application object, NULL before appInit(). */
App* appGet();

} // namespace rack

#define APP rack::appGet()
