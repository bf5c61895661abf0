// The floor: the system work that splitting 1.srt can't avoid, and nothing
// else. It reads the input once, then makes each file with one open, write
// and close, and writes the trace in 4096-byte blocks, all of it replayed
// from a plan that bench/run recorded from srtsplit's own untimed run.
//
// With --rerun it does the least that a rerun over existing files needs to
// be safe: each file is opened without emptying it, looked at, emptied when
// it holds anything, then written and closed.
//
// Usage: floor PLAN [--rerun] (in the folder that holds 1.srt)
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

// Reads 1.srt through, in blocks as large as the program's.
bool read_input() {
  int fd = open("1.srt", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  static char block[64 * 1024];
  ssize_t count;
  do {
    count = read(fd, block, sizeof block);
  } while (count > 0 || (count < 0 && errno == EINTR));
  return close(fd) == 0 && count == 0;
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
  bool rerun = argc == 3 && std::strcmp(argv[2], "--rerun") == 0;
  const char* plan =
      argc == 2 || rerun ? map_plan(argv[1], &plan_size) : nullptr;
  if (!plan || plan_size < 32 || std::memcmp(plan, "SRTPLAN1", 8) != 0) {
    std::fputs("floor: give a plan recorded by bench/run\n", stderr);
    return 2;
  }
  const char* at = plan + 8;
  std::uint64_t trace_size = take<std::uint64_t>(at);
  std::uint64_t file_count = take<std::uint64_t>(at);
  std::uint64_t table_size = take<std::uint64_t>(at);
  const char* trace = at + table_size;
  const char* content = trace + trace_size;

  bool ok = read_input();
  // The program's trace buffer goes out each time it fills.
  std::uint64_t traced = 0;
  for (std::uint64_t file = 0; file < file_count; ++file) {
    std::uint32_t name_size = take<std::uint32_t>(at);
    std::uint64_t content_size = take<std::uint64_t>(at);
    std::uint64_t trace_mark = take<std::uint64_t>(at);
    const char* name = at;
    at += name_size;
    while (ok && traced + kTraceBlock <= trace_mark) {
      ok = write_all(STDOUT_FILENO, trace + traced, kTraceBlock);
      traced += kTraceBlock;
    }
    int fd = rerun ? open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666)
                   : open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ok = ok && fd >= 0;
    if (ok && rerun) {
      struct stat info;
      ok =
          fstat(fd, &info) == 0 && (info.st_size == 0 || ftruncate(fd, 0) == 0);
    }
    for (std::uint64_t done = 0; ok && done < content_size;) {
      std::size_t size = static_cast<std::size_t>(
          std::min<std::uint64_t>(kFileBlock, content_size - done));
      ok = write_all(fd, content + done, size);
      done += size;
    }
    if (fd >= 0 && close(fd) != 0) ok = false;
    content += content_size;
  }
  while (ok && traced < trace_size) {
    std::size_t size = static_cast<std::size_t>(
        std::min<std::uint64_t>(kTraceBlock, trace_size - traced));
    ok = write_all(STDOUT_FILENO, trace + traced, size);
    traced += size;
  }
  if (!ok) {
    std::perror("floor");
    return 1;
  }
  return 0;
}
