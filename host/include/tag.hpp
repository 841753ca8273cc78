// The host's list of module tags.
#pragma once
#include <common.hpp>

namespace rack {
namespace tag {

/** Each tag's names, its canonical one first; a tag's id is its index. Ids may change between host versions. */
extern const std::vector<std::vector<std::string>> tagAliases;

/** The id of the tag with that name or alias, ignoring ASCII case; -1 when there is none. */
int findId(const std::string& tag);

} // namespace tag
} // namespace rack
