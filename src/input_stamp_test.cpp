#include "input_stamp.h"

#include <gtest/gtest.h>

namespace srtsplit {
namespace {

TEST(InputChanged, WhenSmallerThanWhatWasReadOrWrittenSinceTheOpen) {
  const InputStamp opened{1000, 42};
  struct Case {
    const char* what;
    InputStamp now;
    std::uint64_t read;
    bool changed;
  } cases[] = {
      {"as it was, half read", {1000, 42}, 500, false},
      {"as it was, all read", {1000, 42}, 1000, false},
      {"cut to what was read", {500, 42}, 500, false},
      {"cut below what was read", {499, 42}, 500, true},
      {"emptied", {0, 43}, 0, true},
      {"added to", {1200, 43}, 500, true},
      {"written over at its size", {1000, 43}, 500, true},
      {"its time set back", {1000, 41}, 500, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(input_changed(opened, c.now, c.read), c.changed) << c.what;
}

}  // namespace
}  // namespace srtsplit
