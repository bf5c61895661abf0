// Which console input ends the key wait. The rule is kept apart from the
// console, in plain types, so that it is tested on every platform.
#pragma once

namespace srtsplit {

// One record of console input, reduced to what the rule looks at.
struct ConsoleInput {
  // A keyboard event, not a mouse, focus, menu or size one.
  bool is_key = false;
  bool key_down = false;
  unsigned short virtual_key = 0;
  char character = 0;  // 0 when the key yields none
};

// The console's virtual-key codes that matter to the rule.
namespace virtual_key {
constexpr unsigned short kClear = 0x0C;
constexpr unsigned short kReturn = 0x0D;
constexpr unsigned short kShift = 0x10;
constexpr unsigned short kControl = 0x11;
constexpr unsigned short kAlt = 0x12;
constexpr unsigned short kPause = 0x13;
constexpr unsigned short kCapsLock = 0x14;
constexpr unsigned short kEscape = 0x1B;
constexpr unsigned short kPageUp = 0x21;
constexpr unsigned short kPageDown = 0x22;
constexpr unsigned short kEnd = 0x23;
constexpr unsigned short kHome = 0x24;
constexpr unsigned short kLeft = 0x25;
constexpr unsigned short kUp = 0x26;
constexpr unsigned short kRight = 0x27;
constexpr unsigned short kDown = 0x28;
constexpr unsigned short kSelect = 0x29;
constexpr unsigned short kInsert = 0x2D;
constexpr unsigned short kDelete = 0x2E;
constexpr unsigned short kLeftWindows = 0x5B;
constexpr unsigned short kRightWindows = 0x5C;
constexpr unsigned short kNumpad0 = 0x60;
constexpr unsigned short kNumpad9 = 0x69;
constexpr unsigned short kMultiply = 0x6A;
constexpr unsigned short kDivide = 0x6F;
constexpr unsigned short kF1 = 0x70;
constexpr unsigned short kF24 = 0x87;
constexpr unsigned short kNumLock = 0x90;
constexpr unsigned short kScrollLock = 0x91;
}  // namespace virtual_key

// A key press that yields a character, or a function, cursor, editing or
// keypad key. Releases, other events and modifier or lock keys pressed alone
// are passed over. Ctrl+C yields a character like any other key.
bool ends_key_wait(const ConsoleInput& input);

}  // namespace srtsplit
