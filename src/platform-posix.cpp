// Files, standard streams and the terminal of POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform.h"

namespace srtsplit {

namespace {

// Writes all of data; 0, or the errno of the write that failed.
int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t count = ::write(fd, data, size);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return errno;
    if (count == 0) return EIO;
    data += count;
    size -= static_cast<std::size_t>(count);
  }
  return 0;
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
    if (count < 0) error_ = errno;
    return static_cast<long>(count);
  }

  std::string failure() const override { return std::strerror(error_); }

 private:
  int fd_;
  int error_ = 0;
};

class FileOutput : public OutputFile {
 public:
  explicit FileOutput(int fd) : fd_(fd) {}
  ~FileOutput() override {
    if (fd_ >= 0) ::close(fd_);
  }

  bool write(const char* data, std::size_t size) override {
    int error = write_all(fd_, data, size);
    if (error != 0 && error_ == 0) error_ = error;
    return error == 0;
  }

  bool close() override {
    int result = ::close(fd_);
    fd_ = -1;
    if (result != 0 && error_ == 0) error_ = errno;
    return result == 0 && error_ == 0;
  }

  std::string failure() const override { return std::strerror(error_); }

 private:
  int fd_;
  int error_ = 0;
};

class StandardStream : public ByteSink {
 public:
  // A stream that was closed when the program started takes nothing.
  StandardStream(int fd, bool closed) : fd_(fd), error_(closed ? EBADF : 0) {}

  bool write(const char* data, std::size_t size) override {
    if (error_ == 0) error_ = write_all(fd_, data, size);
    return error_ == 0;
  }

  std::string failure() const override { return std::strerror(error_); }

 private:
  int fd_;
  int error_;
};

// Opens each of standard input, output and error that is closed on the null
// device, so that no file the program opens takes its number: the trace
// would go into it. Returns whether standard output was closed.
bool open_closed_standard_streams() {
  bool stdout_closed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) stdout_closed = true;
    int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
  return stdout_closed;
}

// What a signal during the key wait needs: the terminal to put back and the
// trace to write out.
int tty_fd = -1;
termios saved_mode;
const char* held_trace = nullptr;
std::size_t held_trace_size = 0;

// Every signal whose default action ends the program and that can be
// caught.
const int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,
    SIGFPE,    SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM,
    SIGXCPU,   SIGXFSZ, SIGSYS,  SIGVTALRM, SIGPROF,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

void restore_and_end(int signal_number) {
  tcsetattr(tty_fd, TCSANOW, &saved_mode);
  write_all(STDOUT_FILENO, held_trace, held_trace_size);
  // The handler was reset on entry, so this ends the program as the signal
  // would have.
  raise(signal_number);
}

// Puts restore_and_end on every ending signal, or puts back what was there.
class EndingSignals {
 public:
  EndingSignals() {
    struct sigaction restore {};
    restore.sa_handler = restore_and_end;
    restore.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&restore.sa_mask);
    for_each([&](int signal_number, struct sigaction& previous) {
      sigaction(signal_number, nullptr, &previous);
      // A signal that was ignored when we started stays ignored.
      if (previous.sa_handler != SIG_IGN)
        sigaction(signal_number, &restore, nullptr);
    });
  }
  ~EndingSignals() {
    for_each([](int signal_number, struct sigaction& previous) {
      if (previous.sa_handler != SIG_IGN)
        sigaction(signal_number, &previous, nullptr);
    });
  }

 private:
  template <typename F>
  void for_each(F f) {
    std::size_t i = 0;
    for (int signal_number : kEndingSignals) f(signal_number, previous_[i++]);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX;
         ++signal_number)
      if (i < kMostSignals) f(signal_number, previous_[i++]);
  }

  static constexpr std::size_t kMostSignals = 128;
  struct sigaction previous_[kMostSignals];
};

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

void wait_at_terminal(const char* held, std::size_t held_size) {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  termios mode;
  if (tcgetattr(fd, &mode) != 0) {
    close(fd);
    return;
  }
  tty_fd = fd;
  saved_mode = mode;
  held_trace = held;
  held_trace_size = held_size;
  {
    EndingSignals ending;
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
  }
  tty_fd = -1;
  close(fd);
}

class SystemPlatform : public Platform {
 public:
  SystemPlatform() : stdout_(STDOUT_FILENO, open_closed_standard_streams()) {
    // A trace whose reader has gone must not stop the files being made, and
    // a file over the size limit must fail its write, not end the program.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
  }

  std::unique_ptr<InputFile> open_input(const char* name) override {
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    struct stat info;
    if (fstat(fd, &info) != 0) return fail(errno, fd);
    // A folder opens here but can't be read: it is no input.
    if (S_ISDIR(info.st_mode)) return fail(EISDIR, fd);
    input_device_ = info.st_dev;
    input_inode_ = info.st_ino;
    have_input_ = true;
    return std::make_unique<FileInput>(fd);
  }

  std::unique_ptr<OutputFile> create_output(const char* name) override {
    // A new file can't be the input: one open makes it. Once a name turns
    // out to exist, every later file is opened the careful way.
    if (!careful_) {
      int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) return std::make_unique<FileOutput>(fd);
      if (errno != EEXIST) return fail(errno);
      careful_ = true;
    }
    return open_checked(name, 0);
  }

  std::unique_ptr<OutputFile> append_output(const char* name) override {
    return open_checked(name, O_APPEND);
  }

  OpenFailure open_failure() const override { return open_failure_; }

  ByteSink& trace() override { return stdout_; }
  bool trace_is_terminal() override { return isatty(STDOUT_FILENO) == 1; }
  void wait_for_key(const char* held, std::size_t held_size) override {
    wait_at_terminal(held, held_size);
  }
  void report_error(const std::string& line) override {
    std::string text = line + "\n";
    write_all(STDERR_FILENO, text.data(), text.size());
  }
  std::string current_folder() override {
    std::string folder(256, '\0');
    while (getcwd(&folder[0], folder.size()) == nullptr) {
      if (errno != ERANGE) return {};
      folder.resize(folder.size() * 2);
    }
    folder.resize(std::strlen(folder.c_str()));
    return folder;
  }
  std::vector<std::string> file_names() override {
    std::vector<std::string> names;
    DIR* folder = opendir(".");
    if (!folder) return names;
    while (dirent* entry = readdir(folder)) {
      // A link counts as what it leads to; a broken one is still a name.
      struct stat info;
      if (stat(entry->d_name, &info) == 0 && S_ISDIR(info.st_mode)) continue;
      names.emplace_back(entry->d_name);
    }
    closedir(folder);
    return names;
  }
  // The terminal shows the bytes as they are.
  void trace_text_is_utf8() override {}

 private:
  // Opens name without emptying it, and without waiting for a FIFO's
  // reader, so that what it is can be looked at first; a regular file is
  // then emptied unless flags hold O_APPEND.
  std::unique_ptr<OutputFile> open_checked(const char* name, int flags) {
    int fd =
        open(name, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | flags, 0666);
    if (fd < 0) return fail(errno);
    struct stat info;
    if (fstat(fd, &info) != 0) return fail(errno, fd);
    if (have_input_ && info.st_dev == input_device_ &&
        info.st_ino == input_inode_)
      return refuse(OpenFailure::Kind::kIsInput, fd);
    if (S_ISREG(info.st_mode)) {
      if (!(flags & O_APPEND) && info.st_size > 0 && ftruncate(fd, 0) != 0)
        return fail(errno, fd);
    } else {
      // A FIFO with a reader, or a device: written to as usual from here.
      int status = fcntl(fd, F_GETFL);
      if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1)
        return fail(errno, fd);
    }
    return std::make_unique<FileOutput>(fd);
  }

  // Records why an open failed, closing what it had opened.
  std::nullptr_t fail(int error, int fd = -1) {
    open_failure_ = {error == ENOENT ? OpenFailure::Kind::kMissing
                                     : OpenFailure::Kind::kSystem,
                     std::strerror(error)};
    if (fd >= 0) close(fd);
    return nullptr;
  }

  std::nullptr_t refuse(OpenFailure::Kind kind, int fd) {
    open_failure_ = {kind, {}};
    close(fd);
    return nullptr;
  }

  StandardStream stdout_;
  OpenFailure open_failure_;
  bool have_input_ = false;
  dev_t input_device_ = 0;
  ino_t input_inode_ = 0;
  bool careful_ = false;
};

}  // namespace

std::unique_ptr<Platform> system_platform() {
  return std::make_unique<SystemPlatform>();
}

}  // namespace srtsplit
