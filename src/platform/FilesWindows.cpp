// Files.hpp on Windows: a UTF-8 path becomes UTF-16 and goes through the
// wide-character calls, since the narrow ones read it in the ANSI code page
// and miss every folder whose name is not ASCII (a user folder C:\Users\José).
#include "Files.hpp"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <windows.h>
#include <direct.h>
#include <shellapi.h>

static std::wstring wide(const std::string& utf8) {
	if (utf8.empty())
		return std::wstring();
	const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int) utf8.size(), NULL, 0);
	std::wstring text(length > 0 ? (size_t) length : 0, L'\0');
	if (length > 0)
		MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int) utf8.size(), &text[0], length);
	return text;
}

OstrelFileStatus ostrelFileStatus(const std::string& path) {
	OstrelFileStatus result;
	struct _stat64 status;
	if (_wstat64(wide(path).c_str(), &status) != 0) {
		result.error = std::strerror(errno);
		return result;
	}
	// Windows has no FIFOs or sockets in its file system; a character device
	// (NUL, CON) is a device.
	const unsigned type = status.st_mode & _S_IFMT;
	result.kind = type == _S_IFREG ? OstrelFileKind::Regular : type == _S_IFDIR ? OstrelFileKind::Folder :
	              type == _S_IFCHR ? OstrelFileKind::Device : OstrelFileKind::Other;
	// The finer stamp of the file's last write (100 ns steps), so that two
	// saves within a second are told apart; st_mtime keeps whole seconds.
	result.modifiedNs = (int64_t) status.st_mtime * 1000000000;
	WIN32_FILE_ATTRIBUTE_DATA attributes;
	if (GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &attributes)) {
		const int64_t ticks = ((int64_t) attributes.ftLastWriteTime.dwHighDateTime << 32) | attributes.ftLastWriteTime.dwLowDateTime;
		result.modifiedNs = ticks * 100;
	}
	result.size = (int64_t) status.st_size;
	return result;
}

FILE* ostrelOpenFile(const std::string& path, const char* mode) {
	return _wfopen(wide(path).c_str(), wide(mode).c_str());
}

void ostrelOpenInputStream(std::ifstream& stream, const std::string& path) {
	stream.open(wide(path).c_str(), std::ios::in | std::ios::binary);
}

static std::string::size_type lastSeparator(const std::string& path) {
	return path.find_last_of("/\\");
}

std::string ostrelLastPathPart(const std::string& path) {
	const std::string::size_type at = lastSeparator(path);
	return at == std::string::npos ? path : path.substr(at + 1);
}

std::string ostrelFolderOf(const std::string& path) {
	const std::string::size_type at = lastSeparator(path);
	return at == std::string::npos ? "." : path.substr(0, at);
}

bool ostrelCreateFolder(const std::string& path) {
	return _wmkdir(wide(path).c_str()) == 0 || errno == EEXIST;
}

void ostrelOpenWithSystem(const std::string& path) {
	ShellExecuteW(NULL, L"open", wide(path).c_str(), NULL, NULL, SW_SHOWDEFAULT);
}

void ostrelShowFolder(const std::string& path) {
	ShellExecuteW(NULL, L"explore", wide(path).c_str(), NULL, NULL, SW_SHOWDEFAULT);
}
