#include <io.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <system_error>
#include <thread>

#include "program_runner.h"
#include "start_program-win32.h"

namespace srtsplit_test {

namespace fs = std::filesystem;

namespace {

// A handle the child inherits, closed here when this goes.
class Inherited {
 public:
  explicit Inherited(HANDLE handle) : handle_(handle) {}
  ~Inherited() {
    if (ok()) CloseHandle(handle_);
  }
  Inherited(const Inherited&) = delete;
  Inherited& operator=(const Inherited&) = delete;

  HANDLE get() const { return handle_; }
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE && handle_; }

 private:
  HANDLE handle_;
};

HANDLE open_inherited(const fs::path& path, DWORD access, DWORD creation) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     &inherit, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE inherited_copy(int fd) {
  HANDLE copy = INVALID_HANDLE_VALUE;
  HANDLE original = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (original == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(),
                       &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return INVALID_HANDLE_VALUE;
  return copy;
}

// Standard output as the options want it; null or INVALID_HANDLE_VALUE are
// handed on as they are.
HANDLE standard_output(const fs::path& work, const fs::path& out, int stdout_fd,
                       const StartOptions& options) {
  using Output = StartOptions::Output;
  using Kind = Redirection::Kind;
  if (stdout_fd >= 0) return inherited_copy(stdout_fd);
  const fs::path redirected = work / options.redirection.file;
  switch (options.redirection.kind) {
    case Kind::kEmptying:
      return open_inherited(redirected, GENERIC_WRITE, CREATE_ALWAYS);
    case Kind::kAdding:
      return open_inherited(
          redirected, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
          OPEN_ALWAYS);
    case Kind::kPipeAdding:  // run() makes the pipe
    case Kind::kNone:
      break;
  }
  switch (options.stdout_kind) {
    case Output::kNone:
      return nullptr;
    case Output::kInvalid:
      return INVALID_HANDLE_VALUE;
    case Output::kReadOnly: {
      HANDLE made = open_inherited(out, GENERIC_WRITE, CREATE_ALWAYS);
      if (made == INVALID_HANDLE_VALUE) return made;
      CloseHandle(made);
      return open_inherited(out, GENERIC_READ, OPEN_EXISTING);
    }
    case Output::kFile:
      break;
  }
  return open_inherited(out, GENERIC_WRITE, CREATE_ALWAYS);
}

// The reader at a pipe's end, as `cat >> file` would be: it adds what it
// reads to the file, up to kMostRedirectedBytes, and reads on to the end.
void add_to(HANDLE from, const fs::path& file) {
  HANDLE to =
      CreateFileW(file.c_str(), FILE_APPEND_DATA,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::uintmax_t added = 0;
  char block[4096];
  DWORD count = 0;
  while (ReadFile(from, block, sizeof block, &count, nullptr) && count > 0) {
    DWORD written = 0;
    if (to != INVALID_HANDLE_VALUE && added < kMostRedirectedBytes &&
        WriteFile(to, block, count, &written, nullptr))
      added += written;
  }
  if (to != INVALID_HANDLE_VALUE) CloseHandle(to);
}

// Waits for the program to end; one that writes more than
// kMostRedirectedBytes into the file is ended first.
void wait_bounded(HANDLE process, const fs::path& file) {
  while (WaitForSingleObject(process, file.empty() ? INFINITE : 1) ==
         WAIT_TIMEOUT) {
    std::error_code ignored;
    std::uintmax_t size = fs::file_size(file, ignored);
    if (!ignored && size > kMostRedirectedBytes) TerminateProcess(process, 137);
  }
}

ProgramResult run(const ScratchFolder& folder, int stdout_fd,
                  const StartOptions& options) {
  using Kind = Redirection::Kind;
  fs::path out = folder.stdout_path();
  fs::path err = folder.stderr_path();
  fs::path redirected;
  if (options.redirection.kind != Kind::kNone)
    redirected = folder.work() / options.redirection.file;
  ProgramResult result;
  int exit_status = -1;
  std::thread reader;
  {
    Inherited in(open_inherited("NUL", GENERIC_READ, OPEN_EXISTING));
    HANDLE pipe_end = INVALID_HANDLE_VALUE;
    HANDLE pipe_start = INVALID_HANDLE_VALUE;
    if (options.redirection.kind == Kind::kPipeAdding) {
      SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
      if (!CreatePipe(&pipe_end, &pipe_start, &inherit, 0) ||
          !SetHandleInformation(pipe_end, HANDLE_FLAG_INHERIT, 0)) {
        result.errors = "can't make the pipe";
        return result;
      }
      reader = std::thread([pipe_end, redirected] {
        add_to(pipe_end, redirected);
        CloseHandle(pipe_end);
      });
    }
    Inherited to(pipe_start != INVALID_HANDLE_VALUE
                     ? pipe_start
                     : standard_output(folder.work(), out, stdout_fd, options));
    bool no_output = options.redirection.kind == Kind::kNone &&
                     (options.stdout_kind == StartOptions::Output::kNone ||
                      options.stdout_kind == StartOptions::Output::kInvalid);
    Inherited to_err(open_inherited(
        options.stderr_file.empty() ? err : folder.work() / options.stderr_file,
        GENERIC_WRITE, CREATE_ALWAYS));
    if (!in.ok() || (!to.ok() && !no_output) || !to_err.ok()) {
      result.errors = "can't open the child's standard streams";
    } else {
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdInput = in.get();
      startup.hStdOutput = to.get();
      startup.hStdError = to_err.get();
      std::wstring program =
          fs::path(program_path()).make_preferred().wstring();
      std::wstring command_line = L"\"" + program + L"\"";
      for (const std::string& argument : options.arguments)
        command_line += L" \"" + fs::path(argument).wstring() + L"\"";
      PROCESS_INFORMATION child{};
      // DETACHED_PROCESS: no console at all, so the key wait ends at once.
      auto start = [&] {
        return CreateProcessW(program.c_str(), command_line.data(), nullptr,
                              nullptr, TRUE, DETACHED_PROCESS, nullptr,
                              folder.work().c_str(), &startup, &child);
      };
      // Wine, loaded by other tests at once, now and then fails a start with
      // an internal error; the program has not run then, so a second try
      // tests the same.
      bool started = start();
      if (!started && GetLastError() == ERROR_INTERNAL_ERROR) started = start();
      if (!started) {
        result.errors =
            "can't start the program: error " + std::to_string(GetLastError());
      } else {
        CloseHandle(child.hThread);
        wait_bounded(child.hProcess,
                     options.redirection.kind == Kind::kPipeAdding
                         ? fs::path()
                         : redirected);
        DWORD status = 0;
        if (GetExitCodeProcess(child.hProcess, &status))
          exit_status = static_cast<int>(status);
        CloseHandle(child.hProcess);
      }
    }
  }
  // The pipe's start is closed: the reader has all there was.
  if (reader.joinable()) reader.join();
  if (!result.errors.empty()) return result;
  result = folder.printed(exit_status);
  if (stdout_fd >= 0 || options.redirection.kind != Kind::kNone)
    result.trace.clear();
  return result;
}

}  // namespace

ProgramResult run_program(const ScratchFolder& folder, int stdout_fd) {
  return run(folder, stdout_fd, StartOptions());
}

ProgramResult run_program(const ScratchFolder& folder,
                          const StartOptions& options) {
  return run(folder, -1, options);
}

}  // namespace srtsplit_test
