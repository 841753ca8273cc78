// Files and folders, as the host sees them.
#pragma once
#include <common.hpp>

namespace rack {
namespace system {

/** The full paths (path + "/" + name) of the folder's entries other than "." and "..", sorted; empty when the
folder cannot be read. */
std::list<std::string> getEntries(const std::string& path);
/** Whether path names a regular file. */
bool isFile(const std::string& path);
/** Whether path names a folder. */
bool isDirectory(const std::string& path);

} // namespace system
} // namespace rack
