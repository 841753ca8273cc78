// Paths of files the host and plug-ins ship.
#pragma once
#include <common.hpp>

namespace rack {
namespace plugin {
struct Plugin;
}

namespace asset {

/** A file of the host's own resources. */
std::string system(std::string filename);
/** A file in the user's folder. */
std::string user(std::string filename);
/** The plug-in's folder path, "/", then filename. The plug-in must not be null. */
std::string plugin(plugin::Plugin* plugin, std::string filename);

} // namespace asset
} // namespace rack
