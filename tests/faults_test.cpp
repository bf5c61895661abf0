// The real program in folders and surroundings that only a POSIX system can
// stage: links to the input, FIFOs, devices, closed standard streams and a
// file-size limit. Whatever the folder holds, no data is lost, nothing
// hangs, and every failure is said, with the system's reason on standard
// error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "expected.h"
#include "fault_case.h"
#include "program_runner.h"
#include "start_program.h"

namespace srtsplit_test {

namespace fs = std::filesystem;

using Hostile = FaultCase<StartOptions>;

namespace {

const char* const kInput = kFaultInput;
const std::string kTrace = fault_input_trace();

std::string reason(const std::string& name, int error) {
  return "srtsplit: " + name + ": " + std::strerror(error) + "\n";
}

// The reason that 1.srt can't be opened names the folder.
std::string open_reason(int error) {
  return "srtsplit: 1.srt: " + std::string(std::strerror(error)) + " (in " +
         kFolder + ")\n";
}

std::function<void(const ScratchFolder&)> symlink_to(const std::string& target,
                                                     const std::string& name) {
  return [=](const ScratchFolder& folder) {
    fs::create_symlink(target, folder.work() / name);
  };
}

StartOptions closed(std::vector<int> fds) {
  StartOptions options;
  options.closed = std::move(fds);
  return options;
}

std::vector<Hostile> posix_cases() {
  const std::string big(3000, 'x');
  // The trace passes its first 4096-byte block inside the text of entry 1,
  // while 0001.txt is open: a file that took standard output's number would
  // get the block.
  const std::string long_line(5000, 'x');
  const std::string long_entry = "1\n-->\n" + long_line + "\n\n2\n-->\nB\n";
  const std::map<std::string, std::string> long_entry_files = {
      {"0001.txt", long_line + "\n"}, {"0002.txt", "B\n"}};
  const StartOptions plain;
  StartOptions limited;
  limited.file_size_limit = 2048;
  return {
      {"SymlinkToTheInputIsNotOpened",
       kInput,
       symlink_to("1.srt", "0001.txt"),
       plain,
       "open 1.srt\n" + entry_trace(1) + "can't create 0001.txt\n" +
           "START2 [65]\nA\n" + entry_trace(2) + "START2 [66]\nB\n",
       {{"0001.txt", kInput}, {"0002.txt", "B\n"}},
       "srtsplit: 0001.txt: is 1.srt itself, left as it is\n",
       1},
      {"OtherSymlinksAreFollowed",
       kInput,
       symlink_to("other", "0001.txt"),
       plain,
       kTrace,
       {{"0001.txt", "A\n"}, {"other", "A\n"}, {"0002.txt", "B\n"}},
       "",
       0},
      {"FifoWithNoReaderIsNotWaitedFor",
       kInput,
       [](const ScratchFolder& folder) {
         mkfifo((folder.work() / "0001.txt").c_str(), 0600);
       },
       plain,
       "open 1.srt\n" + entry_trace(1) + "can't create 0001.txt\n" +
           "START2 [65]\nA\n" + entry_trace(2) + "START2 [66]\nB\n",
       {{"0002.txt", "B\n"}},
       reason("0001.txt", ENXIO),
       1},
      {"NullDeviceThroughASymlink",
       kInput,
       symlink_to("/dev/null", "0001.txt"),
       plain,
       kTrace,
       {{"0002.txt", "B\n"}},
       "",
       0},
#ifdef __linux__  // /dev/full is not on every system
      {"FullDeviceThroughASymlink",
       kInput,
       symlink_to("/dev/full", "0001.txt"),
       plain,
       "open 1.srt\n" + entry_trace(1) + "START2 [65]\nA\n" +
           "can't write 0001.txt\n" + entry_trace(2) + "START2 [66]\nB\n",
       {{"0002.txt", "B\n"}},
       reason("0001.txt", ENOSPC),
       1},
      {"MessageAfterALineWithoutEndIsOnALineOfItsOwn",
       "1\n-->\nBye",
       symlink_to("/dev/full", "0001.txt"),
       plain,
       "open 1.srt\n" + entry_trace(1) + "START2 [66]\nBye\n" +
           "can't write 0001.txt\n",
       {},
       reason("0001.txt", ENOSPC),
       1},
#endif
      {"NearMissInCapitals",
       "",
       instead_of_input("1.SRT"),
       plain,
       "can't open 1.srt\n",
       {{"1.SRT", ""}},
       open_reason(ENOENT) +
           "srtsplit: 1.SRT is here: rename it to 1.srt, all in lower case: "
           "this folder tells case apart\n",
       1},
      {"ClosedStandardInputAndOutput", long_entry, nullptr, closed({0, 1}), "",
       long_entry_files,
       "srtsplit: can't write the trace: " + std::string(std::strerror(EBADF)) +
           "\n",
       1},
      {"ClosedStandardOutput", long_entry, nullptr, closed({1}), "",
       long_entry_files,
       "srtsplit: can't write the trace: " + std::string(std::strerror(EBADF)) +
           "\n",
       1},
      {"ClosedStandardError",
       kInput,
       nullptr,
       closed({2}),
       kTrace,
       {{"0001.txt", "A\n"}, {"0002.txt", "B\n"}},
       "",
       0},
      // The trace goes to a pipe here, which the limit does not bound.
      {"FileSizeLimit",
       "1\n-->\nA\n\n2\n-->\n" + big + "\n\n3\n-->\nC\n",
       nullptr,
       limited,
       "open 1.srt\n" + entry_trace(1) + "START2 [65]\nA\n" + entry_trace(2) +
           line_trace(big + "\n") + "can't write 0002.txt\n" + entry_trace(3) +
           "START2 [67]\nC\n",
       {{"0001.txt", "A\n"},
        {"0002.txt", big.substr(0, 2048)},
        {"0003.txt", "C\n"}},
       reason("0002.txt", EFBIG),
       1},
      // A write that fails in mid-file over a longer file: nothing of the
      // old text is left past what was written.
      {"FileSizeLimitOverALongerFile",
       "1\n-->\n" + big + "\n",
       [](const ScratchFolder& folder) {
         folder.write("0001.txt", std::string(5000, 'o'));
       },
       limited,
       "open 1.srt\n" + entry_trace(1) + line_trace(big + "\n") +
           "can't write 0001.txt\n",
       {{"0001.txt", big.substr(0, 2048)}},
       reason("0001.txt", EFBIG),
       1},
  };
}

std::vector<Hostile> cases() {
  std::vector<Hostile> all = shared_fault_cases<StartOptions>(
      {std::strerror(ENOENT), std::strerror(EISDIR), std::strerror(EISDIR)});
  for (Hostile& c : posix_cases()) all.push_back(std::move(c));
  return all;
}

class FaultTest : public testing::TestWithParam<Hostile> {};

// What the pipe holds once the program has ended; it holds all of a small
// trace.
std::string drain_pipe(int fd) {
  std::string text;
  char block[4096];
  ssize_t count;
  while ((count = read(fd, block, sizeof block)) > 0) text.append(block, count);
  return text;
}

TEST_P(FaultTest, LosesNothingAndSaysWhy) {
  Hostile c = GetParam();
  ScratchFolder folder;
  // The program names the folder as the system has it, links resolved.
  c.errors = with_folder(c.errors, fs::canonical(folder.work()).string());
  folder.write("1.srt", c.input);
  if (c.stage) c.stage(folder);
  StartOptions options = c.options;
  int ends[2] = {-1, -1};
  if (options.file_size_limit >= 0) {
    ASSERT_EQ(pipe(ends), 0);
    options.stdout_fd = ends[1];
  }
  ProgramResult result = run_program(folder, options);
  if (ends[1] >= 0) {
    close(ends[1]);
    result.trace = drain_pipe(ends[0]);
    close(ends[0]);
  }
  expect_as_said(c, folder, result);
}

INSTANTIATE_TEST_SUITE_P(Folders, FaultTest, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Hostile>& info) {
                           return std::string(info.param.name);
                         });

// Standard output that takes nothing: every file is still made, and one line
// on standard error says that the trace was lost, and why.
void expect_files_made_without_trace(int stdout_fd, int error) {
  ScratchFolder folder;
  std::string input;
  // More than one 4096-byte block of trace, so that writes fail mid-run.
  for (int i = 1; i <= 200; ++i)
    input += std::to_string(i) + "\n-->\nline of text\n\n";
  folder.write("1.srt", input);
  ProgramResult result = run_program(folder, stdout_fd);
  EXPECT_EQ(folder.made_files().size(), 200u);
  EXPECT_EQ(read_file(folder.work() / "0200.txt"), "line of text\r\n");
  EXPECT_EQ(result.errors, "srtsplit: can't write the trace: " +
                               std::string(std::strerror(error)) + "\n");
  EXPECT_EQ(result.exit_status, 1);
}

#ifdef __linux__  // /dev/full is not on every system
TEST(Faults, TraceToAFullDevice) {
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  expect_files_made_without_trace(full, ENOSPC);
  close(full);
}
#endif

TEST(Faults, TraceToAPipeWithNoReader) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  expect_files_made_without_trace(ends[1], EPIPE);  // and no death by SIGPIPE
  close(ends[1]);
}

// Standard output a non-blocking pipe whose reader is slow: when the pipe is
// full the trace waits, and none of it is lost.
TEST(Faults, NonBlockingStandardOutputIsWaitedFor) {
  // Some times the 64 KiB that a pipe holds.
  const ManyEntries many = many_entries(3000);
  ScratchFolder folder;
  folder.write("1.srt", many.input);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);
  StartOptions options;
  options.stdout_fd = ends[1];
  pid_t child = start_program(folder.work(), options);
  close(ends[1]);
  ASSERT_GT(child, 0);
  // Nothing is read until the pipe has stopped filling: the program is then
  // waiting for it, or has given up on it.
  int queued = 0;
  int before = -1;
  while (queued != before) {
    before = queued;
    usleep(100 * 1000);
    ASSERT_EQ(ioctl(ends[0], FIONREAD, &queued), 0);
  }
  std::string trace = drain_pipe(ends[0]);
  close(ends[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ProgramResult result = folder.printed(exit_status(status));
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(trace == crlf(many.trace))
      << "the trace has " << trace.size() << " bytes, not "
      << crlf(many.trace).size();
  std::map<std::string, std::string> files;
  for (const auto& [name, content] : many.files) files[name] = crlf(content);
  expect_files(folder.made_files(), files);
}

// Text added to 1.srt while the run is going, as by a program still
// writing it, is not split: the run reads the file to the size it had at
// open. The trace pipe, left unread, holds the run in its first half while
// the text is added.
TEST(Faults, TextAddedToTheInputDuringTheRunIsNotRead) {
  // The trace is some times what a pipe holds, and the input some times
  // what the run reads at once.
  const ManyEntries many = many_entries(20000);
  ScratchFolder folder;
  folder.write("1.srt", many.input);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  StartOptions options;
  options.stdout_fd = ends[1];
  pid_t child = start_program(folder.work(), options);
  close(ends[1]);
  ASSERT_GT(child, 0);
  int queued = 0;
  int before = -1;
  while (queued != before) {
    before = queued;
    usleep(100 * 1000);
    ASSERT_EQ(ioctl(ends[0], FIONREAD, &queued), 0);
  }
  const std::string trace_wanted = crlf(many.trace);
  // Half the trace out at most: the run has not yet read the input's end.
  EXPECT_LT(static_cast<std::size_t>(queued), trace_wanted.size() / 2);
  int input = open((folder.work() / "1.srt").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(input, 0) << std::strerror(errno);
  const std::string added = "20001\n-->\nadded during the run\n\n";
  ASSERT_EQ(write(input, added.data(), added.size()),
            static_cast<ssize_t>(added.size()))
      << std::strerror(errno);
  ASSERT_EQ(close(input), 0) << std::strerror(errno);
  std::string trace = drain_pipe(ends[0]);
  close(ends[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ProgramResult result = folder.printed(exit_status(status));
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(trace == trace_wanted)
      << "the trace has " << trace.size() << " bytes, not "
      << trace_wanted.size() << "; it ends "
      << shown(trace.substr(trace.size() -
                            std::min<std::size_t>(trace.size(), 80)));
  std::map<std::string, std::string> files;
  for (const auto& [name, content] : many.files) files[name] = crlf(content);
  expect_files(folder.made_files(), files);
}

// The speed contract of a rerun: a file that held no more than its new text
// is written over and never cut, as a cut per file would cost as much as the
// rest of the rerun; one that held more is cut once, to the new length.
// strace counts the cuts.
TEST(Rerun, CutsOnlyTheFilesThatHeldMore) {
  if (std::system("strace -qq -o /dev/null true 2>/dev/null") != 0)
    GTEST_SKIP() << "no strace that can trace here";
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> earlier;
    int cuts;
  } cases[] = {
      {"the same text", [](const std::string& text) { return text; }, 0},
      {"a shorter text",
       [](const std::string& text) { return text.substr(0, 4); }, 0},
      {"nothing", [](const std::string&) { return std::string(); }, 0},
      {"a longer text",
       [](const std::string& text) { return text + "and more\r\n"; }, 200},
  };
  const ManyEntries many = many_entries();
  std::map<std::string, std::string> files;
  for (const auto& [name, content] : many.files) files[name] = crlf(content);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    folder.write("1.srt", many.input);
    for (const auto& [name, content] : files)
      folder.write(name, c.earlier(content));
    const std::string log = (folder.work().parent_path() / "strace").string();
    StartOptions options;
    // The address sanitizer's leak check can't run under a tracer.
    options.run_through = {"strace",
                           "-f",
                           "-qq",
                           "-e",
                           "trace=ftruncate",
                           "-E",
                           "ASAN_OPTIONS=detect_leaks=0",
                           "-o",
                           log};
    ProgramResult result = run_program(folder, options);
    EXPECT_EQ(result.exit_status, 0);
    std::string calls = read_file(log);
    int cuts = 0;
    for (std::size_t at = 0;
         (at = calls.find("ftruncate(", at)) != std::string::npos; ++at)
      ++cuts;
    EXPECT_EQ(cuts, c.cuts);
    expect_files(folder.made_files(), files);
  }
}

}  // namespace
}  // namespace srtsplit_test
