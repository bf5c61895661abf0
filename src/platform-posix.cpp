// Files, standard streams and the terminal of POSIX systems.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform.h"

namespace srtsplit {

namespace {

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t count = ::write(fd, data, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    data += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

class FileInput : public InputFile {
 public:
  explicit FileInput(int fd) : fd_(fd) {}
  ~FileInput() override { ::close(fd_); }

  long read(char* data, std::size_t size) override {
    ssize_t count;
    do {
      count = ::read(fd_, data, size);
    } while (count < 0 && errno == EINTR);
    return static_cast<long>(count);
  }

 private:
  int fd_;
};

class FileOutput : public OutputFile {
 public:
  explicit FileOutput(int fd) : fd_(fd) {}
  ~FileOutput() override {
    if (fd_ >= 0) ::close(fd_);
  }

  bool write(const char* data, std::size_t size) override {
    return write_all(fd_, data, size);
  }

  bool close() override {
    int result = ::close(fd_);
    fd_ = -1;
    return result == 0;
  }

 private:
  int fd_;
};

class StandardStream : public ByteSink {
 public:
  explicit StandardStream(int fd) : fd_(fd) {}
  bool write(const char* data, std::size_t size) override {
    return write_all(fd_, data, size);
  }

 private:
  int fd_;
};

// What a signal during the key wait needs to put the terminal back.
int tty_fd = -1;
termios saved_mode;

const int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};

void restore_and_end(int signal_number) {
  tcsetattr(tty_fd, TCSANOW, &saved_mode);
  // The handler was reset on entry, so this ends the program as the signal
  // would have.
  raise(signal_number);
}

// The rest of a multi-byte key (a cursor or function key, a UTF-8 letter)
// arrives right behind its first byte; read it so that it does not reach the
// shell. A few reads are enough; a key held down must not keep us here.
void drain(int fd) {
  char rest[64];
  pollfd ready{fd, POLLIN, 0};
  for (int reads = 0;
       reads < 4 && poll(&ready, 1, 50) > 0 && (ready.revents & POLLIN) &&
       read(fd, rest, sizeof rest) > 0;
       ++reads) {
  }
}

void wait_at_terminal() {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  termios mode;
  if (tcgetattr(fd, &mode) != 0) {
    close(fd);
    return;
  }
  tty_fd = fd;
  saved_mode = mode;

  struct sigaction restore {};
  restore.sa_handler = restore_and_end;
  restore.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&restore.sa_mask);
  struct sigaction previous[3];
  for (int i = 0; i < 3; ++i) {
    sigaction(kEndingSignals[i], nullptr, &previous[i]);
    // A signal that was ignored when we started stays ignored.
    if (previous[i].sa_handler != SIG_IGN)
      sigaction(kEndingSignals[i], &restore, nullptr);
  }

  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &mode) == 0) {
    unsigned char key = 0;
    ssize_t count;
    do {
      count = read(fd, &key, 1);
    } while (count < 0 && errno == EINTR);
    if (count == 1 && (key == 0x1b || key >= 0x80)) drain(fd);
  }

  tcsetattr(fd, TCSANOW, &saved_mode);
  for (int i = 0; i < 3; ++i)
    if (previous[i].sa_handler != SIG_IGN)
      sigaction(kEndingSignals[i], &previous[i], nullptr);
  tty_fd = -1;
  close(fd);
}

class SystemPlatform : public Platform {
 public:
  SystemPlatform() {
    // A trace whose reader has gone must not stop the files being made.
    signal(SIGPIPE, SIG_IGN);
  }

  std::unique_ptr<InputFile> open_input(const char* name) override {
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    // A folder opens here but can't be read: it is no input.
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<FileInput>(fd);
  }

  std::unique_ptr<OutputFile> create_output(const char* name) override {
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return std::make_unique<FileOutput>(fd);
  }

  ByteSink& trace() override { return stdout_; }
  bool trace_is_terminal() override { return isatty(STDOUT_FILENO) == 1; }
  void wait_for_key() override { wait_at_terminal(); }
  void report_error(const char* message) override {
    write_all(STDERR_FILENO, message, std::strlen(message));
  }

 private:
  StandardStream stdout_{STDOUT_FILENO};
};

}  // namespace

std::unique_ptr<Platform> system_platform() {
  return std::make_unique<SystemPlatform>();
}

}  // namespace srtsplit
