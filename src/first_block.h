// What the first block of 1.srt says about the whole file: whether it is
// text that splits, UTF-8 among it, or a form that the line rules can't read.
#pragma once

#include <cstddef>

namespace srtsplit {

enum class FirstBlock {
  kText,
  kUtf8,
  kUtf16Le,
  kUtf16Be,
  kUtf32Le,
  kUtf32Be,
  kCrOnly
};

// kUtf8: a UTF-8 byte-order mark, or valid UTF-8 with bytes above 0x7F;
// kText: anything else that splits.
FirstBlock classify_first_block(const char* data, std::size_t size);

}  // namespace srtsplit
