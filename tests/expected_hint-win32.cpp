#include "expected.h"

namespace srtsplit_test {

std::string save_as_utf8_means(const std::string&) {
  return "with Notepad's Save As and the encoding UTF-8";
}

}  // namespace srtsplit_test
