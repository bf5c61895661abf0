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

// The console's virtual-key codes that bound the rule's ranges.
namespace virtual_key {
constexpr unsigned short kClear = 0x0C;
constexpr unsigned short kPageUp = 0x21;
constexpr unsigned short kDown = 0x28;
constexpr unsigned short kInsert = 0x2D;
constexpr unsigned short kDelete = 0x2E;
constexpr unsigned short kNumpad0 = 0x60;
constexpr unsigned short kDivide = 0x6F;
constexpr unsigned short kF1 = 0x70;
constexpr unsigned short kF24 = 0x87;
}  // namespace virtual_key

// What the terminal or console itself shows while the wait waits, on a line
// of its own, never on standard output or error: a redirected trace and
// standard error stay as they are. After the key it is cleared with
// kKeyPromptClear, the same on every system: CR, spaces and CR, which every
// terminal and console takes, where escape codes are not.
constexpr char kKeyPrompt[] = "Press a key to close.";
constexpr char kKeyPromptClear[] = "\r                     \r";
static_assert(sizeof kKeyPromptClear == sizeof kKeyPrompt + 2,
              "the clear covers the prompt");

// A key press that yields a character, or a function, cursor, editing or
// keypad key. Releases, other events and modifier or lock keys pressed alone
// are passed over. Ctrl+C yields a character like any other key.
bool ends_key_wait(const ConsoleInput& input);

}  // namespace srtsplit
