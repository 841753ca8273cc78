// The files an instrument reads beside its .csd, as its plain text names them:
// what bundle copies into the folder it lays out, where the module compiles
// NAME.csd and Csound looks for them beside it.
#pragma once

#include <string>
#include <vector>

namespace tools {

/** A file a .csd reads by a name relative to the .csd's folder. */
struct CarriedFile {
	/** The file as it lies now: the .csd's folder joined with the name. */
	std::string source;
	/** Its path from the .csd's folder, normalised ("inc/level.inc"): where it goes in a folder laid out for the .csd. */
	std::string relative;
};

/** Finds the files the .csd at csd reads, as far as its text shows them: each file an `#include` names (any
delimiter, `#include "f"` or `#include |f|`), found beside the file that includes it or beside the .csd, and what
that file in turn includes and names; and each double-quoted string of the .csd or an included file that names a
regular file relative to the .csd's folder (a GEN01 table's, diskin2's or soundin's sound file, an image). Comments
(`;` and `//` to the end of the line, C's block comments) are skipped; a name the orchestra builds as it runs is not seen. Returns "" with *files
set, each file once, in the order first named; else the refusal, naming each file that cannot be carried and the
file that names it: an absolute path, or a relative one that leads out of the .csd's folder. Any thread. */
std::string findCarriedFiles(const std::string& csd, std::vector<CarriedFile>* files);

} // namespace tools
