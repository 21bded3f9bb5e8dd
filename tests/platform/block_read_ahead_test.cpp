// SPDX-License-Identifier: MIT
// Tests of reading ahead: the same lines as reading on the calling thread, an early stop, also while a
// pipe keeps the worker waiting, and when the text reader chooses to read ahead.
#include "platform/block_read_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/line_reader.h"
#include "platform/text_file.h"
#include "tests/support/test_files.h"

namespace quirn {
namespace {

using testing_support::TemporaryDirectory;

// Random text with every character that the line rules care about, and lines of every length from empty
// to beyond TextLineSize and the reader's block.
std::string RandomText(std::mt19937& random, std::size_t size) {
  const std::string alphabet = std::string("ab \r\r\r\n\n", 8) + std::string(1, '\0');
  std::string text;
  while (text.size() < size) {
    auto roll = random() % 100;
    if (roll == 0)
      text.append(TextLineSize + random() % 200, 'x');  // a line that is cut
    else
      text += alphabet[random() % alphabet.size()];
  }
  return text;
}

// One call and what it gave: AtEnd's answer, or a line with its text length.
struct Step {
  bool atEnd = false;
  std::string line;
  std::size_t textLength = 0;
  bool operator==(const Step&) const = default;
};

// The same random mix of AtEnd and ReadLine calls, reading on past the end for a while.
template <typename Reader>
std::vector<Step> Script(Reader& reader, std::uint32_t seed) {
  std::mt19937 calls(seed);
  std::vector<Step> steps;
  char buffer[TextLineSize + 1];
  for (int atEndCount = 0; atEndCount < 3;) {
    Step step;
    if (calls() % 3 == 0) {
      step.atEnd = reader.AtEnd();
      atEndCount += step.atEnd;
    } else {
      std::size_t stored = reader.ReadLine(buffer);
      EXPECT_EQ(buffer[stored], '\0');
      step.line.assign(buffer, stored);
      step.textLength = reader.TextLength();
    }
    steps.push_back(step);
  }
  return steps;
}

TEST(ReadAheadTest, GivesWhatReadingOnTheCallingThreadGivesForAnyBlockCount) {
  TemporaryDirectory dir;
  std::mt19937 random(7);
  for (int round = 0; round < 12; ++round) {
    // Up to seven blocks; in every third round the text ends at a Ctrl-Z somewhere in them.
    std::string text = RandomText(random, 20000 + random() % (7 * TLineReader::BlockSize));
    if (round % 3 == 2) text[random() % text.size()] = '\x1A';
    std::string path = dir.Write("input.txt", text);
    auto seed = static_cast<std::uint32_t>(random());
    TLineReader direct(path);
    const std::vector<Step> expected = Script(direct, seed);
    // Two blocks make the worker wait on nearly every block; more let it run ahead.
    for (std::size_t blockCount : {std::size_t{2}, std::size_t{3}, TBlockReadAhead::DefaultBlockCount}) {
      SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(blockCount) + " blocks");
      TLineReader ahead(path);
      ahead.StartReadingAhead(blockCount);
      EXPECT_EQ(Script(ahead, seed), expected);
    }
  }
}

TEST(ReadAheadTest, StopsAtOnceWhenTheCallerLeavesEarly) {
  TemporaryDirectory dir;
  std::string text;
  for (int i = 0; i < 200000; ++i)
    text += "line " + std::to_string(i) + "\r\n";
  std::string path = dir.Write("big.txt", text);
  for (int round = 0; round < 20; ++round) {
    TLineReader lines(path);
    lines.StartReadingAhead(2);  // the worker soon waits for a block to come free
    char buffer[TextLineSize + 1];
    lines.ReadLine(buffer);
    EXPECT_STREQ(buffer, "line 0");
  }  // each destructor must stop a worker that is waiting or reading
}

// A writer that has gone quiet without closing its end: the worker waits for it, and must stop waiting
// when the reader goes, as when a scan ends at its last line while the input goes on.
TEST(ReadAheadTest, StopsAtOnceWhileAQuietPipeKeepsItWaiting) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  for (std::size_t blockCount : {std::size_t{2}, TBlockReadAhead::DefaultBlockCount}) {
    ASSERT_EQ(::write(ends[1], "one\ntwo\n", 8), 8);
    TLineReader lines("/proc/self/fd/" + std::to_string(ends[0]));
    lines.StartReadingAhead(blockCount);
    char buffer[TextLineSize + 1];
    lines.ReadLine(buffer);
    EXPECT_STREQ(buffer, "one");
    lines.ReadLine(buffer);
    EXPECT_STREQ(buffer, "two");
    lines.Close();  // the worker waits for a third line that never comes
  }
  ::close(ends[0]);
  ::close(ends[1]);
}

// Feeds `text` into a pipe and returns whether the text reader read it ahead, once it has read it all.
// A text that fits in the pipe is all in, and the pipe closed, before the reader starts.
bool ReadsPipeAhead(const std::string& text, TTextReader::ReadAheadMode mode) {
  int ends[2];
  EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  auto write = [&] {
    EXPECT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(ends[1]);
  };
  std::thread writer;
  if (text.size() <= 4096)
    write();
  else
    writer = std::thread(write);
  TTextReader reader("/proc/self/fd/" + std::to_string(ends[0]), mode);
  ::close(ends[0]);
  char buffer[TextLineSize + 1];
  std::size_t lines = 0;
  for (; !reader.AtEnd(); ++lines)
    reader.ReadLine(buffer);
  if (writer.joinable()) writer.join();
  EXPECT_EQ(lines, static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
  return reader.ReadsAhead();
}

TEST(ReadAheadTest, TextReaderReadsAheadOnLargeRegularFilesAndLongerStreams) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: reading ahead is never chosen";
  TemporaryDirectory dir;
  const auto minimum = static_cast<std::size_t>(TTextReader::ReadAheadMinimum);
  EXPECT_TRUE(TTextReader(dir.Write("large.txt", std::string(minimum, 'x'))).ReadsAhead());
  EXPECT_FALSE(TTextReader(dir.Write("small.txt", std::string(minimum - 1, 'x'))).ReadsAhead());
  EXPECT_FALSE(TTextReader("/proc/self/status").ReadsAhead());  // its size reads as 0
  EXPECT_FALSE(
      TTextReader(dir.Write("never.txt", std::string(minimum, 'x')), TTextReader::ReadAheadMode::Never)
          .ReadsAhead());
  // A stream, whatever its size, once its first block has not ended it; one that fits in a block
  // never costs a thread.
  std::string longer;
  for (int n = 0; longer.size() < 4 * TLineReader::BlockSize; ++n)
    longer += "line " + std::to_string(n) + "\n";
  EXPECT_TRUE(ReadsPipeAhead(longer, TTextReader::ReadAheadMode::Auto));
  EXPECT_FALSE(ReadsPipeAhead(longer, TTextReader::ReadAheadMode::Never));
  EXPECT_FALSE(ReadsPipeAhead("x\n", TTextReader::ReadAheadMode::Auto));
  EXPECT_TRUE(ReadsPipeAhead("x\n", TTextReader::ReadAheadMode::Always));
}

}  // namespace
}  // namespace quirn
