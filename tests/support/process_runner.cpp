/*
 * Spawns a child whose standard streams are set by posix_spawn file actions, then feeds it, reads
 * it and waits for it. The Connect functions open the descriptors and queue the redirections,
 * Spawn applies them, and CloseChildSide drops the parent's copies of the child's ends. Input is
 * written on a thread of its own while the calling thread drains the output, so neither full pipe
 * can stall the other. Output sent to files is read back after the wait.
 */
#include "tests/support/process_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <limits>
#include <thread>

#include "tests/support/test_files.h"

extern char** environ;

namespace quirn::testing_support {
namespace {

using TClock = std::chrono::steady_clock;
constexpr auto kLongestRun = std::chrono::minutes(1);

// Ignores SIGPIPE while it lives, so that a write into a pipe that the program has closed fails here with
// EPIPE instead of ending the test.
class TSigpipeIgnored {
 public:
  // Signal dispositions belong to the whole process, so this covers the feeder thread too;
  // RunProcess joins that thread before the old action returns.
  TSigpipeIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old_);
  }
  ~TSigpipeIgnored() { sigaction(SIGPIPE, &old_, nullptr); }
  TSigpipeIgnored(const TSigpipeIgnored&) = delete;
  TSigpipeIgnored& operator=(const TSigpipeIgnored&) = delete;

 private:
  struct sigaction old_ {};
};

// The pipes and file that the child's streams use; the parent closes the child's ends once it started.
struct TChildEnds {
  // -1 marks an end not in use. Feed closes inPipe[1] and ReadPipe closes outPipe[0], so
  // CloseChildSide leaves both alone.
  int inPipe[2] = {-1, -1};
  int outPipe[2] = {-1, -1};
  int inFile = -1;

  // While the parent holds outPipe[1], ReadPipe sees no end of file; while it holds inPipe[0], an
  // endless Feed blocks on a full pipe instead of getting EPIPE.
  void CloseChildSide() {
    for (int* fd : {&inFile, &inPipe[0], &outPipe[1]})
      if (*fd >= 0) {
        close(*fd);
        *fd = -1;
      }
  }
};

void ConnectInput(const TProcessStreams& streams, posix_spawn_file_actions_t& actions, TChildEnds& ends) {
  if (streams.pipeData || streams.endlessPipe) {
    // O_CLOEXEC keeps the original ends out of the program, whose dup2 copy lacks the flag. A
    // program inheriting inPipe[1] would wait forever for the end of its own input.
    EXPECT_EQ(pipe2(ends.inPipe, O_CLOEXEC), 0);
    posix_spawn_file_actions_adddup2(&actions, ends.inPipe[0], STDIN_FILENO);
  } else if (streams.file) {
    ends.inFile = open(streams.file->c_str(), O_RDONLY | O_CLOEXEC);
    // A duplicated descriptor shares its file offset, so the program starts reading here.
    EXPECT_EQ(lseek(ends.inFile, streams.offset, SEEK_SET), streams.offset);
    posix_spawn_file_actions_adddup2(&actions, ends.inFile, STDIN_FILENO);
  } else if (streams.stdinClosed) {
    posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null",
                                     streams.stdinWriteOnly ? O_WRONLY : O_RDONLY, 0);
  }
}

bool OutputPiped(const TProcessStreams& streams) {
  return streams.stdoutReadLimit || streams.stdoutPiped || streams.stdoutTerminal;
}

// A pseudo-terminal in place of the pipe: the parent reads the terminal, the child writes its other side.
void OpenTerminal(TChildEnds& ends) {
  ends.outPipe[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(ends.outPipe[0], 0);
  EXPECT_EQ(grantpt(ends.outPipe[0]), 0);
  EXPECT_EQ(unlockpt(ends.outPipe[0]), 0);
  ends.outPipe[1] = open(ptsname(ends.outPipe[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(ends.outPipe[1], 0);
}

// The terminal writes each LF as CR LF.
std::string AsWritten(std::string text) {
  // Erasing the CR leaves `at` on the LF, so a CR the program wrote itself survives: "x\r\r\n"
  // becomes "x\r\n", not "x\n".
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;)
    text.erase(at, 1);
  return text;
}

void ConnectOutputs(const TProcessStreams& streams, const std::filesystem::path& outPath,
                    const std::filesystem::path& errPath, posix_spawn_file_actions_t& actions,
                    TChildEnds& ends) {
  if (streams.stdoutClosed) {
    posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
  } else if (streams.stdoutFull) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
  } else if (streams.stdoutTerminal) {
    // Tested before OutputPiped, which is true for a terminal as well.
    OpenTerminal(ends);
    posix_spawn_file_actions_adddup2(&actions, ends.outPipe[1], STDOUT_FILENO);
  } else if (OutputPiped(streams)) {
    EXPECT_EQ(pipe2(ends.outPipe, O_CLOEXEC), 0);
    posix_spawn_file_actions_adddup2(&actions, ends.outPipe[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  }
  // File actions run in the order they were added, so standard output must already be in place
  // when it is duplicated here.
  if (streams.errorsToOutput)
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
}

// The pointers lead into `strings`, which must stay alive and unchanged while they are used; the
// null entry ends the list for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

pid_t Spawn(const TProcess& process, const TProcessStreams& streams, posix_spawn_file_actions_t& actions) {
  std::vector<std::string> argv = process.argv;
  std::vector<std::string> environment;
  if (process.environment) {
    environment = *process.environment;
  } else {
    for (char** entry = environ; *entry != nullptr; ++entry)
      environment.emplace_back(*entry);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // An ignored signal stays ignored across exec, so without this reset the program would inherit
  // the ignored SIGPIPE of TSigpipeIgnored.
  if (!streams.programIgnoresSigpipe) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  }
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, Pointers(argv).data(),
                        Pointers(environment).data()),
            0);
  posix_spawnattr_destroy(&attributes);
  return pid;
}

// Writes the standard input of the pipe's streams and closes the pipe; an endless input goes on until the
// program has closed its end.
void Feed(int fd, const TProcessStreams& streams) {
  if (streams.pipeData) {
    // A blocking pipe write returns early if the reader closes, so a short count or -1 shows that
    // the program left input unread.
    ssize_t written = write(fd, streams.pipeData->data(), streams.pipeData->size());
    if (!streams.inputMayBeLeft) {
      EXPECT_EQ(written, static_cast<ssize_t>(streams.pipeData->size()));
    }
  } else {
    std::string lines;
    for (int i = 0; i < 4096; ++i)
      lines += "a b\r\n";
    while (write(fd, lines.data(), lines.size()) > 0) {
    }
  }
  close(fd);
}

// Reads up to limit bytes from the pipe, or until every writer has closed it, then closes it. Returns
// nothing when the deadline passes first.
std::optional<std::string> ReadPipe(int fd, std::size_t limit, TClock::time_point deadline) {
  std::string text;
  char buffer[65536];
  while (text.size() < limit) {
    // Recomputed on each turn, so retries after EINTR do not extend the deadline. Less than a
    // millisecond left rounds to 0 and counts as passed.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
    pollfd readable{fd, POLLIN, 0};
    int ready = left.count() > 0 ? poll(&readable, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      close(fd);
      return std::nullopt;
    }
    // Never asks for more than the limit leaves: with a limit of 100 and 60 bytes read, at most
    // 40.
    ssize_t count = read(fd, buffer, std::min(sizeof buffer, limit - text.size()));
    if (count < 0 && errno == EINTR) continue;
    // A pipe ends with 0, but a Linux pseudo-terminal fails with EIO once its other side is
    // closed; both count as the end.
    if (count <= 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  close(fd);
  return text;
}

// The exit status, or -1 for a program ended by a signal or killed at the deadline.
int WaitUntil(pid_t pid, TClock::time_point deadline) {
  int wstatus = 0;
  pid_t done = 0;
  // waitpid has no timeout, hence the polling. It runs before the clock is checked, so a child
  // that has already ended keeps its status even past the deadline.
  while ((done = waitpid(pid, &wstatus, WNOHANG)) == 0 && TClock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (done == 0) {
    ADD_FAILURE() << "program still running after a minute; killed";
    kill(pid, SIGKILL);
    // Reaps the killed child so that no zombie remains.
    waitpid(pid, &wstatus, 0);
    return -1;
  }
  EXPECT_EQ(done, pid);
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

}  // namespace

TProcessRun RunProcess(const TProcess& process, const TProcessStreams& streams) {
  TSigpipeIgnored sigpipeIgnored;  // the program may end before it has read all of a pipe
  const std::filesystem::path outPath = process.directory / "stdout.capture";
  const std::filesystem::path errPath = process.directory / "stderr.capture";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Queued first, so the program and later open actions see this directory; streams.file is opened
  // by the parent, against the test's own.
  posix_spawn_file_actions_addchdir_np(&actions, process.directory.c_str());
  TChildEnds ends;
  ConnectInput(streams, actions, ends);
  ConnectOutputs(streams, outPath, errPath, actions, ends);
  // One deadline covers both reading and waiting, so the two together share the minute.
  const auto deadline = TClock::now() + kLongestRun;
  pid_t pid = Spawn(process, streams, actions);
  posix_spawn_file_actions_destroy(&actions);
  ends.CloseChildSide();
  std::thread feeder;
  if (ends.inPipe[1] >= 0) feeder = std::thread(Feed, ends.inPipe[1], std::cref(streams));
  TProcessRun run;
  if (OutputPiped(streams)) {
    auto text = ReadPipe(ends.outPipe[0],
                         streams.stdoutReadLimit.value_or(std::numeric_limits<std::size_t>::max()), deadline);
    if (!text) {
      ADD_FAILURE() << "program's output still open after a minute; killed";
      if (pid > 0) kill(pid, SIGKILL);
    }
    run.out = streams.stdoutTerminal ? AsWritten(text.value_or("")) : text.value_or("");
  }
  run.status = pid > 0 ? WaitUntil(pid, deadline) : -1;
  // Joined after the wait: the child's exit closes its read end, which releases a Feed still
  // blocked in write.
  if (feeder.joinable()) feeder.join();
  if (!streams.stdoutClosed && !streams.stdoutFull && !OutputPiped(streams))
    run.out = ReadBytes(outPath.string());
  if (!streams.errorsToOutput) run.err = ReadBytes(errPath.string());
  return run;
}

}  // namespace quirn::testing_support
