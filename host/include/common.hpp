// Definitions every part of the host API relies on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <cassert>
#include <string>
#include <vector>
#include <list>
#include <map>
#include <memory>
#include <algorithm>
#include <stdexcept>

#define DEPRECATED __attribute__((deprecated))
#define PRIVATE __attribute__((error("This method is not intended to be called by the plugin API.")))

namespace rack {

/** An error whose message is meant to be shown to the user as it stands. */
struct Exception : std::runtime_error {
	Exception(const std::string& msg) : std::runtime_error(msg) {}
};

} // namespace rack
