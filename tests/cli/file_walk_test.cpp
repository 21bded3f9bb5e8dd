// The scan of a walked directory when a file changes after the walk has read the directory: a file that
// has become a FIFO is passed over, never waited on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>

#include "cli/parallel_scan.h"
#include "component/quirn.h"
#include "platform/system_calls.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using quirn::testing_support::ReadBytes;
using quirn::testing_support::TemporaryDirectory;

// Passes every call on; the first open of `trigger` first puts a FIFO in the place of `swapped` (made
// beside it and renamed over it, as mv does), as another program may between the walk's reading of the
// directory and the scan of the file.
class TSwapForFifoOnOpen final : public quirn::system::TSystemHook {
 public:
  TSwapForFifoOnOpen(std::string trigger, std::string swapped)
      : trigger_(std::move(trigger)), swapped_(std::move(swapped)) {
    previous_ = quirn::system::InstallHook(this);
  }
  ~TSwapForFifoOnOpen() override { quirn::system::InstallHook(previous_); }
  TSwapForFifoOnOpen(const TSwapForFifoOnOpen&) = delete;
  TSwapForFifoOnOpen& operator=(const TSwapForFifoOnOpen&) = delete;

  int Open(const char* path, int flags, mode_t mode) noexcept override {
    if (path == trigger_ && !swappedYet_.exchange(true)) {
      const std::string fifo = swapped_ + ".fifo";
      ::mkfifo(fifo.c_str(), 0600);
      ::rename(fifo.c_str(), swapped_.c_str());
    }
    return quirn::system::RealOpen(path, flags, mode);
  }
  ssize_t Read(int fd, void* buffer, std::size_t count) noexcept override {
    return quirn::system::RealRead(fd, buffer, count);
  }
  ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset) noexcept override {
    return quirn::system::RealPread(fd, buffer, count, offset);
  }
  ssize_t Write(int fd, const void* data, std::size_t count) noexcept override {
    return quirn::system::RealWrite(fd, data, count);
  }
  int Close(int fd) noexcept override { return quirn::system::RealClose(fd); }
  int Fstat(int fd, struct stat* status) noexcept override { return quirn::system::RealFstat(fd, status); }
  void ThreadStarting() override {}
  int Poll(pollfd* fds, nfds_t count, int timeout) noexcept override {
    return quirn::system::RealPoll(fds, count, timeout);
  }
  int EventFd(unsigned initial, int flags) noexcept override {
    return quirn::system::RealEventFd(initial, flags);
  }
  int Fcntl(int fd, int command, int argument) noexcept override {
    return quirn::system::RealFcntl(fd, command, argument);
  }

 private:
  std::string trigger_, swapped_;
  std::atomic<bool> swappedYet_ = false;
  quirn::system::TSystemHook* previous_ = nullptr;
};

// Standard output into a file while it lives.
class TStandardOutputInto {
 public:
  explicit TStandardOutputInto(const std::string& path) : saved_(::dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  ~TStandardOutputInto() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  TStandardOutputInto(const TStandardOutputInto&) = delete;
  TStandardOutputInto& operator=(const TStandardOutputInto&) = delete;

 private:
  int saved_;
};

TEST(WalkedFileTest, FileSwappedForAFifoAfterTheWalkReadItsDirectoryIsPassedOver) {
  TemporaryDirectory temp;
  fs::create_directory(temp.File("t"));
  const std::string first = temp.Write("t/a.txt", "one two\n");
  const std::string swapped = temp.Write("t/b.txt", "three\n");
  for (std::size_t jobs : {std::size_t{1}, std::size_t{2}}) {
    temp.Write("t/b.txt", "three\n");
    int status = -1;
    {
      TSwapForFifoOnOpen swap(first, swapped);
      TStandardOutputInto out(temp.File("out"));
      quirn::TQuirn settings;
      const quirn::cli::TFileListOptions options{{temp.File("t")}, true, false, false, true, true, jobs};
      std::future<int> scan = std::async(std::launch::async, [&] { return ScanFileList(options, settings); });
      if (scan.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) {
        ADD_FAILURE() << "the scan waits on the FIFO, jobs " << jobs;
        ::close(::open(swapped.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));  // its end of text lets it go
      }
      status = scan.get();
    }
    EXPECT_EQ(status, 0) << jobs;
    // On one worker the FIFO is there when its turn comes; on two, the file may be scanned before.
    const std::string passedOver = "2 " + first + "\n2 total\n";
    const std::string scannedBefore = "2 " + first + "\n1 " + swapped + "\n3 total\n";
    const std::string out = ReadBytes(temp.File("out"));
    if (jobs == 1)
      EXPECT_EQ(out, passedOver);
    else
      EXPECT_TRUE(out == passedOver || out == scannedBefore) << out;
    fs::remove(swapped);
  }
}

}  // namespace
