// The plug-in's few per-thread variables. On ELF systems they take the
// initial-exec model: the loader places them in the static block each thread
// gets when it starts (glibc keeps room there for libraries opened later),
// so reaching one is a plain load from the thread pointer. The default model
// for a loaded library instead calls into the loader, which allocates the
// library's block the first time a thread touches it: on the host's engine
// thread that first touch is in the middle of a block. Such a block also
// stays behind in every thread that touched it after the library is closed,
// where the leak checker of the sanitizer builds walks it at exit.
// Windows and macOS keep their own single model.
#pragma once

#if defined(__ELF__)
#define OSTREL_THREAD_LOCAL thread_local __attribute__((tls_model("initial-exec")))
#else
#define OSTREL_THREAD_LOCAL thread_local
#endif
