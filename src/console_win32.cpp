#include <windows.h>

#include "console.h"
#include "key_event.h"

namespace srtsplit {

namespace {

static_assert(virtual_key::kClear == VK_CLEAR &&
                  virtual_key::kPageUp == VK_PRIOR &&
                  virtual_key::kDown == VK_DOWN &&
                  virtual_key::kInsert == VK_INSERT &&
                  virtual_key::kDelete == VK_DELETE &&
                  virtual_key::kNumpad0 == VK_NUMPAD0 &&
                  virtual_key::kDivide == VK_DIVIDE &&
                  virtual_key::kF1 == VK_F1 && virtual_key::kF24 == VK_F24,
              "the key rule's codes are the console's");

// What Ctrl+Break or closing the window during the wait needs to put the
// console back.
HANDLE console_in = INVALID_HANDLE_VALUE;
DWORD saved_mode = 0;

BOOL WINAPI restore_mode(DWORD) {
  SetConsoleMode(console_in, saved_mode);
  return FALSE;  // the program still ends as it would have
}

ConsoleInput as_console_input(const INPUT_RECORD& record) {
  ConsoleInput input;
  if (record.EventType == KEY_EVENT) {
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    input.is_key = true;
    input.key_down = key.bKeyDown != FALSE;
    input.virtual_key = key.wVirtualKeyCode;
    input.character = key.uChar.AsciiChar;
  }
  return input;
}

}  // namespace

bool stdout_is_terminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != FALSE;
}

void wait_for_key() {
  // The console itself, whatever standard input is.
  HANDLE console = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return;
  DWORD mode;
  if (!GetConsoleMode(console, &mode)) {
    CloseHandle(console);
    return;
  }
  console_in = console;
  saved_mode = mode;
  SetConsoleCtrlHandler(restore_mode, TRUE);

  // Mode 0: no echo, no line editing, and Ctrl+C arrives as a key.
  if (SetConsoleMode(console, 0)) {
    INPUT_RECORD record;
    DWORD count;
    while (ReadConsoleInputA(console, &record, 1, &count)) {
      if (count == 1 && ends_key_wait(as_console_input(record))) break;
    }
  }

  SetConsoleMode(console, saved_mode);
  SetConsoleCtrlHandler(restore_mode, FALSE);
  console_in = INVALID_HANDLE_VALUE;
  CloseHandle(console);
}

}  // namespace srtsplit
