// Files, standard streams and the terminal of POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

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

// What the key wait's signal handlers need. It is all set before the
// handlers are installed and left as it is until they are removed, so a
// handler always finds it whole; only the phase changes meanwhile.
struct TerminalWait {
  int fd;
  termios found;     // the mode found at the start, put back at the end
  termios waiting;   // one byte at a time, unechoed, no signal keys
  termios draining;  // a timed read for whatever follows the key
  const char* held;
  std::size_t held_size;
};

// A handler can run between any two steps of the waiting thread: it reads
// the pointer in one load, and the phase, which that thread changes as it
// goes, is a volatile sig_atomic_t for the same reason.
std::atomic<const TerminalWait*> terminal_wait{nullptr};
static_assert(std::atomic<const TerminalWait*>::is_always_lock_free,
              "a signal handler may only read lock-free atomics");

enum Phase : sig_atomic_t { kNotWaiting, kWaiting, kDraining };
volatile sig_atomic_t phase = kNotWaiting;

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

// Only the terminal's foreground job may set its mode: in the background
// the mode is the shell's, and setting it would stop us (SIGTTOU).
bool in_foreground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

void restore_and_end(int signal_number) {
  const TerminalWait* wait = terminal_wait.load();
  if (wait != nullptr) {
    if (in_foreground(wait->fd)) tcsetattr(wait->fd, TCSANOW, &wait->found);
    write_all(STDOUT_FILENO, wait->held, wait->held_size);
  }
  // The handler was reset on entry, so this ends the program as the signal
  // would have.
  raise(signal_number);
}

// Continued in the foreground: the shell has put its own mode back, so the
// wait's mode is set again, and whatever was typed meanwhile discarded.
void resume_waiting() {
  const TerminalWait* wait = terminal_wait.load();
  if (wait == nullptr || !in_foreground(wait->fd)) return;
  if (phase == kWaiting) tcsetattr(wait->fd, TCSAFLUSH, &wait->waiting);
  if (phase == kDraining) tcsetattr(wait->fd, TCSAFLUSH, &wait->draining);
}

void on_continue(int) {
  int saved_errno = errno;
  resume_waiting();
  errno = saved_errno;
}

// A stop leaves the terminal as it was found, then stops as the default
// action would. In an orphaned process group that stop does not happen, and
// the wait goes on at once.
void restore_and_stop(int) {
  int saved_errno = errno;
  const TerminalWait* wait = terminal_wait.load();
  if (wait != nullptr && phase != kNotWaiting && in_foreground(wait->fd))
    tcsetattr(wait->fd, TCSANOW, &wait->found);
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours;
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);
  // Continued. A stop that comes before our handler is back waits for it.
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  resume_waiting();
  errno = saved_errno;
}

// Puts the wait's handlers on every ending signal and on stop and continue,
// and puts back what was there.
class WaitSignals {
 public:
  WaitSignals() {
    struct sigaction restore {};
    restore.sa_handler = restore_and_end;
    restore.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&restore.sa_mask);
    struct sigaction stop {};
    stop.sa_handler = restore_and_stop;
    stop.sa_flags = SA_RESTART;
    sigemptyset(&stop.sa_mask);
    struct sigaction resume {};
    resume.sa_handler = on_continue;
    resume.sa_flags = SA_RESTART;
    sigemptyset(&resume.sa_mask);
    for_each([&](int signal_number, struct sigaction& previous) {
      sigaction(signal_number, nullptr, &previous);
      // A signal that was ignored when we started stays ignored; SIGCONT
      // continues the program all the same, so the wait takes it.
      if (previous.sa_handler == SIG_IGN && signal_number != SIGCONT) return;
      const struct sigaction& ours = signal_number == SIGTSTP   ? stop
                                     : signal_number == SIGCONT ? resume
                                                                : restore;
      sigaction(signal_number, &ours, nullptr);
    });
  }
  ~WaitSignals() {
    for_each([](int signal_number, struct sigaction& previous) {
      sigaction(signal_number, &previous, nullptr);
    });
  }

 private:
  template <typename F>
  void for_each(F f) {
    std::size_t i = 0;
    for (int signal_number : kEndingSignals) f(signal_number, previous_[i++]);
    f(SIGTSTP, previous_[i++]);
    f(SIGCONT, previous_[i++]);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX;
         ++signal_number)
      if (i < kMostSignals) f(signal_number, previous_[i++]);
#endif
  }

  static constexpr std::size_t kMostSignals = 128;
  struct sigaction previous_[kMostSignals];
};

// Whatever arrives right behind the key, the rest of a cursor or function
// key, of a UTF-8 letter, of a paste or of quick typing, is read in the
// draining mode (a read gives up after a tenth of a second of quiet) and
// then discarded with what is still pending, so that none of it reaches the
// shell. A few reads are enough; a key held down must not keep us here.
void drain(const TerminalWait& wait) {
  if (tcsetattr(wait.fd, TCSANOW, &wait.draining) == 0) {
    char rest[64];
    for (int reads = 0; reads < 4 && read(wait.fd, rest, sizeof rest) > 0;
         ++reads) {
    }
  }
  tcflush(wait.fd, TCIFLUSH);
}

void wait_at_terminal(const char* held, std::size_t held_size) {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  termios found;
  if (tcgetattr(fd, &found) != 0) {
    close(fd);
    return;
  }
  termios waiting = found;
  waiting.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  waiting.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  waiting.c_cc[VMIN] = 1;
  waiting.c_cc[VTIME] = 0;
  termios draining = waiting;
  draining.c_cc[VMIN] = 0;
  draining.c_cc[VTIME] = 1;
  const TerminalWait wait{fd, found, waiting, draining, held, held_size};
  terminal_wait = &wait;
  {
    WaitSignals signals;
    phase = kWaiting;
    // What was typed before the wait began is discarded: only a key pressed
    // once the trace is there ends it.
    if (tcsetattr(fd, TCSAFLUSH, &wait.waiting) == 0) {
      unsigned char key = 0;
      ssize_t count;
      do {
        count = read(fd, &key, 1);
      } while (count < 0 && errno == EINTR);
      phase = kDraining;
      if (count == 1) drain(wait);
    }
    phase = kNotWaiting;
    tcsetattr(fd, TCSANOW, &wait.found);
  }
  terminal_wait = nullptr;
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
    open_failure_ = {OpenFailure::Kind::kSystem, std::strerror(error)};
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
