/*
 * Lists directories and tests path types through POSIX calls, reporting a failed call as an empty
 * list or false.
 */
#include <system.hpp>

#include <dirent.h>
#include <sys/stat.h>

namespace rack {
namespace system {

std::list<std::string> getEntries(const std::string& path) {
	std::list<std::string> entries;
	DIR* dir = opendir(path.c_str());
	if (!dir)
		return entries;
	while (struct dirent* d = readdir(dir)) {
		const std::string name = d->d_name;
		if (name != "." && name != "..")
			entries.push_back(path + "/" + name);
	}
	closedir(dir);
	// readdir promises no order, so sorting keeps the result repeatable.
	entries.sort();
	return entries;
}

bool isFile(const std::string& path) {
	struct stat st;
	// stat follows symbolic links, so a link to a regular file counts.
	return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path) {
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace system
} // namespace rack
