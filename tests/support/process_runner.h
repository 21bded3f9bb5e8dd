// Runs a program as a child process with its standard streams connected as a test asks, and collects its
// exit status and output. A program still running after a minute is killed and fails the test, so that a
// hang fails one test instead of stopping the suite.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quirn::testing_support {

struct TProcessRun {
  int status = -1;  // the exit status, or -1 for a program ended by a signal
  std::string out;
  std::string err;
};

// How the program's standard streams are connected; by default /dev/null in, and files out.
struct TProcessStreams {
  std::optional<std::string> pipeData{};  // standard input through a pipe
  bool endlessPipe = false;               // standard input through a pipe fed "a b" lines until it breaks
  std::optional<std::filesystem::path> file{};  // standard input from this regular file
  off_t offset = 0;                             // where the file's offset is left for the program
  bool stdinClosed = false;
  bool stdinWriteOnly = false;  // /dev/null, opened for writing only
  bool stdoutClosed = false;
  // Standard output through a pipe that the test closes after reading this many bytes, as `head -c` does.
  std::optional<std::size_t> stdoutReadLimit{};
  bool stdoutPiped = false;            // standard output through a pipe read to its end
  bool stdoutTerminal = false;         // standard output to a pseudo-terminal, its CR LF read back as LF
  bool stdoutFull = false;             // standard output to /dev/full, where every write fails
  bool errorsToOutput = false;         // standard error where standard output goes, as 2>&1
  bool programIgnoresSigpipe = false;  // else the program starts with SIGPIPE's default action
  bool inputMayBeLeft = false;         // the program need not read all of pipeData (it may scan other files)
};

struct TProcess {
  std::vector<std::string> argv;    // argv[0] is the program's path
  std::filesystem::path directory;  // the working directory; it also holds the captured output files
  std::optional<std::vector<std::string>> environment{};  // else the test's own
};

TProcessRun RunProcess(const TProcess& process, const TProcessStreams& streams = {});

}  // namespace quirn::testing_support
