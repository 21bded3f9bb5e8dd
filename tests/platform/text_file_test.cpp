// SPDX-License-Identifier: MIT
// Tests of the text files: the line rules of the reader, read and write failures, the writer's CR LF
// lines and writing behind, and the file queries.
#include "platform/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/in_out_error.h"
#include "tests/support/test_files.h"

namespace quirn {
namespace {

namespace fs = std::filesystem;
using testing_support::ExpectInOutError;
using testing_support::ReadBytes;
using testing_support::TemporaryDirectory;

constexpr std::size_t kBlock = TLineReader::BlockSize;

// Distinct letters, so that a wrongly cut or shifted line does not compare equal by accident.
std::string Letters(std::size_t count) {
  std::string text(count, ' ');
  for (std::size_t i = 0; i < count; ++i)
    text[i] = static_cast<char>('a' + i % 26);
  return text;
}

class TextFileTest : public testing::Test {
 protected:
  TemporaryDirectory dir_;
};

// Reads lines while the reader is not at its end, keeping each as stored (NULs included).
std::vector<std::string> ReadLinesUntilEnd(TTextReader& reader) {
  std::vector<std::string> lines;
  char buffer[TextLineSize + 1];
  while (!reader.AtEnd()) {
    std::size_t stored = reader.ReadLine(buffer);
    EXPECT_EQ(buffer[stored], '\0');
    EXPECT_EQ(reader.TextLength(), std::strlen(buffer));  // the text ends at its first NUL
    lines.emplace_back(buffer, stored);
  }
  return lines;
}

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const LineCase& lineCase, std::ostream* out) {
  *out << lineCase.name;
}

using ReadAheadMode = TTextReader::ReadAheadMode;

// How the text reaches the reader: from a regular file on the caller's thread or read ahead on a worker,
// or through a pipe in small writes, as standard input often brings it (reads then end anywhere), on
// either thread too.
enum class ReadingPath { Plain, ReadAhead, Pipe, PipeReadAhead };

// Writes the bytes into a named pipe on a thread of its own, a few at a time.
class PipeWriter {
 public:
  PipeWriter(const std::string& path, std::string bytes) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    thread_ = std::jthread([path, bytes = std::move(bytes)] {
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);  // a reader that stops early gives EPIPE
      int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      constexpr std::size_t kPiece = 997;
      for (std::size_t at = 0; fd >= 0 && at < bytes.size(); at += kPiece)
        if (::write(fd, bytes.data() + at, std::min(kPiece, bytes.size() - at)) < 0) break;
      if (fd >= 0) ::close(fd);
    });
  }

 private:
  std::jthread thread_;
};

// Every rule holds alike on every reading path.
class TextReaderLineTest : public testing::TestWithParam<std::tuple<LineCase, ReadingPath>> {
 protected:
  TemporaryDirectory dir_;
};

TEST_P(TextReaderLineTest, ReadsTheLinesThenOnlyEmptyOnes) {
  const auto& [lineCase, path] = GetParam();
  std::optional<PipeWriter> writer;
  std::string name;
  const bool ahead = path == ReadingPath::ReadAhead || path == ReadingPath::PipeReadAhead;
  if (path == ReadingPath::Pipe || path == ReadingPath::PipeReadAhead) {
    name = dir_.File("input.fifo");
    writer.emplace(name, lineCase.bytes);
  } else {
    name = dir_.Write("input.txt", lineCase.bytes);
  }
  TTextReader reader(name, ahead ? ReadAheadMode::Always : ReadAheadMode::Never);
  EXPECT_EQ(reader.ReadsAhead(), ahead);
  EXPECT_EQ(ReadLinesUntilEnd(reader), lineCase.lines);
  char buffer[TextLineSize + 1] = "stale";
  EXPECT_EQ(reader.ReadLine(buffer), 0u);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_TRUE(reader.AtEnd());
  reader.Close();
}

const LineCase kLineCases[] = {
    {"CrEndsLine", "one\rtwo\r", {"one", "two"}},
    {"CrLfEndsLine", "one\r\ntwo\r\nthree", {"one", "two", "three"}},
    {"LfEndsLine", "one\ntwo\nthree", {"one", "two", "three"}},
    {"LfCrIsTwoLineEnds", "one\n\rtwo\n", {"one", "", "two"}},
    {"MixedLineEnds", "a\r\nb\rc\nd\r\r\ne\n\nf", {"a", "b", "c", "d", "", "e", "", "f"}},
    {"LfRightAfterLineSize", Letters(TextLineSize) + "\nnext\n", {Letters(TextLineSize), "next"}},
    {"LfOneAfterLineSizeIsCut", Letters(TextLineSize + 1) + "\nnext", {Letters(TextLineSize), "next"}},
    {"LfThenCrLfAcrossBlocks", Letters(kBlock - 2) + "\n\r\nnext", {Letters(TextLineSize), "", "next"}},
    {"LfEndsBlock", Letters(kBlock - 1) + "\nnext", {Letters(TextLineSize), "next"}},
    {"LfStartsBlock", Letters(kBlock) + "\nnext", {Letters(TextLineSize), "next"}},
    {"EmptyLines", "\r\r\n\rlast", {"", "", "", "last"}},
    {"CtrlZInMiddleEndsText", "one\rtw\x1Ao\rthree\r", {"one", "tw"}},
    {"CtrlZAfterLineEnd", "one\r\n\x1Atwo\r\n", {"one"}},
    {"CtrlZFirst", "\x1Aone\r", {}},
    {"NulInLineIsCopied", std::string("a\0b\r", 4), {std::string("a\0b", 3)}},
    {"NulAfterBlockBoundary",
     Letters(kBlock - 3) + "\rab" + std::string("cd\0e\0f\r", 7),
     {Letters(TextLineSize), "ab" + std::string("cd\0e\0f", 6)}},
    {"NulPastLineSizeIsNotStored", Letters(TextLineSize) + std::string("\0\r", 2), {Letters(TextLineSize)}},
    {"EmptyFile", "", {}},
    {"NoFinalLineEnd", "one\rtwo", {"one", "two"}},
    {"EndsWithLineEnd", "one\r\n", {"one"}},
    {"ExactlyLineSize", Letters(TextLineSize) + "\rnext", {Letters(TextLineSize), "next"}},
    {"OneOverLineSizeIsCut", Letters(TextLineSize + 1) + "\r\nnext", {Letters(TextLineSize), "next"}},
    {"LongerThanBlockIsCut", Letters(2 * kBlock + 5) + "\r\nnext", {Letters(TextLineSize), "next"}},
    {"CrEndsBlockLfStartsNext", Letters(kBlock - 1) + "\r\nnext", {Letters(TextLineSize), "next"}},
    {"ShortLineStraddlesBlocks", Letters(kBlock - 5) + "\rabcdef\r", {Letters(TextLineSize), "abcdef"}},
    {"CtrlZInLaterBlock", Letters(kBlock + 10) + "\rx\x1Ay\r", {Letters(TextLineSize), "x"}},
};

constexpr const char* kPathNames[] = {"", "ReadAhead", "Pipe", "PipeReadAhead"};
void PrintTo(ReadingPath path, std::ostream* os) {
  *os << (path == ReadingPath::Plain ? "Plain" : kPathNames[static_cast<int>(path)]);
}

std::string LineCaseName(const testing::TestParamInfo<std::tuple<LineCase, ReadingPath>>& info) {
  return std::string(std::get<0>(info.param).name) + kPathNames[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(TextLineRules, TextReaderLineTest,
                         testing::Combine(testing::ValuesIn(kLineCases),
                                          testing::Values(ReadingPath::Plain, ReadingPath::ReadAhead,
                                                          ReadingPath::Pipe, ReadingPath::PipeReadAhead)),
                         LineCaseName);

TEST_F(TextFileTest, ReaderOfMissingFileFailsToOpen) {
  std::string path = dir_.File("missing.txt");
  ExpectInOutError([&] { TTextReader reader(path); }, ENOENT, "cannot open " + path);
}

TEST_F(TextFileTest, ReadFailureBecomesInOutError) {
  struct FailingSource {
    std::string path;
    int errorCode;
  };
  // A directory opens but cannot be read; our own memory image fails at its unmapped address 0.
  // Read ahead, the failure comes from the worker, and still from the first call that reads.
  const FailingSource sources[] = {{dir_.Path(), EISDIR}, {"/proc/self/mem", EIO}};
  for (const FailingSource& source : sources) {
    for (ReadAheadMode mode : {ReadAheadMode::Never, ReadAheadMode::Always}) {
      SCOPED_TRACE(source.path + (mode == ReadAheadMode::Always ? " read ahead" : ""));
      TTextReader reader(source.path, mode);
      char buffer[TextLineSize + 1];
      ExpectInOutError([&] { reader.ReadLine(buffer); }, source.errorCode, "cannot read " + source.path);
      ExpectInOutError([&] { (void)reader.AtEnd(); }, source.errorCode, "cannot read " + source.path);
      TTextReader tested(source.path, mode);
      ExpectInOutError([&] { (void)tested.AtEnd(); }, source.errorCode, "cannot read " + source.path);
    }
  }
}

TEST_F(TextFileTest, ReadsProcFileThatStatCallsEmpty) {
  const std::string path = "/proc/self/status";
  ASSERT_EQ(FileSizeOf(path), 0);
  TTextReader reader(path);
  std::vector<std::string> lines = ReadLinesUntilEnd(reader);
  // Its lines end in LF alone.
  ASSERT_GT(lines.size(), 5u);
  EXPECT_TRUE(lines[0].starts_with("Name:\t")) << lines[0];
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& line) { return line.starts_with("Pid:\t"); }),
            lines.end());
}

TEST_F(TextFileTest, WriterEndsEveryLineWithCrLf) {
  struct WriteCase {
    const char* name;
    std::vector<std::string> lines;
    std::string bytes;
  };
  const std::string longLine = Letters(2 * TTextWriter::BlockSize + 3);
  const WriteCase cases[] = {
      {"ShortLines", {"one", "", "two"}, "one\r\n\r\ntwo\r\n"},
      {"LineLongerThanBlock", {"a", longLine, "b"}, "a\r\n" + longLine + "\r\nb\r\n"},
      {"NoLines", {}, ""},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir_.File(std::string(c.name) + ".txt");
    TTextWriter writer(path);
    for (const std::string& line : c.lines)
      writer.WriteLine(line);
    writer.Close();
    writer.Close();
    EXPECT_EQ(ReadBytes(path), c.bytes);
  }
}

// Past its first full block, a regular file is written behind on a worker; the bytes and their order
// stay the same, long lines that bypass the blocks included.
TEST_F(TextFileTest, WriterWrittenBehindKeepsEveryLineInOrder) {
  std::string path = dir_.File("behind.txt");
  std::string expected;
  TTextWriter writer(path);
  for (int i = 0; i < 60000; ++i) {
    std::string line =
        i % 20000 == 19999 ? Letters(TTextWriter::BlockSize + 7) : Letters(static_cast<std::size_t>(i % 97));
    writer.WriteLine(line);
    expected += line + "\r\n";
  }
  EXPECT_EQ(writer.WritesBehind(), std::thread::hardware_concurrency() > 1);
  writer.Flush();
  EXPECT_EQ(ReadBytes(path), expected);
  writer.WriteLine("last");
  writer.Close();
  EXPECT_EQ(ReadBytes(path), expected + "last\r\n");
}

// A write that fails on the worker is reported to the caller: here the file outgrows the size limit.
TEST_F(TextFileTest, WriterWrittenBehindReportsFailedWrite) {
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit limited = saved;
  limited.rlim_cur = 4 * TTextWriter::BlockSize;
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // so that write fails with EFBIG instead
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  std::string path = dir_.File("limited.txt");
  std::vector<int> failures;
  {
    TTextWriter writer(path);
    const std::string line = Letters(1000);
    for (int i = 0; i < 5000 && failures.empty(); ++i) {
      try {
        writer.WriteLine(line);
      } catch (const EInOutError& error) {
        EXPECT_EQ(std::string(error.what()).find("cannot write " + path), 0u) << error.what();
        failures.push_back(error.ErrorCode());
      }
    }
    EXPECT_EQ(writer.WritesBehind(), std::thread::hardware_concurrency() > 1);
    try {
      writer.Close();
    } catch (const EInOutError& error) {
      failures.push_back(error.ErrorCode());
    }
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_FALSE(failures.empty());
  EXPECT_EQ(failures[0], EFBIG);
}

TEST_F(TextFileTest, WriterEmptiesExistingFile) {
  std::string path = dir_.Write("old.txt", "old contents\r\n");
  { TTextWriter writer(path); }
  EXPECT_EQ(FileSizeOf(path), 0);
}

TEST_F(TextFileTest, WriterToFullDeviceFailsWithNoSpace) {
  const std::string path = "/dev/full";
  if (!FileExists(path)) GTEST_SKIP() << "no " << path;
  TTextWriter flushed(path);
  flushed.WriteLine("text");
  ExpectInOutError([&] { flushed.Flush(); }, ENOSPC, "cannot write " + path);
  TTextWriter closed(path);
  closed.WriteLine("text");
  ExpectInOutError([&] { closed.Close(); }, ENOSPC, "cannot write " + path);
  EXPECT_NO_THROW({
    TTextWriter destroyed(path);
    destroyed.WriteLine("text");
  });
}

TEST_F(TextFileTest, WriterInMissingDirectoryFailsToCreate) {
  std::string path = dir_.File("missing/out.txt");
  ExpectInOutError([&] { TTextWriter writer(path); }, ENOENT, "cannot create " + path);
}

TEST_F(TextFileTest, FileExistsOnlyForNonDirectories) {
  struct ExistsCase {
    const char* name;
    std::string path;
    bool exists;
  };
  const ExistsCase cases[] = {
      {"RegularFile", dir_.Write("file.txt", "x"), true},
      {"Directory", dir_.Path(), false},
      {"Missing", dir_.File("missing.txt"), false},
  };
  for (const ExistsCase& c : cases)
    EXPECT_EQ(FileExists(c.path), c.exists) << c.name;
}

TEST_F(TextFileTest, FileSizeOfMeasuresOrFails) {
  EXPECT_EQ(FileSizeOf(dir_.Write("five.txt", "12345")), 5);
  std::string missing = dir_.File("missing.txt");
  ExpectInOutError([&] { (void)FileSizeOf(missing); }, ENOENT, "cannot measure " + missing);
}

}  // namespace
}  // namespace quirn
