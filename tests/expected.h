// What the program must print and make, written once for every test: the
// end-to-end table, the stress tests and the fuzzer. Expectations are written
// with LF ends; crlf gives the bytes the program writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace srtsplit_test {

// The most characters one read of a line takes; a longer line is traced in
// pieces of this size.
constexpr std::size_t kPiece = 999;

inline std::string crlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// An entry's file name, by the C library's own "%04i.txt".
inline std::string file_name(std::int32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "%04i.txt", number);
  return name;
}

// The trace of an entry before its text lines.
inline std::string entry_trace(std::int32_t number) {
  return "START1\n[" + std::to_string(number) + "]\n" + file_name(number) +
         "\n";
}

// The trace of one piece: START2 with its first byte's signed value, then
// the piece itself.
inline std::string piece_trace(const std::string& piece) {
  return "START2 [" + std::to_string(static_cast<signed char>(piece[0])) +
         "]\n" + piece;
}

// The trace of a whole text line, with its LF if it has one, piece by piece.
inline std::string line_trace(const std::string& line) {
  std::string out;
  for (std::size_t at = 0; at < line.size(); at += kPiece)
    out += piece_trace(line.substr(at, kPiece));
  return out;
}

}  // namespace srtsplit_test
