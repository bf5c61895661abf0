#include "made_names.h"

#include <iterator>

namespace srtsplit {

namespace {

// Whether b comes right after a, in wider numbers so that neither end of
// the 32 bits overflows.
bool follows(std::int32_t a, std::int32_t b) {
  return static_cast<std::int64_t>(a) + 1 == b;
}

}  // namespace

bool MadeNames::has(std::int32_t number) const {
  if (last_of_.empty() || number > last_of_.rbegin()->second) return false;
  auto next = last_of_.upper_bound(number);
  return next != last_of_.begin() && number <= std::prev(next)->second;
}

bool MadeNames::add(std::int32_t number) {
  // The usual case, in constant time: the number after the last one.
  if (!last_of_.empty()) {
    auto last = std::prev(last_of_.end());
    if (follows(last->second, number)) {
      last->second = number;
      return true;
    }
    if (number > last->second) {
      last_of_.emplace_hint(last_of_.end(), number, number);
      return true;
    }
  }
  auto next = last_of_.upper_bound(number);
  auto before = next == last_of_.begin() ? last_of_.end() : std::prev(next);
  if (before != last_of_.end() && number <= before->second) return false;
  bool joins_before =
      before != last_of_.end() && follows(before->second, number);
  bool joins_next = next != last_of_.end() && follows(number, next->first);
  if (joins_before && joins_next) {
    before->second = next->second;
    last_of_.erase(next);
  } else if (joins_before) {
    before->second = number;
  } else if (joins_next) {
    std::int32_t last = next->second;
    last_of_.erase(next++);
    last_of_.emplace_hint(next, number, last);
  } else {
    last_of_.emplace_hint(next, number, number);
  }
  return true;
}

}  // namespace srtsplit
