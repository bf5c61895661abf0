#include "first_block.h"

#include <gtest/gtest.h>

#include <string>

namespace srtsplit {
namespace {

using namespace std::string_literals;

// Each character of text as UTF-16 or UTF-32 code units, little or big end
// first; text is ASCII or Latin-1.
std::string widen(const std::string& text, std::size_t width, bool little) {
  std::string out;
  for (char c : text) {
    std::string unit(width, '\0');
    unit[little ? 0 : width - 1] = c;
    out += unit;
  }
  return out;
}

const std::string kEntry = "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n";

TEST(ClassifyFirstBlock, TellsTheFormsApart) {
  // "Привет" in UTF-16 LE: no byte of its own NUL, yet the entry's ASCII
  // keeps NULs at one place of each pair in at least half of them.
  const std::string cyrillic_le =
      "\x1f\x04\x40\x04\x38\x04\x32\x04\x35\x04"
      "\x42\x04";
  struct Case {
    const char* name;
    std::string block;
    FirstBlock expected;
  } cases[] = {
      {"empty", "", FirstBlock::kText},
      {"ascii", kEntry, FirstBlock::kText},
      {"windows-1252", "1\nt\ncaf\xE9\n", FirstBlock::kText},
      {"a NUL or two is data", "1\nt\na\0b\n\0c\n"s, FirstBlock::kText},
      {"only NULs", std::string(64, '\0'), FirstBlock::kText},
      {"utf-8 mark", "\xEF\xBB\xBF" + kEntry, FirstBlock::kUtf8},
      {"utf-8 mark alone", "\xEF\xBB\xBF", FirstBlock::kUtf8},
      {"utf-8", "1\nt\ncaf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5\n",
       FirstBlock::kUtf8},
      {"utf-8 cut by the block's end", "1\nt\n\xE2\x82", FirstBlock::kUtf8},
      {"overlong", "1\nt\n\xC0\xAF\n", FirstBlock::kText},
      {"surrogate", "1\nt\n\xED\xA0\x80\n", FirstBlock::kText},
      {"past U+10FFFF", "1\nt\n\xF4\x90\x80\x80\n", FirstBlock::kText},
      {"lead without its rest", "1\nt\n\xC3z\n", FirstBlock::kText},
      {"utf-16 le mark", "\xFF\xFE" + widen(kEntry, 2, true),
       FirstBlock::kUtf16Le},
      {"utf-16 be mark", "\xFE\xFF" + widen(kEntry, 2, false),
       FirstBlock::kUtf16Be},
      {"utf-16 le mark alone", "\xFF\xFE", FirstBlock::kUtf16Le},
      {"utf-16 le", widen(kEntry, 2, true), FirstBlock::kUtf16Le},
      {"utf-16 be", widen(kEntry, 2, false), FirstBlock::kUtf16Be},
      {"utf-16 le, cyrillic text", widen(kEntry, 2, true) + cyrillic_le,
       FirstBlock::kUtf16Le},
      {"utf-16 le, cut in a unit", widen(kEntry, 2, true) + "x",
       FirstBlock::kUtf16Le},
      {"utf-32 le mark", "\xFF\xFE\0\0"s + widen(kEntry, 4, true),
       FirstBlock::kUtf32Le},
      {"utf-32 be mark", "\0\0\xFE\xFF"s + widen(kEntry, 4, false),
       FirstBlock::kUtf32Be},
      {"utf-32 le", widen(kEntry, 4, true), FirstBlock::kUtf32Le},
      {"utf-32 be", widen(kEntry, 4, false), FirstBlock::kUtf32Be},
      {"cr-only", "1\r00:00:01,000 --> 00:00:02,000\rHello\r\r",
       FirstBlock::kCrOnly},
      {"cr-only with one lf at the end",
       "\xEF\xBB\xBF"
       "1\rt\rA\r\r\n",
       FirstBlock::kCrOnly},
      {"cr-only, utf-8", "1\rt\rcaf\xC3\xA9\r", FirstBlock::kCrOnly},
      {"one lone cr a line", "1\r\nt\r\na\rb\r\nc\rd\r\n", FirstBlock::kText},
      {"lone crs in one line of a cr lf file", "1\r\nt\r\na\rb\rc\r\n",
       FirstBlock::kText},
      {"a run of crs", "1\r\nt\r\n\r\r\r\r\n", FirstBlock::kText},
      {"cr cr lf ends", "1\r\r\nt\r\r\na\rb\r\r\n", FirstBlock::kText},
      {"two crs before text", "a\rb\rc", FirstBlock::kCrOnly},
      {"a cr at the block's end", "a\rb\r", FirstBlock::kText},
      {"cr lf ends", kEntry + "\r\n", FirstBlock::kText},
  };
  for (const Case& c : cases)
    EXPECT_EQ(classify_first_block(c.block.data(), c.block.size()), c.expected)
        << c.name;
}

}  // namespace
}  // namespace srtsplit
