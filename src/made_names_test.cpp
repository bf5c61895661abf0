#include "made_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace srtsplit {
namespace {

constexpr std::int32_t kMin = INT32_MIN;
constexpr std::int32_t kMax = INT32_MAX;

TEST(MadeNames, KnowsEachNumberAddedAndNoOther) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> numbers;
    std::size_t ranges;
  } cases[] = {
      {"ascending one by one", {1, 2, 3, 4, 5}, 1},
      {"one number again and again", {0, 0, 0, 0}, 1},
      {"a repeat inside the range", {1, 2, 3, 2, 4}, 1},
      {"gaps", {1, 3, 5, 10}, 4},
      {"gaps filled", {1, 3, 5, 2, 4}, 1},
      {"descending one by one", {9, 8, 7, 6}, 1},
      {"joins the next range only", {1, 5, 4}, 2},
      {"before every range", {10, 20, 1}, 3},
      {"between ranges", {1, 2, 10, 11, 5, 6, 3, 4, 7, 8, 9}, 1},
      {"both ends of 32 bits", {kMax, kMin, kMax - 1, kMin + 1, kMax}, 2},
      {"across zero", {-2, -1, 0, 1}, 1},
  };
  for (const Case& c : cases) {
    MadeNames made;
    std::set<std::int32_t> seen;
    for (std::int32_t number : c.numbers) {
      EXPECT_EQ(made.has(number), seen.count(number) == 1)
          << c.name << ": " << number;
      EXPECT_EQ(made.add(number), seen.insert(number).second)
          << c.name << ": " << number;
    }
    // Each number is known, and no number next to one is.
    for (std::int32_t number : seen) {
      EXPECT_TRUE(made.has(number)) << c.name << ": " << number;
      EXPECT_FALSE(MadeNames(made).add(number)) << c.name << ": " << number;
      for (std::int64_t near :
           {std::int64_t{number} - 1, std::int64_t{number} + 1}) {
        if (near < kMin || near > kMax) continue;
        auto neighbour = static_cast<std::int32_t>(near);
        if (seen.count(neighbour)) continue;
        EXPECT_FALSE(made.has(neighbour)) << c.name << ": " << neighbour;
        EXPECT_TRUE(MadeNames(made).add(neighbour))
            << c.name << ": " << neighbour;
      }
    }
    EXPECT_EQ(made.ranges(), c.ranges) << c.name;
  }
}

// A film's hundred thousand entries, numbered in order, hold one range.
TEST(MadeNames, AscendingNumbersStayOneRange) {
  MadeNames made;
  for (std::int32_t number = 1; number <= 100000; ++number)
    ASSERT_TRUE(made.add(number));
  EXPECT_EQ(made.ranges(), 1u);
  EXPECT_FALSE(made.add(99999));
  EXPECT_TRUE(made.add(0));
  EXPECT_EQ(made.ranges(), 1u);
}

}  // namespace
}  // namespace srtsplit
