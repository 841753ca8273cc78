// How the plug-in marks the few functions its library exports: init(), which
// the host looks up, and the queries of the project's tools. Everything else
// is built hidden (and, on Linux, src/plugin.exports lists these alone).
#pragma once

#if defined(_WIN32)
#define OSTREL_EXPORT extern "C" __declspec(dllexport)
#else
#define OSTREL_EXPORT extern "C" __attribute__((visibility("default")))
#endif
