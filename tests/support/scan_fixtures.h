// SPDX-License-Identifier: MIT
// Fixtures of the scan's differential tests: random text that reaches every rule a scan must get right,
// random settings, a sink that keeps what it is given, the state of a component as one text, and the first
// difference of two records.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "component/quirn.h"
#include "tests/support/line_starts.h"

namespace quirn::testing_support {

// Text made to reach every rule a block must get right: short and long lines (around the 8192 that a line
// keeps and the windows of the block scan), every line end, quotes left open across lines, NULs, letters
// that the patterns look for, and sometimes a Ctrl-Z.
class RandomText {
 public:
  explicit RandomText(std::uint32_t seed) : random_(seed) {}

  std::string Make(std::size_t size, bool withCtrlZ) {
    std::string text;
    while (text.size() < size) {
      text += Line();
      text += LineEnd();
    }
    if (withCtrlZ && Chance(2)) text.insert(Pick(text.size()), 1, '\x1a');
    if (Chance(3)) text += Line();  // no line end after the last line
    return text;
  }

 private:
  std::string Line() {
    std::size_t length = Pick(70);
    if (Chance(40)) length = 8180 + Pick(24);
    if (Chance(40)) length = 8100 + Pick(60);
    if (Chance(60)) length = 9000 + Pick(8000);
    static const std::string kWords[] = {"during", "ERR", "time-out", "timeout", "12-4",  "7-ab", "abc",
                                         "ing",    "A",   "Ing",      "x",       "7",     "\"",   "'",
                                         ",",      " ",   "  ",       "\t",      "ERRing"};
    std::string line;
    while (line.size() < length) {
      if (Chance(300)) line += '\0';
      line += kWords[Pick(std::size(kWords))];
      if (Chance(4)) line += ' ';
    }
    line.resize(length);
    return line;
  }
  std::string LineEnd() {
    switch (Pick(6)) {
      case 0:
        return "\r";
      case 1:
        return "\n";
      case 2:
        return "\n\r";
      default:
        return "\r\n";
    }
  }
  bool Chance(std::size_t oneIn) { return Pick(oneIn) == 0; }
  std::size_t Pick(std::size_t below) {
    return std::uniform_int_distribution<std::size_t>(0, below - 1)(random_);
  }

  std::mt19937 random_;
};

struct Settings {
  std::string fs = " ,";
  std::string quoteChars = "\"";
  bool matchQuotes = true;
  bool filterQuotes = false;
  TBrellconvert convertCase = ccNone;
  std::int16_t action = 1;
  std::string pattern;
  std::int32_t startLine = 0;
  std::int32_t endLine = 0;
  bool handler = false;           // OnPatternMatched assigned
  std::string patternAfterThird;  // set by the handler after the third match, if not empty
  bool output = false;
  bool sink = false;      // an OutputSink
  bool sinkCrLf = false;  // whose lines end with CR LF
  std::string embrace;
  std::string outputSeparator = ",";

  [[nodiscard]] std::string Describe() const {
    std::ostringstream out;
    out << "FS \"" << fs << "\" quotes \"" << quoteChars << "\" match " << matchQuotes << " filter "
        << filterQuotes << " case " << static_cast<int>(convertCase) << " action " << action << " pattern \""
        << pattern << "\" lines " << startLine << "-" << endLine << " handler " << handler << " then \""
        << patternAfterThird << "\" output " << output << " sink " << sink << " crlf " << sinkCrLf
        << " embrace \"" << embrace << "\" separator \"" << outputSeparator << "\"";
    return out.str();
  }
};

inline Settings RandomSettings(std::mt19937& random) {
  auto pick = [&](std::size_t below) {
    return std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
  };
  static const char* const kSeparators[] = {" ", " ,", ",", " \t,;", "abcde ", "\r", "x", ""};
  static const char* const kQuotes[] = {"\"", "'\"", "\"*", "", "\n"};
  static const char* const kPatterns[] = {"*ing", "ERR*", "*time?out*", "[0-9]#-*", "?????", "*",   "#*",
                                          "a*c",  "abc",  "*\"*",       "*,*",      "[",     "ing", "*I*",
                                          "#",    "?*",   "x",          "7?",       "*ng"};
  Settings s;
  s.fs = kSeparators[pick(std::size(kSeparators))];
  s.quoteChars = kQuotes[pick(std::size(kQuotes))];
  s.matchQuotes = pick(4) != 0;
  s.filterQuotes = pick(6) == 0;
  s.convertCase = pick(8) == 0 ? ccUpper : ccNone;
  s.action = pick(3) == 0 ? 1 : 3;
  s.pattern = kPatterns[pick(std::size(kPatterns))];
  static const std::int32_t kStarts[] = {0, 1, 2, 37, 400};
  static const std::int32_t kEnds[] = {0, 0, 0, 1, 3, 38, 500, 2000};
  s.startLine = kStarts[pick(std::size(kStarts))];
  s.endLine = kEnds[pick(std::size(kEnds))];
  s.handler = pick(3) == 0;
  if (s.handler && pick(2) == 0) s.patternAfterThird = kPatterns[pick(std::size(kPatterns))];
  s.output = pick(4) == 0;
  s.sink = pick(4) == 0;  // both at once, at times, which the block scan leaves to the line scan
  s.sinkCrLf = s.sink && pick(2) == 0;
  static const char* const kEmbraces[] = {"", "", "", "[]", "<"};
  static const char* const kOutputSeparators[] = {",", ",", "", ";;", "\t"};
  s.embrace = kEmbraces[pick(std::size(kEmbraces))];
  s.outputSeparator = kOutputSeparators[pick(std::size(kOutputSeparators))];
  return s;
}

// The settings' published properties; the output file and the sink are the caller's.
inline void ApplySettings(const Settings& s, TQuirn& quirn) {
  quirn.FS = s.fs;
  quirn.QuoteChars = s.quoteChars;
  quirn.MatchQuotes = s.matchQuotes;
  quirn.FilterQuotes = s.filterQuotes;
  quirn.ConvertCase = s.convertCase;
  quirn.Action = s.action;
  quirn.Pattern = s.pattern;
  quirn.StartLine = s.startLine;
  quirn.EndLine = s.endLine;
  quirn.OutputEmbraceChars = s.embrace;
  quirn.OutputSeparator = s.outputSeparator;
}

// A sink that keeps what it is given, in room of exactly the size asked for, so that a write past it shows
// under the sanitizers.
class KeepingSink : public TOutputSink {
 public:
  explicit KeepingSink(bool crLf = false) : crLf_(crLf) {}
  [[nodiscard]] bool EndsLinesWithCrLf() const noexcept override { return crLf_; }
  char* Reserve(std::size_t length) override {
    room_ = std::make_unique<char[]>(length);
    reserved_ = length;
    return room_.get();
  }
  void Commit(const char* end) override {
    const auto count = static_cast<std::size_t>(end - room_.get());
    EXPECT_LE(count, reserved_);
    kept_.append(room_.get(), count);
  }
  [[nodiscard]] const std::string& Kept() const noexcept { return kept_; }

 private:
  bool crLf_;
  std::unique_ptr<char[]> room_;
  std::size_t reserved_ = 0;
  std::string kept_;
};

// Everything a scan leaves or reports, as one text that compares whole.
struct Observed {
  std::string text;
  int matches = 0;
  void Note(const std::string& what) { text += what + "\n"; }
};

inline std::string StateOf(const TQuirn& quirn) {
  std::string state = "line " + std::to_string(quirn.LineNumber()) + " percent " +
                      std::to_string(quirn.PercentDone()) + " inQuote " + std::to_string(quirn.InQuote()) +
                      " text [" + std::string(quirn.LineText) + "] tokens " +
                      std::to_string(quirn.TokenCount());
  for (std::int16_t i = 0; i < quirn.TokenCount(); ++i)
    state += " <" + quirn.GetToken(i).str() + ">";
  return state;
}

// Notes each error with the state at it and, where the settings assign the handler, each match; the
// handler sets the settings' next pattern after its third match.
inline void NoteErrorsAndMatches(const Settings& s, TQuirn& quirn, Observed& seen) {
  quirn.OnError = [&quirn, &seen](std::int16_t number, ShortString text) {
    seen.Note("Error " + std::to_string(number) + " " + text.str() + " " + StateOf(quirn));
  };
  if (!s.handler) return;
  quirn.OnPatternMatched = [&s, &quirn, &seen] {
    seen.Note("Matched " + StateOf(quirn));
    if (++seen.matches == 3 && !s.patternAfterThird.empty()) quirn.Pattern = s.patternAfterThird;
  };
}

// Empty when the two records are equal, else their first lines that differ, cut short.
inline std::string FirstDifference(const std::string& first, const std::string& second) {
  if (first == second) return {};
  std::istringstream a(first), b(second);
  std::string lineA, lineB;
  while (true) {
    bool moreA = static_cast<bool>(std::getline(a, lineA)), moreB = static_cast<bool>(std::getline(b, lineB));
    if (!moreA) lineA = "(none)";
    if (!moreB) lineB = "(none)";
    if (lineA == lineB) continue;
    std::size_t at = 0;
    while (at < lineA.size() && at < lineB.size() && lineA[at] == lineB[at])
      ++at;
    std::size_t from = at < 100 ? 0 : at - 100;
    return lineA.substr(0, 40) + "... at " + std::to_string(at) + ":\nfirst:  " + lineA.substr(from, 200) +
           "\nsecond: " + lineB.substr(from, 200);
  }
}

}  // namespace quirn::testing_support
