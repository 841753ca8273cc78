#pragma once
#include <plugin/Plugin.hpp>

/** Defined by the plug-in; the host calls it once after loading plugin.so, before applying the manifest. */
extern "C" void init(rack::plugin::Plugin* plugin);
