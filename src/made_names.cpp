#include "made_names.h"

#include <algorithm>
#include <iterator>

namespace srtsplit {

namespace {

// Whether b comes right after a, in wider numbers so that neither end of
// the 32 bits overflows.
bool follows(std::int32_t a, std::int32_t b) {
  return static_cast<std::int64_t>(a) + 1 == b;
}

// The first of the ranges that starts after number.
template <typename Ranges>
auto first_after(Ranges& ranges, std::int32_t number) {
  return std::upper_bound(ranges.begin(), ranges.end(), number,
                          [](std::int32_t value, const auto& range) {
                            return value < range.first;
                          });
}

}  // namespace

bool MadeNames::has(std::int32_t number) const {
  if (ranges_.empty() || number > ranges_.back().last) return false;
  auto next = first_after(ranges_, number);
  return next != ranges_.begin() && number <= std::prev(next)->last;
}

bool MadeNames::add(std::int32_t number) {
  // The usual case, in constant time: the number after the last one.
  if (!ranges_.empty()) {
    Range& last = ranges_.back();
    if (follows(last.last, number)) {
      last.last = number;
      return true;
    }
    if (number > last.last) {
      ranges_.push_back({number, number});
      return true;
    }
  }
  auto next = first_after(ranges_, number);
  bool has_before = next != ranges_.begin();
  if (has_before && number <= std::prev(next)->last) return false;
  bool joins_before = has_before && follows(std::prev(next)->last, number);
  bool joins_next = next != ranges_.end() && follows(number, next->first);
  if (joins_before && joins_next) {
    std::prev(next)->last = next->last;
    ranges_.erase(next);
  } else if (joins_before) {
    std::prev(next)->last = number;
  } else if (joins_next) {
    next->first = number;
  } else {
    ranges_.insert(next, {number, number});
  }
  return true;
}

}  // namespace srtsplit
