#include "LibraryPin.hpp"

#include <dlfcn.h>

#include <mutex>

// Opening the library once more, by the path it was loaded from, with
// RTLD_NODELETE: no later dlclose() unmaps it.
void keepPluginLoaded() {
	static std::once_flag once;
	std::call_once(once, [] {
		Dl_info info;
		if (dladdr((void*) &keepPluginLoaded, &info) && info.dli_fname)
			dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
	});
}

bool ostrelUnloadingMayWaitForThreads() {
	return true;
}
