// Files, standard streams and the console of Windows, through the Windows API
// itself, as raw bytes: the program's own text mode is the only one, so LF
// never becomes CR CR LF.
#include <windows.h>

#include <cstring>

#include "key_event.h"
#include "platform.h"

namespace srtsplit {

namespace {

// One ReadFile or WriteFile moves at most this many bytes.
constexpr std::size_t kMaxTransfer = 1 << 30;

bool write_all(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD wanted =
        static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer);
    DWORD written = 0;
    if (!WriteFile(handle, data, wanted, &written, nullptr) || written == 0)
      return false;
    data += written;
    size -= written;
  }
  return true;
}

class FileInput : public InputFile {
 public:
  explicit FileInput(HANDLE handle) : handle_(handle) {}
  ~FileInput() override { CloseHandle(handle_); }

  long read(char* data, std::size_t size) override {
    DWORD wanted =
        static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer);
    DWORD count = 0;
    if (!ReadFile(handle_, data, wanted, &count, nullptr)) return -1;
    return static_cast<long>(count);
  }

 private:
  HANDLE handle_;
};

class FileOutput : public OutputFile {
 public:
  explicit FileOutput(HANDLE handle) : handle_(handle) {}
  ~FileOutput() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  bool write(const char* data, std::size_t size) override {
    return write_all(handle_, data, size);
  }

  bool close() override {
    BOOL closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed != FALSE;
  }

 private:
  HANDLE handle_;
};

class StandardStream : public ByteSink {
 public:
  explicit StandardStream(DWORD which) : which_(which) {}
  bool write(const char* data, std::size_t size) override {
    return write_all(GetStdHandle(which_), data, size);
  }

 private:
  DWORD which_;
};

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

void wait_at_console() {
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

class SystemPlatform : public Platform {
 public:
  std::unique_ptr<InputFile> open_input(const char* name) override {
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open: it is no
    // input.
    HANDLE handle =
        CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<FileInput>(handle);
  }

  std::unique_ptr<OutputFile> create_output(const char* name) override {
    HANDLE handle =
        CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<FileOutput>(handle);
  }

  ByteSink& trace() override { return stdout_; }
  bool trace_is_terminal() override {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != FALSE;
  }
  void wait_for_key() override { wait_at_console(); }
  void report_error(const char* message) override {
    stderr_.write(message, std::strlen(message));
  }

 private:
  StandardStream stdout_{STD_OUTPUT_HANDLE};
  StandardStream stderr_{STD_ERROR_HANDLE};
};

}  // namespace

std::unique_ptr<Platform> system_platform() {
  return std::make_unique<SystemPlatform>();
}

}  // namespace srtsplit
