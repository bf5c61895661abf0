// The key wait at a real pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "program_runner.h"
#include "start_program.h"

namespace srtsplit_test {
namespace {

// The program with a new pseudo-terminal as its controlling terminal and
// standard output and error, and standard input from the null device.
class TerminalRun {
 public:
  // Standard output goes to stdout_fd instead when one is given.
  explicit TerminalRun(const ScratchFolder& folder, int stdout_fd = -1) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    // The program must not hold the terminal's other end.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    tcgetattr(slave_, &mode_before_);
    StartOptions options;
    options.terminal = slave_;
    options.stdout_fd = stdout_fd;
    pid_ = start_program(folder.work(), options);
  }
  ~TerminalRun() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }

  bool started() const { return pid_ > 0; }

  // Whether the program took the terminal for its wait (echo and canonical
  // mode off) within a few seconds.
  bool in_key_wait() {
    for (int tries = 0; tries < 1000; ++tries) {
      termios mode;
      if (tcgetattr(slave_, &mode) == 0 && !(mode.c_lflag & ICANON) &&
          !(mode.c_lflag & ECHO))
        return true;
      usleep(10 * 1000);
    }
    return false;
  }

  bool still_running() { return waitpid(pid_, &status_, WNOHANG) == 0; }

  void send(int signal_number) { kill(pid_, signal_number); }

  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()),
              static_cast<ssize_t>(keys.size()));
  }

  // The wait status once the program has ended.
  int wait() {
    waitpid(pid_, &status_, 0);
    exited_ = true;
    return status_;
  }

  bool mode_restored() {
    termios now;
    tcgetattr(slave_, &now);
    return now.c_lflag == mode_before_.c_lflag &&
           now.c_iflag == mode_before_.c_iflag &&
           now.c_cc[VMIN] == mode_before_.c_cc[VMIN] &&
           now.c_cc[VTIME] == mode_before_.c_cc[VTIME];
  }

  // Bytes typed at the terminal that nobody read.
  int unread_input() {
    int count = -1;
    ioctl(slave_, FIONREAD, &count);
    return count;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  int status_ = 0;
  bool exited_ = false;
  termios mode_before_{};
};

class KeyWait : public testing::Test {
 protected:
  void SetUp() override { folder_.write("1.srt", "1\nt\nA\n"); }
  ScratchFolder folder_;
};

TEST_F(KeyWait, WaitsDespiteNullStandardInputUntilAKey) {
  TerminalRun run(folder_);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.in_key_wait());
  usleep(200 * 1000);
  EXPECT_TRUE(run.still_running());
  run.type("x");
  int status = run.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(run.mode_restored());
  EXPECT_EQ(read_file(folder_.work() / "0001.txt"), "A\r\n");
}

TEST_F(KeyWait, TakesKeysThatTheTerminalWouldTurnIntoSignals) {
  for (const char* key : {"\x03", "\x1c", "\x1a", "\x13"}) {
    TerminalRun run(folder_);
    ASSERT_TRUE(run.in_key_wait());
    run.type(key);
    int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status)) << int(key[0]);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(run.mode_restored());
  }
}

TEST_F(KeyWait, ConsumesAllOfACursorKey) {
  TerminalRun run(folder_);
  ASSERT_TRUE(run.in_key_wait());
  run.type("\x1b[A");
  int status = run.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(run.unread_input(), 0);
  EXPECT_TRUE(run.mode_restored());
}

// Every signal that would end the program puts the terminal back and writes
// out the trace held back for after the key, then ends it as it would have.
TEST_F(KeyWait, ASignalDuringTheWaitRestoresTheModeAndWritesTheTrace) {
  for (int signal_number :
       {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGALRM, SIGRTMIN}) {
    int trace = open(folder_.stdout_path().c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ASSERT_GE(trace, 0);
    TerminalRun run(folder_, trace);
    close(trace);
    ASSERT_TRUE(run.in_key_wait());
    run.send(signal_number);
    int status = run.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << signal_number;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_TRUE(run.mode_restored()) << signal_number;
    EXPECT_EQ(read_file(folder_.stdout_path()),
              "open 1.srt\r\nSTART1\r\n[1]\r\n0001.txt\r\nSTART2 [65]\r\nA\r\n")
        << signal_number;
  }
}

TEST(KeyWaitWithoutTerminal, EndsAtOnce) {
  ScratchFolder folder;
  folder.write("1.srt", "1\nt\nA\n");
  ProgramResult result = run_program(folder);
  EXPECT_EQ(result.exit_status, 0);
}

}  // namespace
}  // namespace srtsplit_test
