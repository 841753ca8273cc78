// The font the plug-in draws its texts with, as the build lays it out.
#pragma once
#include "TestHost.hpp"

#include <string>
#include <vector>

namespace ostreltest {

/** Bitstream Vera Bold in the built plug-in folder. */
inline std::string veraBoldPath() {
	return builtPluginDir() + "/res/Vera-Bold.ttf";
}

/** The bytes of veraBoldPath() (none when it cannot be read), for fonts loaded from memory. */
inline std::vector<unsigned char> veraBoldBytes() {
	std::string bytes = readFile(veraBoldPath());
	return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

} // namespace ostreltest
