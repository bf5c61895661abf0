// Failures only a POSIX system can stage: a full device and a closed pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "program_runner.h"

namespace srtsplit_test {
namespace {

const char kInput[] = "1\nt\nA\n\n2\nt\nB\n";

TEST(Faults, FileOnAFullDeviceIsReportedAfterItsLastLine) {
  ScratchFolder folder;
  folder.write("1.srt", kInput);
  std::filesystem::create_symlink("/dev/full", folder.work() / "0001.txt");
  ProgramResult result = run_program(folder);
  EXPECT_EQ(result.trace,
            "open 1.srt\r\nSTART1\r\n[1]\r\n0001.txt\r\nSTART2 [65]\r\nA\r\n"
            "can't write 0001.txt\r\n"
            "START1\r\n[2]\r\n0002.txt\r\nSTART2 [66]\r\nB\r\n");
  EXPECT_EQ(read_file(folder.work() / "0002.txt"), "B\r\n");
  EXPECT_EQ(result.exit_status, 1);
}

// Standard output that takes nothing: every file is still made, and one line
// on standard error says what was lost.
void expect_files_made_without_trace(int stdout_fd) {
  ScratchFolder folder;
  std::string input;
  // More than one 4096-byte block of trace, so that writes fail mid-run.
  for (int i = 1; i <= 200; ++i)
    input += std::to_string(i) + "\nt\nline of text\n\n";
  folder.write("1.srt", input);
  ProgramResult result = run_program(folder, stdout_fd);
  EXPECT_EQ(folder.made_files().size(), 200u);
  EXPECT_EQ(read_file(folder.work() / "0200.txt"), "line of text\r\n");
  EXPECT_EQ(result.errors, "srtsplit: can't write the trace\n");
  EXPECT_EQ(result.exit_status, 1);
}

TEST(Faults, TraceToAFullDevice) {
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  expect_files_made_without_trace(full);
  close(full);
}

TEST(Faults, TraceToAPipeWithNoReader) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  expect_files_made_without_trace(ends[1]);  // and no death by SIGPIPE
  close(ends[1]);
}

}  // namespace
}  // namespace srtsplit_test
