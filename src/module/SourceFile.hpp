// The .csd file a module plays: what makes the module refuse it before Csound
// sees it, its text read once and shared, and the stamp by which the panel
// notices that it changed.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

/** The largest .csd the module reads, in bytes: 64 MiB. An orchestra and its score are far smaller; a larger
file is refused before anything reads it whole, so that adding the module costs memory in proportion to the
orchestra rather than to whatever follows it in the file. */
extern const int64_t OSTREL_SOURCE_MAX_BYTES;

/** An orchestra's whole text as one version of the module holds it: read once and never changed, and shared by
everything that holds that version (its compile requests, the reload that compiles it, the copy a patch carries)
instead of copied into each. */
typedef std::shared_ptr<const std::string> OstrelSourceText;

/** The text `text` holds, "" for none. */
inline const std::string& ostrelTextOf(const OstrelSourceText& text) {
	static const std::string none;
	return text ? *text : none;
}

/** The whole text of the regular file at `path`, read into one piece of its size; NULL when it cannot be read or
holds more than OSTREL_SOURCE_MAX_BYTES (read no further than that). Any thread but the engine's. */
OstrelSourceText ostrelReadSource(const std::string& path);

/** Whether the file at `path` holds exactly `text`; read a piece at a time, never whole. Any thread but the
engine's. */
bool ostrelFileHolds(const std::string& path, const std::string& text);

/** Why the module will not hand the file at `path` to Csound: it is not a regular file (a folder, a FIFO, a
device, a socket: never opened, so nothing blocks), it is larger than OSTREL_SOURCE_MAX_BYTES (never read), or
it has a line end Csound cannot read. Empty when Csound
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
