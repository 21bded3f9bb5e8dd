// Tests of the text files: the line rules of the reader, read and write failures, the writer's CR LF
// lines and writing behind, and the file queries.
#include "platform/text_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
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

// Every rule holds alike when the file is read on the caller's thread and when it is read ahead.
class TextReaderLineTest : public testing::TestWithParam<std::tuple<LineCase, ReadAheadMode>> {
 protected:
  TemporaryDirectory dir_;
};

TEST_P(TextReaderLineTest, ReadsTheLinesThenOnlyEmptyOnes) {
  const auto& [lineCase, mode] = GetParam();
  TTextReader reader(dir_.Write("input.txt", lineCase.bytes), mode);
  EXPECT_EQ(reader.ReadsAhead(), mode == ReadAheadMode::Always);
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
    {"LfAloneIsOrdinary", "one\ntwo\n\rthree\n", {"one\ntwo\n", "three\n"}},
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

std::string LineCaseName(const testing::TestParamInfo<std::tuple<LineCase, ReadAheadMode>>& info) {
  const LineCase& lineCase = std::get<0>(info.param);
  return std::string(lineCase.name) + (std::get<1>(info.param) == ReadAheadMode::Always ? "ReadAhead" : "");
}

INSTANTIATE_TEST_SUITE_P(TextLineRules, TextReaderLineTest,
                         testing::Combine(testing::ValuesIn(kLineCases),
                                          testing::Values(ReadAheadMode::Never, ReadAheadMode::Always)),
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
  // Its lines end in LF alone, which is no line end here, so the whole text arrives as one line.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("Name:\t")) << lines[0];
  EXPECT_NE(lines[0].find("\nPid:\t"), std::string::npos);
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
