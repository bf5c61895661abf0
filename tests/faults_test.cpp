// The real program in folders and surroundings that only a POSIX system can
// stage: links to the input, FIFOs, devices, closed standard streams and a
// file-size limit. Whatever the folder holds, no data is lost, nothing
// hangs, and every failure is said, with the system's reason on standard
// error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

StartOptions with_arguments(std::vector<std::string> arguments) {
  StartOptions options;
  options.arguments = std::move(arguments);
  return options;
}

std::vector<Hostile> cases() {
  const std::string big(3000, 'x');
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
      {"HardLinkToTheInputIsNotOpened",
       kInput,
       [](const ScratchFolder& folder) {
         fs::create_hard_link(folder.work() / "1.srt",
                              folder.work() / "0002.txt");
       },
       plain,
       "open 1.srt\n" + entry_trace(1) + "START2 [65]\nA\n" + entry_trace(2) +
           "can't create 0002.txt\nSTART2 [66]\nB\n",
       {{"0001.txt", "A\n"}, {"0002.txt", kInput}},
       "srtsplit: 0002.txt: is 1.srt itself, left as it is\n",
       1},
      {"OtherSymlinksAreFollowed",
       kInput,
       symlink_to("other", "0001.txt"),
       plain,
       kTrace,
       {{"0001.txt", "A\n"}, {"other", "A\n"}, {"0002.txt", "B\n"}},
       "",
       0},
      {"ExistingFilesAreEmptiedFirst",
       kInput,
       [](const ScratchFolder& folder) {
         folder.write("0001.txt", "older and longer\r\n");
         folder.write("0002.txt", "");
       },
       plain,
       kTrace,
       {{"0001.txt", "A\n"}, {"0002.txt", "B\n"}},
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
      {"FolderNamedLikeAnOutputFile",
       kInput,
       [](const ScratchFolder& folder) {
         fs::create_directory(folder.work() / "0001.txt");
       },
       plain,
       "open 1.srt\n" + entry_trace(1) + "can't create 0001.txt\n" +
           "START2 [65]\nA\n" + entry_trace(2) + "START2 [66]\nB\n",
       {{"0002.txt", "B\n"}},
       reason("0001.txt", EISDIR),
       1},
      {"MissingInput",
       "",
       [](const ScratchFolder& folder) { fs::remove(folder.work() / "1.srt"); },
       plain,
       "can't open 1.srt\n",
       {},
       open_reason(ENOENT),
       1},
      {"FolderNamedLikeTheInput",
       "",
       [](const ScratchFolder& folder) {
         fs::remove(folder.work() / "1.srt");
         fs::create_directory(folder.work() / "1.srt");
       },
       plain,
       "can't open 1.srt\n",
       {},
       open_reason(EISDIR),
       1},
      {"NearMissHiddenSrtExtension",
       "",
       instead_of_input("1.srt.srt"),
       plain,
       "can't open 1.srt\n",
       {{"1.srt.srt", ""}},
       open_reason(ENOENT) + rename_hidden("1.srt.srt"),
       1},
      {"NearMissHiddenTxtExtension",
       "",
       instead_of_input("1.srt.txt"),
       plain,
       "can't open 1.srt\n",
       {{"1.srt.txt", ""}},
       open_reason(ENOENT) + rename_hidden("1.srt.txt"),
       1},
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
      // A folder is no .srt file, whatever its name.
      {"NearMissTheOnlySrtFile",
       "",
       [](const ScratchFolder& folder) {
         instead_of_input("Film.srt")(folder);
         folder.write("notes.txt", "");
         fs::create_directory(folder.work() / "old.srt");
       },
       plain,
       "can't open 1.srt\n",
       {{"Film.srt", ""}, {"notes.txt", ""}},
       open_reason(ENOENT) + only_srt("Film.srt"),
       1},
      {"ArgumentsAreIgnored",
       kInput,
       nullptr,
       with_arguments({"film.srt", "--help"}),
       kTrace,
       {{"0001.txt", "A\n"}, {"0002.txt", "B\n"}},
       arguments_ignored(2),
       0},
      {"ClosedStandardInputAndOutput",
       kInput,
       nullptr,
       closed({0, 1}),
       "",
       {{"0001.txt", "A\n"}, {"0002.txt", "B\n"}},
       "srtsplit: can't write the trace: " + std::string(std::strerror(EBADF)) +
           "\n",
       1},
      {"ClosedStandardOutput",
       kInput,
       nullptr,
       closed({1}),
       "",
       {{"0001.txt", "A\n"}, {"0002.txt", "B\n"}},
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
  };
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

TEST(Faults, TraceToAFullDevice) {
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  expect_files_made_without_trace(full, ENOSPC);
  close(full);
}

TEST(Faults, TraceToAPipeWithNoReader) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  expect_files_made_without_trace(ends[1], EPIPE);  // and no death by SIGPIPE
  close(ends[1]);
}

}  // namespace
}  // namespace srtsplit_test
