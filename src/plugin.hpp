// The plug-in's globals, shared by its units.
#pragma once
#include <rack.hpp>

/** The host's record of this plug-in; set by init(), never changed afterwards. */
extern rack::plugin::Plugin* pluginInstance;

/** The plug-in's one model, created during static initialization; its slug becomes the folder's name in init(). */
extern rack::plugin::Model* modelOstrelRack;
