// SPDX-License-Identifier: MIT
// TLineReader against a plain reading of the line rules, on random text whose lines end on every
// position of the reader's bit words and blocks, and on the same text through a pipe in odd writes.
#include "platform/line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/in_out_error.h"
#include "tests/support/fault_injector.h"
#include "tests/support/line_starts.h"
#include "tests/support/processor_isas.h"
#include "tests/support/test_files.h"

namespace quirn {
namespace {

using testing_support::LineStarts;
using testing_support::TemporaryDirectory;

struct Line {
  std::string stored;
  std::size_t textLength;
  bool operator==(const Line&) const = default;
};

// A line ends at CR or at LF, and an LF right after a CR belongs to that end; Ctrl-Z ends the text. A
// line keeps its first TextLineSize characters, and its text ends at its first NUL.
std::vector<Line> ReferenceLines(const std::string& bytes) {
  const std::string text = bytes.substr(0, bytes.find('\x1A'));
  std::vector<Line> lines;
  std::size_t position = 0;
  while (position < text.size()) {
    std::size_t end = std::min(text.find_first_of("\r\n", position), text.size());
    std::string stored = text.substr(position, std::min(end - position, TextLineSize));
    lines.push_back({stored, std::min(stored.find('\0'), stored.size())});
    position = end + 1;
    if (end < text.size() && text[end] == '\r' && position < text.size() && text[position] == '\n')
      ++position;
  }
  return lines;
}

// Mostly short lines of every length up to two bit words and a little more, ended by CR LF, CR alone,
// LF alone or LF CR, some holding NULs, now and then one longer than TextLineSize.
std::string RandomLines(std::mt19937& random, std::size_t size) {
  std::string text;
  while (text.size() < size) {
    auto roll = random() % 200;
    std::size_t length = roll == 0 ? TextLineSize + random() % 300 : random() % 140;
    for (std::size_t i = 0; i < length; ++i) {
      auto pick = random() % 64;
      text += pick == 0 ? '\0' : static_cast<char>('a' + pick % 26);
    }
    const char* const ends[] = {"\r\n", "\r\n", "\r", "\n", "\n", "\n\r"};
    text += ends[random() % std::size(ends)];
  }
  return text;
}

std::vector<Line> ReadAll(TLineReader& reader) {
  std::vector<Line> lines;
  char buffer[TextLineSize + 1];
  while (!reader.AtEnd()) {
    std::size_t stored = reader.ReadLine(buffer);
    EXPECT_EQ(buffer[stored], '\0');
    lines.push_back({std::string(buffer, stored), reader.TextLength()});
  }
  return lines;
}

std::vector<Line> ReadAll(const std::string& path) {
  TLineReader reader(path);
  return ReadAll(reader);
}

// The text in pieces of odd sizes: mostly up to a few thousand characters, some single ones, some cut
// right after a CR so that a CR LF falls across two writes.
std::vector<std::string> OddPieces(std::mt19937& random, const std::string& text) {
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < text.size();) {
    auto roll = random() % 10;
    std::size_t size = roll == 0 ? 1 : 1 + random() % (roll < 5 ? 300 : 9000);
    if (roll == 1) size = std::min(text.find('\r', at), text.size() - 1) + 1 - at;
    size = std::min(size, text.size() - at);
    pieces.push_back(text.substr(at, size));
    at += size;
  }
  return pieces;
}

// Writes the pieces into a pipe on a thread of its own, pausing now and then so that reads find the pipe
// part-filled, then closes it. The reader opens the pipe by Name() before Start().
class OddWritesPipe {
 public:
  OddWritesPipe() { EXPECT_EQ(::pipe2(ends_, O_CLOEXEC), 0); }
  ~OddWritesPipe() {
    if (writer_.joinable()) writer_.join();
    for (int end : ends_)
      if (end >= 0) ::close(end);
  }
  OddWritesPipe(const OddWritesPipe&) = delete;
  OddWritesPipe& operator=(const OddWritesPipe&) = delete;

  [[nodiscard]] std::string Name() const { return "/proc/self/fd/" + std::to_string(ends_[0]); }

  // A reader that stops early (at a Ctrl-Z) then makes the writes fail with EPIPE.
  void Start(std::vector<std::string> pieces) {
    ::close(std::exchange(ends_[0], -1));  // the reader's own descriptor is then the only read end
    writer_ = std::thread([fd = std::exchange(ends_[1], -1), pieces = std::move(pieces)] {
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (::write(fd, pieces[i].data(), pieces[i].size()) < 0) break;
        if (i % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      ::close(fd);
    });
  }

 private:
  int ends_[2] = {-1, -1};
  std::thread writer_;
};

TEST(LineReaderTest, ReadsRandomLinesAsTheRulesSay) {
  TemporaryDirectory dir;
  std::mt19937 random(11);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Several blocks, and a text that ends in the middle of one.
    std::string text = RandomLines(random, 3 * TLineReader::BlockSize + random() % 5000);
    if (round == 5) text.insert(text.size() / 2, "\x1A");
    std::string path = dir.Write("input.txt", text);
    EXPECT_EQ(ReadAll(path), ReferenceLines(text));
  }
}

// Reads from a pipe end wherever its writer's pieces end; the lines are those of the same text in a file,
// read on the calling thread or ahead on a worker.
TEST(LineReaderTest, ReadsFromAPipeInOddWritesWhatItReadsFromAFile) {
  TemporaryDirectory dir;
  std::mt19937 random(5);
  for (int round = 0; round < 6; ++round) {
    std::string text = RandomLines(random, 2 * TLineReader::BlockSize + random() % 70000);
    if (round == 4) text.insert(text.size() / 2, "\x1A");
    const std::vector<Line> expected = ReadAll(dir.Write("input.txt", text));
    for (std::size_t blockCount : {std::size_t{0}, std::size_t{2}, TBlockReadAhead::DefaultBlockCount}) {
      SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(blockCount) + " blocks ahead");
      OddWritesPipe pipe;
      TLineReader reader(pipe.Name());
      ASSERT_TRUE(reader.IsStream());
      if (blockCount != 0) reader.StartReadingAhead(blockCount);
      pipe.Start(OddPieces(random, text));
      EXPECT_EQ(ReadAll(reader), expected);
      reader.Close();
    }
  }
}

// A failure after part of a block has come keeps what came: the lines before it, then the failure, on
// every later read too. Here the look for more text after the first read fails, on either thread.
TEST(LineReaderTest, FailureAfterPartOfABlockKeepsTheLinesBeforeIt) {
  using testing_support::TFaultInjector;
  struct Row {
    bool ahead;
    std::uint64_t failingCall;  // open, fstat, read, look; on the worker a wait comes before the read
  };
  for (Row row : {Row{false, 4}, Row{true, 5}}) {
    SCOPED_TRACE(row.ahead ? "read ahead" : "on the calling thread");
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ASSERT_EQ(::write(ends[1], "one\ntw", 6), 6);  // the writer stays, so the rest of the block waits
    const std::string name = "/proc/self/fd/" + std::to_string(ends[0]);
    {
      TFaultInjector injector(TFaultInjector::FailAt(row.failingCall, EIO, name));
      TLineReader reader(name);
      if (row.ahead) reader.StartReadingAhead(2);
      char buffer[TextLineSize + 1];
      EXPECT_EQ(reader.ReadLine(buffer), 3u);
      EXPECT_STREQ(buffer, "one");
      testing_support::ExpectInOutError([&] { reader.ReadLine(buffer); }, EIO, "cannot read " + name);
      testing_support::ExpectInOutError([&] { (void)reader.AtEnd(); }, EIO, "cannot read " + name);
      EXPECT_EQ(injector.FirstHit().call, system::Call::Poll);
    }
    ::close(ends[0]);
    ::close(ends[1]);
  }
}

// Appends the reader's lines; false when a read failed, after the lines before it.
bool ReadUntilFailure(TLineReader& reader, std::vector<Line>& lines) {
  char buffer[TextLineSize + 1];
  try {
    while (!reader.AtEnd()) {
      std::size_t stored = reader.ReadLine(buffer);
      lines.push_back({std::string(buffer, stored), reader.TextLength()});
    }
  } catch (const EInOutError&) {
    return false;
  }
  return true;
}

// The lines of the parts between the cuts, read one after another as their own texts, up to the part
// whose text ends before its end, or the first failure; `failed` tells whether one came.
std::vector<Line> ReadParts(const std::string& path, std::int64_t origin,
                            const std::vector<std::size_t>& cuts, bool& failed) {
  std::vector<Line> lines;
  failed = false;
  for (std::size_t part = 0; part + 1 < cuts.size(); ++part) {
    const bool last = part + 2 == cuts.size();
    TLineReader reader(path, TReadRange{origin, origin + static_cast<std::int64_t>(cuts[part]),
                                        last ? -1 : origin + static_cast<std::int64_t>(cuts[part + 1])});
    if (!ReadUntilFailure(reader, lines)) {
      failed = true;
      return lines;
    }
    if (!last && !reader.ReachedRangeEnd()) return lines;
  }
  return lines;
}

// A text cut at line starts into parts, each read as a range, gives the lines of the whole text, from the
// file's start or from an offset, with a Ctrl-Z in any part; and a failing place on the disk fails the
// same lines, since every read takes the bytes that a reading of the whole text takes.
TEST(LineReaderTest, PartsReadTheLinesOfTheWholeTextAndFailWhereItFails) {
  TemporaryDirectory dir;
  std::mt19937 random(23);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string text = RandomLines(random, 3 * TLineReader::BlockSize + random() % 9000);
    if (round % 3 == 1) text.insert(random() % text.size(), "\x1A");
    const std::string before = round % 2 == 0 ? "" : std::string(1 + random() % 70000, 'x');
    const std::string path = dir.Write("input.txt", before + text);
    const auto origin = static_cast<std::int64_t>(before.size());
    const std::vector<std::size_t> starts = LineStarts(text);
    std::vector<std::size_t> cuts = {0};
    for (std::size_t i = 1; i + 1 < starts.size(); ++i)
      if (random() % 40 == 0 || starts[i] % TLineReader::BlockSize == 0) cuts.push_back(starts[i]);
    cuts.push_back(text.size());

    bool failed = false;
    EXPECT_EQ(ReadParts(path, origin, cuts, failed), ReferenceLines(text));
    EXPECT_FALSE(failed);

    const std::int64_t bad = origin + static_cast<std::int64_t>(random() % text.size());
    testing_support::TFaultInjector injector(testing_support::TFaultInjector::FailAtByte(bad, path));
    std::vector<Line> whole;
    TLineReader reader(path, TReadRange{origin, origin, -1});
    failed = !ReadUntilFailure(reader, whole);
    bool partFailed = false;
    EXPECT_EQ(ReadParts(path, origin, cuts, partFailed), whole);
    EXPECT_EQ(partFailed, failed);
  }
}

// A part's text ends at a Ctrl-Z right after the part, as the whole text does, rather than at the part's
// end: the reader says it did not reach the range's end. The Ctrl-Z may lie in the block read, or just
// past it.
TEST(LineReaderTest, ACtrlZRightAfterAPartEndsItsText) {
  struct Row {
    const char* name;
    std::size_t partEnd;  // where the part ends, at a line start
    std::size_t ctrlZ;    // where the Ctrl-Z stands
    bool reachedRangeEnd;
  };
  const std::size_t block = TLineReader::BlockSize;
  const Row rows[] = {
      {"Ctrl-Z right after the part", 96, 96, false},
      {"Ctrl-Z a line after the part", 96, 112, true},
      {"Ctrl-Z right after the part, at the block's end", block, block, false},
      {"Ctrl-Z a line after the part, at the block's end", block, block + 16, true},
  };
  TemporaryDirectory dir;
  for (const Row& row : rows) {
    std::string text;
    while (text.size() < row.ctrlZ + 100)
      text += "123456789abcdef\n";  // 16 characters: a line starts at each block
    text[row.ctrlZ] = '\x1A';
    const std::string path = dir.Write("input.txt", text);
    TLineReader reader(path, TReadRange{0, 0, static_cast<std::int64_t>(row.partEnd)});
    std::vector<Line> lines;
    ASSERT_TRUE(ReadUntilFailure(reader, lines)) << row.name;
    EXPECT_EQ(lines.size(), row.partEnd / 16) << row.name;
    EXPECT_EQ(reader.ReachedRangeEnd(), row.reachedRangeEnd) << row.name;
  }
}

// The marker of every instruction set this processor has, of CRs, LFs and NULs against a
// character-by-character reading, on characters of every value.
TEST(LineReaderTest, StopMarkersMarkEveryCrLfAndNul) {
  std::mt19937 random(3);
  const std::size_t words = 300;
  std::string chars(words * 64, ' ');
  for (char& c : chars) {
    auto roll = random() % 8;
    c = roll == 0 ? '\r' : roll == 1 ? '\0' : roll == 2 ? '\n' : static_cast<char>(random() % 256);
  }
  std::vector<std::uint64_t> expected(words, 0);
  for (std::size_t i = 0; i < chars.size(); ++i)
    if (chars[i] == '\r' || chars[i] == '\n' || chars[i] == '\0')
      expected[i / 64] |= std::uint64_t{1} << (i % 64);
  for (detail::Isa isa : testing_support::ProcessorIsas()) {
    std::vector<std::uint64_t> stops(words, ~std::uint64_t{0});
    detail::SelectStopMarker(isa)(chars.data(), words, stops.data());
    EXPECT_EQ(stops, expected) << "isa " << static_cast<int>(isa);
  }
}

}  // namespace
}  // namespace quirn
