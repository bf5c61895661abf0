// How a user of this system saves a file as UTF-8, for the hint on a 1.srt
// that is UTF-16 or UTF-32.
#pragma once

#include <string>

namespace srtsplit {

// The means, worded to follow "save it as UTF-8, for example ", for a file
// in encoding (such as "UTF-16LE").
std::string utf8_save_means(const std::string& encoding);

}  // namespace srtsplit
