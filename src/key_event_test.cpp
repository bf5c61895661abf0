#include "key_event.h"

#include <gtest/gtest.h>

namespace srtsplit {
namespace {

using namespace virtual_key;

// Keys the cases press that the rule itself does not name.
constexpr unsigned short kReturn = 0x0D;
constexpr unsigned short kShift = 0x10;
constexpr unsigned short kControl = 0x11;
constexpr unsigned short kAlt = 0x12;
constexpr unsigned short kPause = 0x13;
constexpr unsigned short kCapsLock = 0x14;
constexpr unsigned short kEscape = 0x1B;
constexpr unsigned short kPageDown = 0x22;
constexpr unsigned short kEnd = 0x23;
constexpr unsigned short kHome = 0x24;
constexpr unsigned short kLeft = 0x25;
constexpr unsigned short kUp = 0x26;
constexpr unsigned short kRight = 0x27;
constexpr unsigned short kSelect = 0x29;
constexpr unsigned short kLeftWindows = 0x5B;
constexpr unsigned short kRightWindows = 0x5C;
constexpr unsigned short kNumpad9 = 0x69;
constexpr unsigned short kMultiply = 0x6A;
constexpr unsigned short kNumLock = 0x90;
constexpr unsigned short kScrollLock = 0x91;

ConsoleInput key_down(unsigned short key, char character = 0) {
  return {true, true, key, character};
}

ConsoleInput key_up(unsigned short key, char character = 0) {
  return {true, false, key, character};
}

TEST(EndsKeyWait, FollowsTheKeyRules) {
  struct Case {
    const char* what;
    ConsoleInput input;
    bool ends;
  } cases[] = {
      {"letter", key_down('A', 'a'), true},
      {"Ctrl+C", key_down('C', '\x03'), true},
      {"Enter", key_down(kReturn, '\r'), true},
      {"Escape", key_down(kEscape, '\x1b'), true},
      {"letter of the upper half", key_down(0xDE, '\xE9'), true},
      {"F1", key_down(kF1), true},
      {"F24", key_down(kF24), true},
      {"Page Up", key_down(kPageUp), true},
      {"Page Down", key_down(kPageDown), true},
      {"Left", key_down(kLeft), true},
      {"Up", key_down(kUp), true},
      {"Right", key_down(kRight), true},
      {"Down", key_down(kDown), true},
      {"Home", key_down(kHome), true},
      {"End", key_down(kEnd), true},
      {"Insert", key_down(kInsert), true},
      {"Delete", key_down(kDelete), true},
      {"Clear", key_down(kClear), true},
      {"keypad 0 with no character", key_down(kNumpad0), true},
      {"keypad 9", key_down(kNumpad9), true},
      {"keypad *", key_down(kMultiply), true},
      {"keypad /", key_down(kDivide), true},
      {"letter released", key_up('A', 'a'), false},
      {"F1 released", key_up(kF1), false},
      {"Shift", key_down(kShift), false},
      {"Ctrl", key_down(kControl), false},
      {"Alt", key_down(kAlt), false},
      {"Caps Lock", key_down(kCapsLock), false},
      {"Num Lock", key_down(kNumLock), false},
      {"Scroll Lock", key_down(kScrollLock), false},
      {"left Windows key", key_down(kLeftWindows), false},
      {"right Windows key", key_down(kRightWindows), false},
      {"Pause", key_down(kPause), false},
      {"Select, just past the cursor keys", key_down(kSelect), false},
      {"just past F24", key_down(static_cast<unsigned short>(kF24 + 1)), false},
      {"dead key", key_down(0xBA), false},
      {"mouse, focus, menu or size event", ConsoleInput{}, false},
      {"other event with key fields set", {false, true, kF1, 'a'}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ends_key_wait(c.input), c.ends) << c.what;
}

}  // namespace
}  // namespace srtsplit
