/* Preloaded into the test processes of the sanitizer build.
 *
 * Csound opens its opcode libraries for every instance and closes them when
 * the instance is destroyed. A few of those libraries allocate small blocks in
 * their static constructors and keep them in their own globals; once a library
 * is unmapped, LeakSanitizer reports those blocks as leaks it cannot attribute
 * to any module ("<unknown module>"), so no suppression can name them and they
 * would drown any real leak. Keeping Csound's opcode libraries mapped for the
 * life of the process leaves those blocks reachable, so that every leak still
 * reported is a real one with a readable stack.
 *
 * Only libraries in Csound's opcode folders are kept: the installed one
 * (".../csound/plugins64-...") and the folder OPCODE6DIR64 names. Every other
 * dlclose() goes through unchanged.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>

static int isCsoundOpcodeLibrary(const char* path) {
	const char* folder = getenv("OPCODE6DIR64");
	if (!path || !*path)
		return 0;
	if (strstr(path, "/csound/plugins64-"))
		return 1;
	return folder && *folder && strncmp(path, folder, strlen(folder)) == 0;
}

int dlclose(void* handle) {
	static int (*nextDlclose)(void*) = NULL;
	struct link_map* map = NULL;
	// The C library declares the handle never NULL, so the compiler would drop
	// a plain test of it; a caller can still pass NULL, which dlinfo must not see.
	void* volatile given = handle;
	if (given && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && isCsoundOpcodeLibrary(map->l_name))
		return 0;
	if (!nextDlclose)
		nextDlclose = (int (*)(void*)) dlsym(RTLD_NEXT, "dlclose");
	return nextDlclose ? nextDlclose(handle) : -1;
}
