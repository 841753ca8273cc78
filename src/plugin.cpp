#include "plugin.hpp"

#include <dlfcn.h>
#include <link.h>
#include <signal.h>

#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

rack::plugin::Plugin* pluginInstance;

// The model is named after the folder the plug-in is installed in, so the same
// plug-in copied under another name presents a module of that name.
static std::string folderName(const std::string& path) {
	std::string::size_type slash = path.rfind('/');
	if (slash == std::string::npos)
		return path;
	return path.substr(slash + 1);
}

// Called once by the host, after static initialization, before the manifest is applied.
void init(rack::plugin::Plugin* plugin) {
	pluginInstance = plugin;
	makeBrokenPipesFailWrites();
	std::string slug = folderName(plugin->path);
	std::cout << slug;
	modelOstrelRack->slug = slug;
	plugin->addModel(modelOstrelRack);
}

// Orchestras write into pipes (the Tcl/Tk opcodes, fprintks or fout into a
// FIFO) and Csound's messages go to the host's standard output, itself often a
// pipe. Once the reader of such a pipe has gone, each write raises SIGPIPE,
// whose default action ends the whole host. The module turns Csound's own
// signal handlers off, as an embedded engine must, and the host may have none
// for SIGPIPE. A handler that does nothing turns the signal into what the
// writer can cope with, a write failing with EPIPE. A handler rather than
// SIG_IGN: an ignored signal stays ignored in every program the process starts
// (a shell started by an orchestra's system opcode, a browser opened by the
// host), where a pipeline whose reader has gone would then run on for ever; a
// handler goes back to the default action in a new program.
static void letBrokenPipeFailTheWrite(int) {}

void makeBrokenPipesFailWrites() {
	struct sigaction current;
	if (sigaction(SIGPIPE, NULL, &current) != 0)
		return;
	if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL)
		return;
	struct sigaction handler = {};
	handler.sa_handler = letBrokenPipeFailTheWrite;
	sigemptyset(&handler.sa_mask);
	// A SIGPIPE sent from outside must not make another call of the thread it
	// lands on fail with EINTR.
	handler.sa_flags = SA_RESTART;
	sigaction(SIGPIPE, &handler, NULL);
}

namespace {
// The host unloads its plug-ins before it exits; the handler must not outlive
// the code it points to.
struct BrokenPipeHandlerRemoval {
	~BrokenPipeHandlerRemoval() {
		struct sigaction current;
		if (sigaction(SIGPIPE, NULL, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
		    current.sa_handler != letBrokenPipeFailTheWrite)
			return;
		struct sigaction standard = {};
		standard.sa_handler = SIG_DFL;
		sigemptyset(&standard.sa_mask);
		sigaction(SIGPIPE, &standard, NULL);
	}
} brokenPipeHandlerRemoval;
} // namespace

// Two things stay loaded for the rest of the process: this library, whose
// code the serving threads run, and Csound's opcode libraries, which cannot be
// unloaded safely.

void keepPluginLoaded() {
	static std::once_flag once;
	std::call_once(once, [] {
		Dl_info info;
		if (dladdr((void*) &keepPluginLoaded, &info) && info.dli_fname)
			dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
	});
}

// An object defining one of these itself is one of Csound's opcode libraries:
// Csound's loader calls each of them it finds in a library it loads.
static const char* const OPCODE_LIBRARY_ENTRY_POINTS[] = {"csoundModuleCreate", "csoundModuleInit", "csound_opcode_init",
                                                          "csound_fgen_init"};

static bool isCsoundOpcodeLibrary(void* handle) {
	struct link_map* library = NULL;
	if (dlinfo(handle, RTLD_DI_LINKMAP, &library) != 0 || !library)
		return false;
	for (const char* entryPoint : OPCODE_LIBRARY_ENTRY_POINTS) {
		// dlsym also searches the library's dependencies: the symbol counts
		// only where the library defines it.
		void* address = dlsym(handle, entryPoint);
		Dl_info symbol;
		struct link_map* owner = NULL;
		if (address && dladdr1(address, &symbol, (void**) &owner, RTLD_DL_LINKMAP) && owner == library)
			return true;
	}
	return false;
}

namespace {
struct LoadedObjects {
	/** The loader's count of objects ever loaded, at the last walk. */
	unsigned long long addsSeen = 0;
	/** The file names of the objects loaded now, filled only when that count moved. */
	std::vector<std::string> names;
	bool changed = false;
};
} // namespace

static int listLoadedObject(struct dl_phdr_info* info, size_t, void* data) {
	LoadedObjects* objects = (LoadedObjects*) data;
	if (!objects->changed) {
		if (info->dlpi_adds == objects->addsSeen)
			return 1;
		objects->addsSeen = info->dlpi_adds;
		objects->changed = true;
	}
	if (info->dlpi_name && info->dlpi_name[0])
		objects->names.push_back(info->dlpi_name);
	return 0;
}

namespace {
/** What keepCsoundLibrariesLoaded() remembers from one call to the next. */
struct KeptLibraries {
	std::mutex lock;
	LoadedObjects objects;
	/** The objects already looked at. */
	std::set<std::string> examined;
};
} // namespace

void keepCsoundLibrariesLoaded() {
	// Made once and never destroyed: the compiles that call this run on
	// threads nobody joins, and one may still be in here while the process
	// exits and runs its static destructors.
	static KeptLibraries* const kept = new KeptLibraries;
	std::lock_guard<std::mutex> guard(kept->lock);
	LoadedObjects& objects = kept->objects;
	std::set<std::string>& examined = kept->examined;

	objects.changed = false;
	objects.names.clear();
	// The loader's lock is held during the walk, so the libraries are
	// opened only after it.
	dl_iterate_phdr(listLoadedObject, &objects);
	for (const std::string& name : objects.names) {
		if (!examined.insert(name).second)
			continue;
		void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
		if (!handle)
			continue;
		if (isCsoundOpcodeLibrary(handle)) {
			// Raises the flag on the library already loaded; a library never
			// unloaded keeps its own dependencies loaded as well.
			if (void* kept = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
				dlclose(kept);
		}
		dlclose(handle);
	}
}
