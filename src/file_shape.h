// What the first block of 1.srt shows of the whole file's shape, when one
// cause would make the notes of many entries: judged by simple counts of its
// lines, so that the cause can be said once, before the notes it explains.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace srtsplit {

struct FileShape {
  enum class Kind {
    kSrt,           // nothing to say of the whole file
    kWebVtt,        // its first line is WEBVTT
    kNoArrow,       // no line holds an arrow: perhaps no SRT file at all
    kNoNumbers,     // most timing lines have no number line before them
    kLeadingZeros,  // a number line whose leading zero makes it octal
  };
  Kind kind = Kind::kSrt;
  // For kLeadingZeros: the first such line, its number and its text.
  std::uint64_t line = 0;
  std::string text;
};

// block is the file's first raw bytes, as read.
FileShape judge_file_shape(const char* block, std::size_t size);

// Whether the line holds an arrow: -->, -> or - >, as a timing line does.
bool has_arrow(const char* text, std::size_t size);

}  // namespace srtsplit
