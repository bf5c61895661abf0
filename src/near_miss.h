// What a folder without 1.srt most likely holds instead: a name gone wrong
// on its way to 1.srt.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace srtsplit {

// What to do, in one line, when the folder's files have these names: which
// file to rename or copy to 1.srt. Empty when no name looks meant for it.
std::string near_miss_advice(std::vector<std::string> names);

// text as part of one line: each control character shows as '?'.
std::string one_line(std::string_view text);

}  // namespace srtsplit
