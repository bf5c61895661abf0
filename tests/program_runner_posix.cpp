#include "program_runner_posix.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "program_runner.h"

namespace srtsplit_test {

namespace fs = std::filesystem;

pid_t start_program(const std::string& work, const std::string& out,
                    const std::string& err, int stdout_fd, bool close_stdin) {
  std::string program = program_path();
  pid_t child = fork();
  if (child == 0) {
    setsid();
    int in = open("/dev/null", O_RDONLY);
    int to = stdout_fd >= 0
                 ? stdout_fd
                 : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int to_err = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || to < 0 || to_err < 0 || chdir(work.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(to, 1);
    dup2(to_err, 2);
    for (int fd : {in, to, to_err})
      if (fd > 2) close(fd);
    if (close_stdin) close(0);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

ProgramResult run_program(const ScratchFolder& folder, int stdout_fd) {
  fs::path out = folder.work().parent_path() / "stdout";
  fs::path err = folder.work().parent_path() / "stderr";
  ProgramResult result;
  pid_t child = start_program(folder.work().string(), out.string(),
                              err.string(), stdout_fd);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return result;
  result.exit_status =
      WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (stdout_fd < 0) result.trace = read_file(out);
  result.errors = read_file(err);
  return result;
}

}  // namespace srtsplit_test
