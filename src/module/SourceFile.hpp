// The .csd file a module plays: what makes the module refuse it before Csound
// sees it, and the stamp by which the panel notices that it changed.
#pragma once
#include <cstdint>
#include <string>

/** Why the module will not hand the file at `path` to Csound: it is not a regular file (a folder, a FIFO, a
device, a socket: never opened, so nothing blocks), or it has a line end Csound cannot read. Empty when Csound
may read it, and when the path does not exist, which Csound reports itself. The text starts with the path and
names the fix. `*regular`, when given, tells whether the path is a regular file (or a link to one), which the
interface reader may still read. Any thread; reads the file up to its closing tag, never whole. */
std::string ostrelSourceRefusal(const std::string& path, bool* regular = NULL);

/** Why a path that exists is not a regular file, as "a FIFO", "a folder", "a device", "a socket" or "not a
file"; empty for a regular file (or a link to one) and for a path that cannot be looked at. Any thread. */
std::string ostrelNonRegularKind(const std::string& path);

/** The modification time in nanoseconds and the size of the file at `path`; -1, -1 when it cannot be looked
at. Any thread. */
void ostrelSourceStamp(const std::string& path, int64_t stamp[2]);

/** Why the file at `path` cannot be looked at ("PATH cannot be read: No such file or directory", a dangling link
or a link to itself included); empty when it can. Any thread. */
std::string ostrelMissingSource(const std::string& path);
