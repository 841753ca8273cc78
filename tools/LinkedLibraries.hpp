// The libraries an ELF shared library names for the dynamic loader, read from
// the file without loading it: what tells a Rack 2 plugin.so (which links
// libRack.so) from a Rack v1 one (which does not).
#pragma once

#include <string>
#include <vector>

namespace tools {

/** Reads the DT_NEEDED entries of the 64-bit little-endian ELF file at path into *names, in the file's order.
Returns false with *error saying what is wrong ("... is no ELF file", a table that runs past the end of the file)
for anything else, a truncated or damaged file included; never loads the library. Any thread. */
bool readNeededLibraries(const std::string& path, std::vector<std::string>* names, std::string* error);

} // namespace tools
