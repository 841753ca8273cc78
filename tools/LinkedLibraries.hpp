// The libraries an ELF shared library names for the dynamic loader, read from
// the file without loading it: what tells a Rack 2 plugin.so (which links
// libRack.so) from a Rack v1 one (which does not), once the file is known to be
// a shared library this machine loads.
#pragma once

#include <string>
#include <vector>

namespace tools {

/** Reads the DT_NEEDED entries of the shared library at path into *names, in the file's order. The file must be
what this machine's dynamic loader opens: a 64-bit little-endian ELF shared object for this machine's architecture.
Returns false with *error naming the file and saying what it is instead ("... is empty (0 bytes)", "... is no ELF
file", "... is a program, not a shared library", "... is built for AArch64 (64-bit ARM), and this machine is
x86-64", a table that runs past the end of the file) for anything else, a truncated or damaged file included; never
loads the library. Any thread. */
bool readNeededLibraries(const std::string& path, std::vector<std::string>* names, std::string* error);

} // namespace tools
