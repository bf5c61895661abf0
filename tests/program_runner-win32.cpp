#include <io.h>
#include <windows.h>

#include <string>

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
HANDLE standard_output(const fs::path& out, int stdout_fd,
                       StartOptions::Output kind) {
  using Output = StartOptions::Output;
  if (stdout_fd >= 0) return inherited_copy(stdout_fd);
  switch (kind) {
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

ProgramResult run(const ScratchFolder& folder, int stdout_fd,
                  const StartOptions& options) {
  StartOptions::Output kind = options.stdout_kind;
  fs::path out = folder.stdout_path();
  fs::path err = folder.stderr_path();
  ProgramResult result;
  int exit_status = -1;
  {
    Inherited in(open_inherited("NUL", GENERIC_READ, OPEN_EXISTING));
    Inherited to(standard_output(out, stdout_fd, kind));
    bool no_output = kind == StartOptions::Output::kNone ||
                     kind == StartOptions::Output::kInvalid;
    Inherited to_err(open_inherited(err, GENERIC_WRITE, CREATE_ALWAYS));
    if (!in.ok() || (!to.ok() && !no_output) || !to_err.ok()) {
      result.errors = "can't open the child's standard streams";
      return result;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.get();
    startup.hStdOutput = to.get();
    startup.hStdError = to_err.get();
    std::wstring program = fs::path(program_path()).make_preferred().wstring();
    std::wstring command_line = L"\"" + program + L"\"";
    for (const std::string& argument : options.arguments)
      command_line += L" \"" + fs::path(argument).wstring() + L"\"";
    PROCESS_INFORMATION child{};
    // DETACHED_PROCESS: no console at all, so the key wait ends at once.
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr,
                        TRUE, DETACHED_PROCESS, nullptr, folder.work().c_str(),
                        &startup, &child)) {
      result.errors =
          "can't start the program: error " + std::to_string(GetLastError());
      return result;
    }
    CloseHandle(child.hThread);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    if (GetExitCodeProcess(child.hProcess, &status))
      exit_status = static_cast<int>(status);
    CloseHandle(child.hProcess);
  }
  result = folder.printed(exit_status);
  if (stdout_fd >= 0) result.trace.clear();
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
