#include "key_event.h"

namespace srtsplit {

namespace {

bool is_function_cursor_editing_or_keypad_key(unsigned short key) {
  using namespace virtual_key;
  return key == kClear || (key >= kPageUp && key <= kDown) || key == kInsert ||
         key == kDelete || (key >= kNumpad0 && key <= kDivide) ||
         (key >= kF1 && key <= kF24);
}

}  // namespace

bool ends_key_wait(const ConsoleInput& input) {
  return input.is_key && input.key_down &&
         (input.character != 0 ||
          is_function_cursor_editing_or_keypad_key(input.virtual_key));
}

}  // namespace srtsplit
