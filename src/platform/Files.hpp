// The plug-in's own file calls, for the platforms it runs on: every path is
// UTF-8, as the host hands it over. FilesPosix.cpp gives the bodies for Linux
// and macOS, FilesWindows.cpp for Windows, where a UTF-8 path must go through
// the wide-character API to reach a folder such as C:\Users\José.
#pragma once
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

/** What a path names. */
enum class OstrelFileKind { Missing, Regular, Folder, Fifo, Device, Socket, Other };

/** What the plug-in looks at before it reads a file: its kind, when it was last changed and its size. */
struct OstrelFileStatus {
	OstrelFileKind kind = OstrelFileKind::Missing;
	/** Last modification, in nanoseconds since the platform's epoch (as fine as the file system keeps it); -1 when missing. */
	int64_t modifiedNs = -1;
	/** Bytes; -1 when missing. */
	int64_t size = -1;
	/** Why a missing path could not be looked at, as the system says it ("No such file or directory"). */
	std::string error;
};

/** The status of the file at `path`, following links. Any thread. */
OstrelFileStatus ostrelFileStatus(const std::string& path);

/** std::fopen for a UTF-8 path. Any thread. */
FILE* ostrelOpenFile(const std::string& path, const char* mode);

/** Opens `stream` on the file at the UTF-8 `path`, in binary mode, so that a carriage return before a line feed
stays part of the line on every platform. Any thread. */
void ostrelOpenInputStream(std::ifstream& stream, const std::string& path);

/** The whole text of the file at `path`, or "" when it cannot be read. Any thread but the engine's. */
std::string ostrelReadText(const std::string& path);

/** The last part of a path: the file or folder it names, after its last separator ('/' everywhere, '\\' too on
Windows). */
std::string ostrelLastPathPart(const std::string& path);

/** The folder that holds the file at `path` ("." for a path with no separator). */
std::string ostrelFolderOf(const std::string& path);

/** Makes the folder at the UTF-8 `path` (its parent must exist): whether it exists now. Any thread. */
bool ostrelCreateFolder(const std::string& path);

/** Opens the file at `path` with the system's handler for its kind (an editor, for a .csd), or shows the folder
at `path` in the file manager. The path goes to the handler as one argument, never through a shell: a patch
from elsewhere names it. Returns at once. Interface thread. */
void ostrelOpenWithSystem(const std::string& path);
void ostrelShowFolder(const std::string& path);
