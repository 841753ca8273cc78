// Keeping the plug-in's own library in memory. A compile that never ends (an
// orchestra whose header or init pass loops) runs the library's code for the
// rest of the process and cannot be interrupted, so the library must not be
// unmapped under it. Each platform's loader has its own way of saying so.
#pragma once

/** Keeps the library this function is part of loaded until the process ends, whatever unloads it later; once
the loader has begun to unload it, too late to take effect. Any thread but the engine's; cheap after the first
call. */
void keepPluginLoaded();

/** Whether the code that runs as the loader unloads the library (its static destructors) may wait for threads
of the library to end: yes on Linux and macOS; not on Windows, where it runs under the loader's lock, which an
ending thread needs too, and where the host's destroy() stops the threads before. */
bool ostrelUnloadingMayWaitForThreads();
