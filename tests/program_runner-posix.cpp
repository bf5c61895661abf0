#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "program_runner.h"
#include "start_program.h"

namespace srtsplit_test {

namespace fs = std::filesystem;

pid_t start_program(const fs::path& work, const StartOptions& options) {
  // Everything the child needs is made before the fork.
  std::string program = program_path();
  std::string folder = work.string();
  std::string out = stdout_path_of(work).string();
  std::string err = stderr_path_of(work).string();
  std::vector<char*> argv{&program[0]};
  std::vector<std::string> arguments = options.arguments;
  for (std::string& argument : arguments) argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child != 0) return child;

  setsid();
  int in = open("/dev/null", O_RDONLY);
  int to = options.stdout_fd >= 0 ? options.stdout_fd
           : options.terminal >= 0
               ? options.terminal
               : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  int to_err = options.terminal >= 0
                   ? options.terminal
                   : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in < 0 || to < 0 || to_err < 0 || chdir(folder.c_str()) != 0) _exit(127);
  if (options.terminal >= 0 && ioctl(options.terminal, TIOCSCTTY, 0) != 0)
    _exit(127);
  dup2(in, 0);
  dup2(to, 1);
  dup2(to_err, 2);
  for (int fd : {in, to, to_err})
    if (fd > 2) close(fd);
  for (int fd : options.closed) close(fd);
  // The tests end the program by signals that would leave core files.
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  if (options.file_size_limit >= 0) {
    rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                 static_cast<rlim_t>(options.file_size_limit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
  }
  execv(program.c_str(), argv.data());
  _exit(127);
}

int exit_status(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                : 128 + WTERMSIG(wait_status);
}

ProgramResult run_program(const ScratchFolder& folder,
                          const StartOptions& options) {
  pid_t child = start_program(folder.work(), options);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return {};
  ProgramResult result = folder.printed(exit_status(status));
  if (options.stdout_fd >= 0) result.trace.clear();
  return result;
}

ProgramResult run_program(const ScratchFolder& folder, int stdout_fd) {
  StartOptions options;
  options.stdout_fd = stdout_fd;
  return run_program(folder, options);
}

}  // namespace srtsplit_test
