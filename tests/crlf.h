// Expectations are written with LF ends; the program writes CR LF.
#pragma once

#include <string>

namespace srtsplit_test {

inline std::string crlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace srtsplit_test
