#include "input_form.h"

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

TEST(ClassifyInputForm, TellsTheFormsApart) {
  // "Привет" in UTF-16 LE: no byte of its own NUL, yet the entry's ASCII
  // keeps NULs at one place of each pair in at least half of them.
  const std::string cyrillic_le =
      "\x1f\x04\x40\x04\x38\x04\x32\x04\x35\x04"
      "\x42\x04";
  struct Case {
    const char* name;
    std::string block;
    InputForm expected;
  } cases[] = {
      {"empty", "", InputForm::kText},
      {"ascii", kEntry, InputForm::kText},
      {"windows-1252", "1\nt\ncaf\xE9\n", InputForm::kText},
      {"a NUL or two is data", "1\nt\na\0b\n\0c\n"s, InputForm::kText},
      {"only NULs", std::string(64, '\0'), InputForm::kText},
      {"utf-8 mark", "\xEF\xBB\xBF" + kEntry, InputForm::kUtf8},
      {"utf-8 mark alone", "\xEF\xBB\xBF", InputForm::kUtf8},
      {"utf-8", "1\nt\ncaf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5\n",
       InputForm::kUtf8},
      {"utf-8 cut by the block's end", "1\nt\n\xE2\x82", InputForm::kUtf8},
      {"overlong", "1\nt\n\xC0\xAF\n", InputForm::kText},
      {"surrogate", "1\nt\n\xED\xA0\x80\n", InputForm::kText},
      {"past U+10FFFF", "1\nt\n\xF4\x90\x80\x80\n", InputForm::kText},
      {"lead without its rest", "1\nt\n\xC3z\n", InputForm::kText},
      {"utf-16 le mark", "\xFF\xFE" + widen(kEntry, 2, true),
       InputForm::kUtf16Le},
      {"utf-16 be mark", "\xFE\xFF" + widen(kEntry, 2, false),
       InputForm::kUtf16Be},
      {"utf-16 le mark alone", "\xFF\xFE", InputForm::kUtf16Le},
      {"utf-16 le", widen(kEntry, 2, true), InputForm::kUtf16Le},
      {"utf-16 be", widen(kEntry, 2, false), InputForm::kUtf16Be},
      {"utf-16 le, cyrillic text", widen(kEntry, 2, true) + cyrillic_le,
       InputForm::kUtf16Le},
      {"utf-16 le, cut in a unit", widen(kEntry, 2, true) + "x",
       InputForm::kUtf16Le},
      {"utf-32 le mark", "\xFF\xFE\0\0"s + widen(kEntry, 4, true),
       InputForm::kUtf32Le},
      {"utf-32 be mark", "\0\0\xFE\xFF"s + widen(kEntry, 4, false),
       InputForm::kUtf32Be},
      {"utf-32 le", widen(kEntry, 4, true), InputForm::kUtf32Le},
      {"utf-32 be", widen(kEntry, 4, false), InputForm::kUtf32Be},
      {"cr-only", "1\r00:00:01,000 --> 00:00:02,000\rHello\r\r",
       InputForm::kCrOnly},
      {"cr-only with one lf at the end",
       "\xEF\xBB\xBF"
       "1\rt\rA\r\r\n",
       InputForm::kCrOnly},
      {"cr-only, utf-8", "1\rt\rcaf\xC3\xA9\r", InputForm::kCrOnly},
      {"one lone cr a line", "1\r\nt\r\na\rb\r\nc\rd\r\n", InputForm::kText},
      {"lone crs in one line of a cr lf file", "1\r\nt\r\na\rb\rc\r\n",
       InputForm::kText},
      {"a run of crs", "1\r\nt\r\n\r\r\r\r\n", InputForm::kText},
      {"cr cr lf ends", "1\r\r\nt\r\r\na\rb\r\r\n", InputForm::kText},
      {"two crs before text", "a\rb\rc", InputForm::kCrOnly},
      {"a cr at the block's end", "a\rb\r", InputForm::kText},
      {"cr lf ends", kEntry + "\r\n", InputForm::kText},
  };
  for (const Case& c : cases)
    EXPECT_EQ(classify_input_form(c.block.data(), c.block.size()), c.expected)
        << c.name;
}

}  // namespace
}  // namespace srtsplit
