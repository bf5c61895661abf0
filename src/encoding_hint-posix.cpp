#include "encoding_hint.h"

namespace srtsplit {

std::string utf8_save_means(const std::string& encoding) {
  return "with iconv -f " + encoding + " -t UTF-8";
}

}  // namespace srtsplit
