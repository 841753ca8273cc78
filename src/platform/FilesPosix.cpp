// Files.hpp on Linux and macOS: paths are bytes, UTF-8 included.
#include "Files.hpp"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

OstrelFileStatus ostrelFileStatus(const std::string& path) {
	OstrelFileStatus result;
	struct stat status;
	if (stat(path.c_str(), &status) != 0) {
		result.error = std::strerror(errno);
		return result;
	}
	result.kind = S_ISREG(status.st_mode) ? OstrelFileKind::Regular : S_ISDIR(status.st_mode) ? OstrelFileKind::Folder :
	              S_ISFIFO(status.st_mode) ? OstrelFileKind::Fifo :
	              S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? OstrelFileKind::Device :
	              S_ISSOCK(status.st_mode) ? OstrelFileKind::Socket : OstrelFileKind::Other;
#if defined(__APPLE__)
	const struct timespec& modified = status.st_mtimespec;
#else
	const struct timespec& modified = status.st_mtim;
#endif
	result.modifiedNs = (int64_t) modified.tv_sec * 1000000000 + (int64_t) modified.tv_nsec;
	result.size = (int64_t) status.st_size;
	return result;
}

FILE* ostrelOpenFile(const std::string& path, const char* mode) {
	return std::fopen(path.c_str(), mode);
}

void ostrelOpenInputStream(std::ifstream& stream, const std::string& path) {
	stream.open(path.c_str(), std::ios::in | std::ios::binary);
}

std::string ostrelLastPathPart(const std::string& path) {
	const std::string::size_type slash = path.rfind('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ostrelFolderOf(const std::string& path) {
	const std::string::size_type slash = path.rfind('/');
	return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool ostrelCreateFolder(const std::string& path) {
	return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

// Runs the system's opener on `path`: macOS's open, elsewhere xdg-open. Its
// grandchild runs it, so that the host waits for nothing and keeps no zombie:
// the child forks it and ends at once. Between fork and exec the children
// only exec and exit, the calls a threaded process may make there.
static void runOpener(const std::string& path) {
#if defined(__APPLE__)
	const char* opener = "open";
#else
	const char* opener = "xdg-open";
#endif
	std::string argument = path;
	char* argv[] = {(char*) opener, &argument[0], NULL};
	const pid_t child = fork();
	if (child == 0) {
		if (fork() == 0) {
			execvp(opener, argv);
			_exit(127);
		}
		_exit(0);
	}
	if (child > 0)
		waitpid(child, NULL, 0);
}

void ostrelOpenWithSystem(const std::string& path) {
	runOpener(path);
}

void ostrelShowFolder(const std::string& path) {
	runOpener(path);
}
