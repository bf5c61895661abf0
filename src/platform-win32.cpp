// Files, standard streams and the console of Windows, through the Windows API
// itself, as raw bytes: the program's own text mode is the only one, so LF
// never becomes CR CR LF.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <initializer_list>
#include <string>
#include <vector>

#include "key_event.h"
#include "platform.h"

namespace srtsplit {

namespace {

// One ReadFile or WriteFile moves at most this many bytes.
constexpr std::size_t kMaxTransfer = 1 << 30;

// The program's text is UTF-8 inside; the system's is UTF-16.
std::string utf8_of(const wchar_t* text, int size) {
  if (size <= 0) return {};
  int bytes =
      WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
  std::string utf8(bytes > 0 ? bytes : 0, '\0');
  if (bytes > 0)
    WideCharToMultiByte(CP_UTF8, 0, text, size, &utf8[0], bytes, nullptr,
                        nullptr);
  return utf8;
}

std::wstring utf16_of(const std::string& text) {
  int size = static_cast<int>(text.size());
  int chars = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring utf16(chars > 0 ? chars : 0, L'\0');
  if (chars > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, &utf16[0], chars);
  return utf16;
}

// What a file or a pipe takes: the ANSI code page, as Windows's own tools
// write it. A character it lacks becomes '?'.
std::string ansi_of(const std::wstring& text) {
  int size = static_cast<int>(text.size());
  int bytes = WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0,
                                  nullptr, nullptr);
  std::string ansi(bytes > 0 ? bytes : 0, '\0');
  if (bytes > 0)
    WideCharToMultiByte(CP_ACP, 0, text.data(), size, &ansi[0], bytes, nullptr,
                        nullptr);
  return ansi;
}

// The system's words for an error, in English where the system has them,
// else in its own language, as one line.
std::string system_message(DWORD error) {
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER |
                      FORMAT_MESSAGE_FROM_SYSTEM |
                      FORMAT_MESSAGE_IGNORE_INSERTS;
  wchar_t* text = nullptr;
  DWORD size = 0;
  for (WORD language : {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                        MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)}) {
    size = FormatMessageW(flags, nullptr, error, language,
                          reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (size != 0) break;
  }
  if (size == 0) return "error " + std::to_string(error);
  std::string message = utf8_of(text, static_cast<int>(size));
  LocalFree(text);
  // The messages end with a line end of their own, and a few hold more: the
  // line has its own end, and must stay one line.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
    message.pop_back();
  message.erase(std::remove(message.begin(), message.end(), '\r'),
                message.end());
  std::replace(message.begin(), message.end(), '\n', ' ');
  return message;
}

// Writes all of data; 0, or the error of the write that failed.
DWORD write_all(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD wanted =
        static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer);
    DWORD written = 0;
    if (!WriteFile(handle, data, wanted, &written, nullptr))
      return GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    data += written;
    size -= written;
  }
  return 0;
}

class FileInput : public InputFile {
 public:
  explicit FileInput(HANDLE handle) : handle_(handle) {}
  ~FileInput() override { CloseHandle(handle_); }

  long read(char* data, std::size_t size) override {
    DWORD wanted =
        static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer);
    DWORD count = 0;
    if (!ReadFile(handle_, data, wanted, &count, nullptr)) {
      error_ = GetLastError();
      return -1;
    }
    return static_cast<long>(count);
  }

  std::string failure() const override { return system_message(error_); }

 private:
  HANDLE handle_;
  DWORD error_ = 0;
};

class FileOutput : public OutputFile {
 public:
  explicit FileOutput(HANDLE handle) : handle_(handle) {}
  ~FileOutput() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  bool write(const char* data, std::size_t size) override {
    DWORD error = write_all(handle_, data, size);
    if (error != 0 && error_ == 0) error_ = error;
    return error == 0;
  }

  bool close() override {
    BOOL closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    if (!closed && error_ == 0) error_ = GetLastError();
    return closed && error_ == 0;
  }

  std::string failure() const override { return system_message(error_); }

 private:
  HANDLE handle_;
  DWORD error_ = 0;
};

class StandardStream : public ByteSink {
 public:
  // A program started without this stream has no handle for it (NULL, or
  // INVALID_HANDLE_VALUE): it then takes nothing, and says so.
  explicit StandardStream(DWORD which) : handle_(GetStdHandle(which)) {
    if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) {
      handle_ = INVALID_HANDLE_VALUE;
      error_ = ERROR_INVALID_HANDLE;
    }
  }

  bool write(const char* data, std::size_t size) override {
    if (error_ == 0) error_ = write_all(handle_, data, size);
    return error_ == 0;
  }

  std::string failure() const override { return system_message(error_); }

  // INVALID_HANDLE_VALUE when there is none.
  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
  DWORD error_;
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

// What Ctrl+Break, closing the window, logoff or shutdown during the wait
// need: the trace to write out and the console to put back. The system runs
// the control handler on a thread of its own, so all of this is set before
// the handler is installed, and whichever thread takes `waiting` first ends
// the wait: the handler, or the waiting thread once it has its key. The other
// leaves the console handle, the mode and the held trace alone.
HANDLE wait_console = INVALID_HANDLE_VALUE;
DWORD wait_saved_mode = 0;
HANDLE wait_trace = INVALID_HANDLE_VALUE;
const char* wait_held = nullptr;
std::size_t wait_held_size = 0;
std::atomic<bool> waiting{false};

BOOL WINAPI end_wait(DWORD) {
  // The key came first: the program is ending already, and writes its trace
  // itself. Blocking here could hold the system's handler lock, which the
  // waiting thread needs to remove this handler.
  if (!waiting.exchange(false)) return TRUE;
  if (wait_trace != INVALID_HANDLE_VALUE)
    write_all(wait_trace, wait_held, wait_held_size);
  SetConsoleMode(wait_console, wait_saved_mode);
  return FALSE;  // the system's own handler ends the program as it would have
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

void wait_at_console(HANDLE trace, const char* held, std::size_t held_size) {
  // A console without a window (CREATE_NO_WINDOW) can't be seen or typed
  // into: waiting there would never end.
  if (GetConsoleWindow() == nullptr) return;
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
  wait_console = console;
  wait_saved_mode = mode;
  wait_trace = trace;
  wait_held = held;
  wait_held_size = held_size;
  waiting = true;
  // Without the handler the wait still works; only an ending event would
  // then lose the held trace.
  bool handler = SetConsoleCtrlHandler(end_wait, TRUE) != FALSE;

  // Mode 0: no echo, no line editing, and Ctrl+C arrives as a key.
  if (SetConsoleMode(console, 0)) {
    INPUT_RECORD record;
    DWORD count;
    while (ReadConsoleInputA(console, &record, 1, &count)) {
      if (count == 1 && ends_key_wait(as_console_input(record))) break;
    }
    // The rest of a paste, a held key or a key's release must not reach the
    // shell, where a pasted line end would run a command.
    FlushConsoleInputBuffer(console);
  }

  if (!waiting.exchange(false)) {
    // The handler took the wait: it writes the held trace, which must not go
    // out twice, and the system ends the program.
    Sleep(INFINITE);
  }
  SetConsoleMode(console, wait_saved_mode);
  if (handler) SetConsoleCtrlHandler(end_wait, FALSE);
  wait_console = INVALID_HANDLE_VALUE;
  CloseHandle(console);
}

// A file by its identity, whatever names or links lead to it.
struct FileIdentity {
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;

  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && index_high == other.index_high &&
           index_low == other.index_low;
  }
};

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// Writes all of text at a console, which shows it whatever its code page.
void write_console(HANDLE console, const std::wstring& text) {
  const wchar_t* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    // Consoles take a limited amount at a time.
    DWORD wanted = static_cast<DWORD>(size < 8192 ? size : 8192);
    DWORD written = 0;
    if (!WriteConsoleW(console, data, wanted, &written, nullptr) ||
        written == 0)
      return;
    data += written;
    size -= written;
  }
}

// The console's output code page from before the run set it to UTF-8, to
// put back once; 0 when there is none to put back. A console event may end
// the program on a thread of its own, so whichever thread takes it first
// puts it back.
std::atomic<UINT> code_page_to_restore{0};

void restore_code_page() {
  UINT code_page = code_page_to_restore.exchange(0);
  if (code_page != 0) SetConsoleOutputCP(code_page);
}

// Runs for an event that ends the program (Ctrl+C, Ctrl+Break, closing the
// window, logoff, shutdown), after the key wait's own handler, so that the
// console the program leaves shows its programs as before.
BOOL WINAPI restore_code_page_and_end(DWORD) {
  restore_code_page();
  return FALSE;  // the system's own handler ends the program
}

class SystemPlatform : public Platform {
 public:
  SystemPlatform() = default;
  SystemPlatform(const SystemPlatform&) = delete;
  SystemPlatform& operator=(const SystemPlatform&) = delete;
  ~SystemPlatform() override {
    restore_code_page();
    if (code_page_handler_)
      SetConsoleCtrlHandler(restore_code_page_and_end, FALSE);
  }

  std::unique_ptr<InputFile> open_input(const char* name) override {
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open: it is no
    // input. FILE_SHARE_DELETE lets Explorer rename or delete 1.srt while
    // the window waits.
    HANDLE handle =
        CreateFileA(name, GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return fail(GetLastError());
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
      return fail(GetLastError(), handle);
    input_ = identity_of(info);
    have_input_ = true;
    return std::make_unique<FileInput>(handle);
  }

  std::unique_ptr<OutputFile> create_output(const char* name) override {
    return open_checked(name, false);
  }

  std::unique_ptr<OutputFile> append_output(const char* name) override {
    return open_checked(name, true);
  }

  OpenFailure open_failure() const override { return open_failure_; }

  ByteSink& trace() override { return stdout_; }
  bool trace_is_terminal() override {
    DWORD mode;
    return GetConsoleMode(stdout_.handle(), &mode) != FALSE;
  }
  void wait_for_key(const char* held, std::size_t held_size) override {
    wait_at_console(stdout_.handle(), held, held_size);
    restore_code_page();
  }
  void report_error(const std::string& line) override {
    std::wstring text = utf16_of(line) + L"\r\n";
    DWORD mode;
    if (GetConsoleMode(stderr_.handle(), &mode)) {
      write_console(stderr_.handle(), text);
    } else {
      std::string bytes = ansi_of(text);
      stderr_.write(bytes.data(), bytes.size());
    }
  }
  std::string current_folder() override {
    std::wstring folder(MAX_PATH, L'\0');
    for (;;) {
      DWORD size =
          GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), &folder[0]);
      if (size == 0) return {};
      // Too small, the size returned counts the final null.
      if (size < folder.size()) return utf8_of(folder.data(), size);
      folder.resize(size);
    }
  }
  std::vector<std::string> file_names() override {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(L"*", &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        names.push_back(utf8_of(
            found.cFileName, static_cast<int>(std::wcslen(found.cFileName))));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
  }
  // The trace's bytes stay as they are: the console is told to show them as
  // UTF-8, and put back at the end. A file or a pipe takes them as they are.
  void trace_text_is_utf8() override {
    if (!trace_is_terminal() || code_page_handler_) return;
    UINT code_page = GetConsoleOutputCP();
    if (code_page == 0 || code_page == CP_UTF8) return;
    // The handler first: no event may leave the console changed.
    code_page_handler_ =
        SetConsoleCtrlHandler(restore_code_page_and_end, TRUE) != FALSE;
    if (!code_page_handler_) return;
    code_page_to_restore = code_page;
    if (!SetConsoleOutputCP(CP_UTF8)) code_page_to_restore = 0;
  }

 private:
  // Opened without emptying it, so that a file that exists can be looked at
  // first; a new one costs nothing more. GENERIC_READ as well, as network
  // shares want it. An existing file is then emptied, or, to append, written
  // from its end.
  std::unique_ptr<OutputFile> open_checked(const char* name, bool append) {
    HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return fail(GetLastError());
    if (GetLastError() != ERROR_ALREADY_EXISTS)
      return std::make_unique<FileOutput>(handle);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
      return fail(GetLastError(), handle);
    // A link to the input: emptying it would lose what is still to be read.
    if (have_input_ && identity_of(info) == input_) {
      CloseHandle(handle);
      open_failure_ = {OpenFailure::Kind::kIsInput, {}};
      return nullptr;
    }
    if (append) {
      LARGE_INTEGER end{};
      if (!SetFilePointerEx(handle, end, nullptr, FILE_END))
        return fail(GetLastError(), handle);
    } else if ((info.nFileSizeHigh != 0 || info.nFileSizeLow != 0) &&
               !SetEndOfFile(handle)) {  // just opened, it is at offset 0
      return fail(GetLastError(), handle);
    }
    return std::make_unique<FileOutput>(handle);
  }

  // Records why an open failed, closing what it had opened.
  std::nullptr_t fail(DWORD error, HANDLE handle = INVALID_HANDLE_VALUE) {
    bool missing =
        error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    open_failure_ = {
        missing ? OpenFailure::Kind::kMissing : OpenFailure::Kind::kSystem,
        system_message(error)};
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return nullptr;
  }

  StandardStream stdout_{STD_OUTPUT_HANDLE};
  StandardStream stderr_{STD_ERROR_HANDLE};
  bool code_page_handler_ = false;
  OpenFailure open_failure_;
  bool have_input_ = false;
  FileIdentity input_;
};

}  // namespace

std::unique_ptr<Platform> system_platform() {
  return std::make_unique<SystemPlatform>();
}

}  // namespace srtsplit
