#include "encoding_hint.h"

namespace srtsplit {

// Notepad is on every Windows, and opens UTF-16 files.
std::string utf8_save_means(const std::string&) {
  return "with Notepad's Save As and the encoding UTF-8";
}

}  // namespace srtsplit
