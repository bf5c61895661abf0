// The run's one view of the outside world: the input, the output files, the
// trace and the console. platform-posix.cpp and platform-win32.cpp give the
// real one; the tests hand in their own, kept in memory.
#pragma once

#include <cstddef>
#include <memory>

namespace srtsplit {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all of data; false when any of it could not be written.
  virtual bool write(const char* data, std::size_t size) = 0;
};

class InputFile {
 public:
  virtual ~InputFile() = default;  // closes the file
  // Reads up to size bytes: the count, 0 at the end, or -1 on failure.
  virtual long read(char* data, std::size_t size) = 0;
};

class OutputFile : public ByteSink {
 public:
  // Closes the file; false when the close, or anything before it, failed.
  virtual bool close() = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;
  // Opens a file of the current folder for reading; null when it can't.
  virtual std::unique_ptr<InputFile> open_input(const char* name) = 0;
  // Creates or empties a file of the current folder; null when it can't.
  virtual std::unique_ptr<OutputFile> create_output(const char* name) = 0;
  // Standard output.
  virtual ByteSink& trace() = 0;
  virtual bool trace_is_terminal() = 0;
  // Waits for one key press at the console itself, not standard input, with
  // echo and the console's own keys (Ctrl+C among them) off meanwhile. With
  // no console it returns at once.
  virtual void wait_for_key() = 0;
  // Standard error, for what can't go to the trace.
  virtual void report_error(const char* message) = 0;
};

// The real files, standard streams and console of this system.
std::unique_ptr<Platform> system_platform();

}  // namespace srtsplit
