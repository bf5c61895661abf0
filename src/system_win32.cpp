// Files and standard streams through the Windows API itself, as raw bytes:
// the program's own text mode is the only one, so LF never becomes CR CR LF.
#include <windows.h>

#include <cstring>

#include "console.h"
#include "system.h"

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
  bool trace_is_terminal() override { return stdout_is_terminal(); }
  void wait_for_key() override { srtsplit::wait_for_key(); }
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
