/*
 * Joins a directory and a file name with a slash; the system and user directories come from
 * environment variables read on each call, or are "." when unset.
 */
#include <asset.hpp>
#include <plugin/Plugin.hpp>

#include <cstdlib>

namespace rack {
namespace asset {

std::string system(std::string filename) {
	const char* dir = std::getenv("OSTREL_HOST_SYSTEM_DIR");
	return std::string(dir ? dir : ".") + "/" + filename;
}

std::string user(std::string filename) {
	const char* dir = std::getenv("OSTREL_HOST_USER_DIR");
	return std::string(dir ? dir : ".") + "/" + filename;
}

std::string plugin(plugin::Plugin* plugin, std::string filename) {
	assert(plugin);
	return plugin->path + "/" + filename;
}

} // namespace asset
} // namespace rack
