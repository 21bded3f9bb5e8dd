// SPDX-License-Identifier: MIT
// Fuzz target: the line reader on any bytes, read through read(2) calls of different sizes (whole blocks,
// a size from the input, single characters, interrupted calls) and on its worker thread, which must all
// give the same lines; each line also keeps the reader's invariants.
//
// Input: a byte that picks the way of reading, two bytes that choose a read size from 1 to 4096, then the
// file's contents, where repeat codes (fuzz/fuzz_input.h) fill lines to their bound and the file past
// the reader's blocks.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/dense_mutator.h"
#include "fuzz/fuzz_input.h"
#include "platform/line_reader.h"
#include "platform/system_calls.h"

// A hook under the system-call seam (platform/system_calls.h) serves the reader's reads of the file it
// opened from memory, cut short or interrupted as a pipe or a signal would; any other call goes to the
// system. One thread reads at a time: the caller, or the worker once reading ahead has started.
namespace {
struct FakeFile {
  int fd = -1;
  std::string_view contents;
  std::size_t position = 0;
  std::size_t readLimit = 0;    // 0: no limit
  unsigned interruptEvery = 0;  // 0: never
  unsigned calls = 0;
};
FakeFile fake;

class TFakeReads final : public quirn::system::TSystemHook {
 public:
  TFakeReads() { quirn::system::InstallHook(this); }
  ~TFakeReads() override { quirn::system::InstallHook(nullptr); }
  TFakeReads(const TFakeReads&) = delete;
  TFakeReads& operator=(const TFakeReads&) = delete;

  ssize_t Read(int fd, void* buffer, std::size_t count) noexcept override {
    if (fd != fake.fd) return quirn::system::RealRead(fd, buffer, count);
    if (fake.interruptEvery != 0 && ++fake.calls % fake.interruptEvery == 0) {
      errno = EINTR;
      return -1;
    }
    if (fake.readLimit != 0) count = std::min(count, fake.readLimit);
    count = std::min(count, fake.contents.size() - fake.position);
    std::memcpy(buffer, fake.contents.data() + fake.position, count);
    fake.position += count;
    return static_cast<ssize_t>(count);
  }
  ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset) noexcept override {
    return quirn::system::RealPread(fd, buffer, count, offset);
  }
  int Open(const char* path, int flags, mode_t mode) noexcept override {
    return quirn::system::RealOpen(path, flags, mode);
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
};
const TFakeReads fakeReads;
}  // namespace

namespace quirn::fuzz {
namespace {

// Past the reader's first block, with room for a few full lines beyond it.
constexpr std::size_t kExpandedBudget = 96 * 1024;
constexpr std::size_t kLengths[] = {TextLineSize, 2 * TextLineSize, TLineReader::BlockSize - 1,
                                    TLineReader::BlockSize - TextLineSize};
constexpr std::string_view kPatterns[] = {
    "\r\n", "\r", "\n", "x\r\n", "x\r", "x\n", "\r\r\n", "\x1a", std::string_view("\0", 1), "x"};
constexpr DenseShape kShape{3, -1, -1, TextLineSize, kLengths, kPatterns};

struct Line {
  std::string text;        // the characters stored, NULs included
  std::size_t textLength;  // TextLength()
  bool operator==(const Line&) const = default;
};

struct ReadMode {
  std::size_t limit;
  unsigned interruptEvery;
  bool readAhead;
};

void CheckLine(const char* buffer, std::size_t stored, std::size_t textLength) {
  Check(stored <= TextLineSize, "a line keeps at most 8192 characters");
  Check(buffer[stored] == '\0', "the stored line is terminated");
  Check(textLength == strnlen(buffer, stored), "TextLength is the length up to the first NUL");
  Check(std::memchr(buffer, '\r', stored) == nullptr, "no line holds a CR");
  Check(std::memchr(buffer, '\n', stored) == nullptr, "no line holds a LF");
}

std::vector<Line> ReadAllLines(std::string_view contents, ReadMode mode) {
  std::vector<Line> lines;
  {
    TLineReader reader("/dev/null");  // any file that opens: what it reads comes from the contents
    fake = {reader.Descriptor(), contents, 0, mode.limit, mode.interruptEvery, 0};
    if (mode.readAhead) reader.StartReadingAhead(2);
    auto buffer = std::make_unique<char[]>(TextLineSize + 1);  // on the heap, so that ASan sees its end
    const TLineBuffer line(buffer.get(), TextLineSize + 1);
    while (!reader.AtEnd()) {
      std::size_t stored = reader.ReadLine(line);
      CheckLine(buffer.get(), stored, reader.TextLength());
      lines.push_back({std::string(buffer.get(), stored), reader.TextLength()});
      Check(lines.size() <= contents.size(), "every line takes at least one character of the file");
    }
    Check(reader.ReadLine(line) == 0 && buffer[0] == '\0', "at the end a read stores an empty line");
    reader.Close();
  }
  fake = {};
  return lines;
}

// Short reads cost a call each: a long file is read in at most about this many, so that its run stays
// short; files of a few kilobytes still get reads of any size.
constexpr std::size_t kMostReads = 1024;

// The way of reading that the mode byte picks, beside reading whole blocks.
ReadMode PickMode(std::uint8_t mode, std::size_t chosen, std::size_t size) {
  switch (mode % 4) {
    case 0:
      return {std::max(chosen, size / kMostReads), 0, false};
    case 1:
      return {std::max(chosen, size / kMostReads), 3, false};  // every third call interrupted
    case 2:
      // On the worker each block costs a hand-over between threads: a file takes about 16 blocks at most.
      return {std::max(chosen, size / 16), 0, true};
    default:
      return {size <= 1024 ? 1 : chosen, 0, false};  // one character a call, on short files
  }
}

}  // namespace
}  // namespace quirn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quirn::fuzz;
  InputCursor input(data, size);
  std::uint8_t mode = input.Byte();
  std::size_t chosen = 1 + (input.Byte() | static_cast<std::size_t>(input.Byte()) << 8) % 4096;
  input.ExpandRepeats(quirn::TextLineSize, kExpandedBudget);
  std::string_view contents = input.Rest();
  std::vector<Line> whole = ReadAllLines(contents, {0, 0, false});
  Check(ReadAllLines(contents, PickMode(mode, chosen, contents.size())) == whole,
        "every way of reading gives the same lines");
  return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned seed) {
  return quirn::fuzz::DenseMutator(quirn::fuzz::kShape, seed).Mutate(data, size, maxSize);
}
