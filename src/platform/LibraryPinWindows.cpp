#include "LibraryPin.hpp"

#include <windows.h>

#include <mutex>

// The module that holds this function, pinned: FreeLibrary() no longer
// unloads it.
void keepPluginLoaded() {
	static std::once_flag once;
	std::call_once(once, [] {
		HMODULE module = NULL;
		GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN, (LPCWSTR) &keepPluginLoaded, &module);
	});
}

bool ostrelUnloadingMayWaitForThreads() {
	return false;
}
