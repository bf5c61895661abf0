// The floor: the system work that splitting 1.srt can't avoid, done in
// srtsplit's own order and with its flags, and nothing else. Everything it
// writes is replayed from a plan that bench/run recorded from srtsplit's own
// untimed run: the trace, and the files in the order srtsplit made them,
// each with the part of the trace printed before it is made and before it
// is written.
//
// It reads the input once. Each file is made new with O_CREAT|O_EXCL until
// a name turns out to exist; from then on each file is opened without
// emptying it and looked at (fstat), written from its start, cut to its new
// length only when it was longer, and closed. The trace goes out in
// 4096-byte blocks, or at a terminal one line at a time, a write for each
// line that srtsplit prints.
//
// Usage: floor PLAN (in the folder that holds 1.srt)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kTraceBlock = 4096;
constexpr std::size_t kFileBlock = 64 * 1024;

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t count = write(fd, data, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    data += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

// The plan, mapped rather than read: the trace and the contents go from it
// straight to the files, copied by nobody but the kernel.
const char* map_plan(const char* path, std::size_t* size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  void* plan = MAP_FAILED;
  if (fstat(fd, &info) == 0 && info.st_size > 0) {
    *size = static_cast<std::size_t>(info.st_size);
    plan = mmap(nullptr, *size, PROT_READ, MAP_PRIVATE, fd, 0);
  }
  if (close(fd) != 0 || plan == MAP_FAILED) return nullptr;
  return static_cast<const char*>(plan);
}

// Reads 1.srt through, in blocks as large as the program's, after the same
// look at what it is.
bool read_input() {
  int fd = open("1.srt", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  bool ok = fstat(fd, &info) == 0;
  static char block[64 * 1024];
  ssize_t count;
  do {
    count = read(fd, block, sizeof block);
  } while (count > 0 || (count < 0 && errno == EINTR));
  return close(fd) == 0 && ok && count == 0;
}

// Opens a file as srtsplit does: new while names are new, then without
// emptying it. Sets old_size to what an existing file held.
int open_file(const char* name, bool* careful, off_t* old_size) {
  *old_size = 0;
  if (!*careful) {
    int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
    *careful = true;
  }
  int fd = open(name, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC,
                0666);
  if (fd < 0) return fd;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  *old_size = info.st_size;
  return fd;
}

// Writes the trace up to mark: whole blocks as the buffer fills, or each
// line as it is printed.
bool write_trace(const char* trace, std::uint64_t* traced, std::uint64_t mark,
                 bool terminal) {
  while (*traced < mark) {
    std::size_t size;
    if (terminal) {
      const char* start = trace + *traced;
      const void* end = std::memchr(start, '\n', mark - *traced);
      size = end ? static_cast<const char*>(end) - start + 1 : mark - *traced;
    } else if (*traced + kTraceBlock <= mark) {
      size = kTraceBlock;
    } else {
      return true;
    }
    if (!write_all(STDOUT_FILENO, trace + *traced, size)) return false;
    *traced += size;
  }
  return true;
}

template <typename T>
T take(const char*& at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  at += sizeof value;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t plan_size = 0;
  const char* plan = argc == 2 ? map_plan(argv[1], &plan_size) : nullptr;
  if (!plan || plan_size < 32 || std::memcmp(plan, "SRTPLAN3", 8) != 0) {
    std::fputs("floor: give a plan recorded by bench/run\n", stderr);
    return 2;
  }
  const char* at = plan + 8;
  std::uint64_t trace_size = take<std::uint64_t>(at);
  std::uint64_t file_count = take<std::uint64_t>(at);
  std::uint64_t table_size = take<std::uint64_t>(at);
  const char* trace = at + table_size;
  const char* content = trace + trace_size;

  bool terminal = isatty(STDOUT_FILENO) == 1;
  bool ok = read_input();
  bool careful = false;
  std::uint64_t traced = 0;
  for (std::uint64_t file = 0; ok && file < file_count; ++file) {
    std::uint32_t name_size = take<std::uint32_t>(at);
    std::uint64_t content_size = take<std::uint64_t>(at);
    std::uint64_t made_mark = take<std::uint64_t>(at);
    std::uint64_t written_mark = take<std::uint64_t>(at);
    const char* name = at;
    at += name_size;
    ok = write_trace(trace, &traced, made_mark, terminal);
    off_t old_size = 0;
    int fd = ok ? open_file(name, &careful, &old_size) : -1;
    // The entry's lines are traced while its file is open.
    ok = fd >= 0 && write_trace(trace, &traced, written_mark, terminal);
    for (std::uint64_t done = 0; ok && done < content_size;) {
      std::size_t size = static_cast<std::size_t>(
          std::min<std::uint64_t>(kFileBlock, content_size - done));
      ok = write_all(fd, content + done, size);
      done += size;
    }
    if (ok && static_cast<std::uint64_t>(old_size) > content_size)
      ok = ftruncate(fd, static_cast<off_t>(content_size)) == 0;
    if (fd >= 0 && close(fd) != 0) ok = false;
    content += content_size;
  }
  // The rest of the trace, the last block short.
  ok = ok && write_trace(trace, &traced, trace_size, terminal) &&
       write_all(STDOUT_FILENO, trace + traced, trace_size - traced);
  if (!ok) {
    std::perror("floor");
    return 1;
  }
  return 0;
}
