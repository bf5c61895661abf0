#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console.h"
#include "system.h"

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
  bool trace_is_terminal() override { return stdout_is_terminal(); }
  void wait_for_key() override { srtsplit::wait_for_key(); }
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
