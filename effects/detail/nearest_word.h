#pragma once

#include <string_view>
#include <vector>

namespace nimbrel {

// The word of known closest to word by edit distance (insertions, deletions, substitutions),
// if it is close enough to be a likely typo: at most a third of word's length away, and at
// least one edit of two allowed. Empty when none is; the first of equally close words wins.
std::string_view NearestWord(std::string_view word, const std::vector<std::string_view>& known);

}  // namespace nimbrel
