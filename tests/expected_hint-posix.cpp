#include "expected.h"

namespace srtsplit_test {

std::string save_as_utf8_means(const std::string& encoding) {
  return "with iconv -f " + encoding + " -t UTF-8";
}

}  // namespace srtsplit_test
