// TPartPlan against the scan of the whole file: random files and settings, scanned in parts by a
// scheduler of the test's own that starts the scans the plan asks for and completes them in a random
// order, as threads or machines would; the plan's cuts; and its verdicts on a file whose quoted runs
// cross the cuts, where every part to scan again is known once the parts before it are scanned.
#include "component/part_plan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "component/quirn.h"
#include "platform/in_out_error.h"
#include "platform/system_calls.h"
#include "tests/support/fault_injector.h"
#include "tests/support/scan_fixtures.h"
#include "tests/support/test_files.h"

namespace quirn {
namespace {

using testing_support::ApplySettings;
using testing_support::FirstDifference;
using testing_support::KeepingSink;
using testing_support::RandomSettings;
using testing_support::RandomText;
using testing_support::Settings;
using testing_support::TemporaryDirectory;
using testing_support::TFaultInjector;
using TVerdict = TPartPlan::TVerdict;

// An open file, closed at the end of the test's scope.
class TOpened {
 public:
  explicit TOpened(const std::string& path) : fd_(system::Open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~TOpened() {
    if (fd_ >= 0) system::Close(fd_);
  }
  TOpened(const TOpened&) = delete;
  TOpened& operator=(const TOpened&) = delete;
  [[nodiscard]] int Descriptor() const noexcept { return fd_; }

 private:
  int fd_;
};

// What a scan, or the scans of a file's parts put together, give: the sink's lines, each scanned line's
// number, percentage and token count where the output shows them, the failure and the counts.
struct TRecord {
  std::string lines;
  std::string numbers;
  std::string failure;
  std::uint64_t tokens = 0;
  std::uint64_t matches = 0;
  [[nodiscard]] std::string Text() const {
    return "failure [" + failure + "] tokens " + std::to_string(tokens) + " matches " +
           std::to_string(matches) + "\n" + numbers + "sink\n" + lines;
  }
};

// A component with the settings, whose sink and OnScan fill the record.
class TRecordedScan {
 public:
  TRecordedScan(const Settings& s, const std::string& input, bool numbersShown) {
    ApplySettings(s, q_);
    q_.Filename = input;
    q_.OutputSink = &sink_;
    if (numbersShown) {
      q_.OnScan = [this] {
        record_.numbers += std::to_string(q_.LineNumber()) + " " + std::to_string(q_.PercentDone()) + " " +
                           std::to_string(q_.TokenCount()) + "\n";
      };
    }
  }
  TQuirn& Quirn() noexcept { return q_; }
  TRecord Taken() {
    record_.lines = sink_.Kept();
    return record_;
  }

 private:
  TQuirn q_;
  KeepingSink sink_;
  TRecord record_;
};

TRecord WholeScan(const Settings& s, const std::string& input, std::int64_t origin, bool numbersShown) {
  TRecordedScan scan(s, input, numbersShown);
  TQuirn& q = scan.Quirn();
  if (origin != 0) q.ScanPart = TQuirn::TScanPart{origin, origin};
  std::string failure;
  q.OnError = [&](std::int16_t number, ShortString text) {
    failure = std::to_string(number) + " " + text.str();
  };
  try {
    q.Execute();
  } catch (const EInOutError& error) {
    failure = std::string("threw ") + error.what();
  }
  TRecord record = scan.Taken();
  record.failure = failure;
  record.tokens = q.TokensScanned();
  record.matches = q.TokensMatched();
  return record;
}

// One scan of a part that has been started and not yet given to the plan.
struct TInFlight {
  std::size_t index = 0;
  TPartPlan::TPartStart start;
  TPartPlan::TPartEnd end;
  TRecord record;
};

// The scan of the plan's parts by a scheduler that keeps up to `width` scans in flight, starts the ones
// the plan asks for and completes them in a random order. Fails the test if the plan ever leaves nothing
// to do before it is finished, or asks for a part a third time.
TRecord PlannedScan(TPartPlan& plan, const Settings& s, const std::string& input, int fd, std::size_t width,
                    std::mt19937& random) {
  const bool numbersShown = plan.Settings().NumbersShown;
  std::vector<std::size_t> order(plan.PartCount());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  if (plan.NeedsSurvey()) {
    std::shuffle(order.begin(), order.end(), random);
    for (std::size_t i : order) {
      TQuirn q;
      ApplySettings(s, q);
      q.Filename = input;
      plan.PrepareSurvey(q, i, fd);
      plan.TakeSurvey(i, TPartPlan::Run(q));
    }
  }
  std::vector<TRecord> kept(plan.PartCount());
  std::vector<int> scans(plan.PartCount(), 0);
  std::vector<bool> flying(plan.PartCount(), false);
  std::vector<TInFlight> inFlight;
  while (!plan.Finished()) {
    std::vector<std::size_t> wanted;
    for (std::size_t i = 0; i < plan.PartCount(); ++i)
      if (!flying[i] && plan.VerdictOf(i) == TVerdict::Scan) wanted.push_back(i);
    const bool start = !wanted.empty() && (inFlight.size() < width || inFlight.empty()) && random() % 3 != 0;
    if (start || inFlight.empty()) {
      if (wanted.empty()) {
        ADD_FAILURE() << "nothing to scan, nothing in flight, and the plan is not finished";
        break;
      }
      const std::size_t index = wanted[random() % wanted.size()];
      EXPECT_LT(++scans[index], 3) << "part " << index << " scanned a third time";
      TInFlight scan{index, plan.StartOf(index), {}, {}};
      TRecordedScan recorded(s, input, numbersShown);
      recorded.Quirn().ScanPart = plan.ScanPartOf(index, scan.start);
      recorded.Quirn().InputDescriptor = fd;
      scan.end = TPartPlan::Run(recorded.Quirn());
      scan.record = recorded.Taken();
      flying[index] = true;
      inFlight.push_back(std::move(scan));
      continue;
    }
    const std::size_t done = random() % inFlight.size();
    TInFlight scan = std::move(inFlight[done]);
    inFlight.erase(inFlight.begin() + static_cast<std::ptrdiff_t>(done));
    flying[scan.index] = false;
    plan.Take(scan.index, scan.start, scan.end);
    kept[scan.index] = std::move(scan.record);
  }
  TRecord joined;
  for (std::size_t i = 0; i < plan.AcceptedCount(); ++i) {
    EXPECT_EQ(plan.VerdictOf(i), TVerdict::Accepted);
    joined.lines += kept[i].lines;
    joined.numbers += kept[i].numbers;
  }
  if (const TPartPlan::TPartFailure* failure = plan.Failure()) {
    if (failure->Threw()) {
      try {
        failure->Throw();
      } catch (const EInOutError& error) {
        joined.failure = std::string("threw ") + error.what();
      }
    } else {
      joined.failure = std::to_string(failure->Errnum) + " " + failure->Errtext;
    }
  }
  joined.tokens = plan.TokensScanned();
  joined.matches = plan.TokensMatched();
  return joined;
}

Settings PlannableSettings(std::mt19937& random) {
  Settings s = RandomSettings(random);
  s.output = false;  // each part would make the output file anew; the sink takes the lines
  s.sink = true;
  s.sinkCrLf = false;
  s.handler = false;  // a handler that changes Pattern mid-scan belongs to one component
  s.patternAfterThird.clear();
  return s;
}

TEST(PartPlanTest, PartsCompletedInAnyOrderGiveTheWholeScan) {
  TemporaryDirectory dir;
  std::mt19937 random(20270104);
  for (std::uint32_t round = 0; round < 150; ++round) {
    RandomText text(round + 9100);
    const std::string body = text.Make(round % 10 == 0 ? 200000 : 2000 + round * 700, round % 4 == 0);
    const std::string before = round % 3 == 0 ? std::string(round * 31 % 5000 + 1, '"') : "";
    const std::string input = dir.Write("in.txt", before + body);
    const auto origin = static_cast<std::int64_t>(before.size());
    const Settings s = PlannableSettings(random);
    const bool numbersShown = round % 2 == 0;
    std::optional<std::vector<TPartPlan::TPart>> parts;
    {
      TOpened cutting(input);
      parts = TPartPlan::CutAtLineEnds(cutting.Descriptor(), origin, static_cast<std::int64_t>(body.size()),
                                       1 + static_cast<std::int64_t>(random() % (body.size() / 3 + 1)));
    }
    ASSERT_TRUE(parts);
    const bool faulty = round % 5 == 4;
    std::optional<TFaultInjector> injector;
    if (faulty)
      injector.emplace(
          TFaultInjector::FailAtByte(origin + static_cast<std::int64_t>(random() % body.size()), input));
    const TRecord whole = WholeScan(s, input, origin, numbersShown);
    const bool byDescriptor = round % 3 != 1;
    TOpened opened(input);
    TPartPlan plan({s.startLine, s.endLine, numbersShown}, origin, static_cast<std::int64_t>(body.size()),
                   *parts);
    const TRecord joined =
        PlannedScan(plan, s, input, byDescriptor ? opened.Descriptor() : -1, 1 + random() % 6, random);
    ASSERT_EQ(FirstDifference(joined.Text(), whole.Text()), "")
        << "round " << round << ", " << parts->size() << " parts" << (faulty ? ", a failing place" : "")
        << (numbersShown ? ", numbers shown" : "") << ": " << s.Describe();
  }
}
// Quoted runs cross the cuts: after one scan of every part from the guessed state, completed last part
// first, every part begun in the wrong state is asked for again at once, before any is accepted past the
// first of them; scanned again, all are accepted with the whole scan's ends.
TEST(PartPlanTest, EveryPartBegunInTheWrongStateIsScannedAgainInOneWave) {
  TemporaryDirectory dir;
  std::mt19937 random(5);
  std::string text;
  for (int n = 0; n < 60; ++n)
    text += random() % 3 == 0 ? "a \"b\n" : "c d\n";
  const std::string input = dir.Write("in.txt", text);
  TOpened file(input);
  const auto size = static_cast<std::int64_t>(text.size());
  const std::vector<TPartPlan::TPart> parts = *TPartPlan::CutAtLineEnds(file.Descriptor(), 0, size, 1);
  ASSERT_EQ(parts.size(), 60u);
  auto scan = [&](const TPartPlan& plan, std::size_t i, const TPartPlan::TPartStart& start) {
    TQuirn q;
    q.MatchQuotes = true;
    q.Action = 1;
    q.Filename = input;
    q.ScanPart = plan.ScanPartOf(i, start);
    q.InputDescriptor = file.Descriptor();
    return TPartPlan::Run(q);
  };
  // The state each part really begins in: from the scans of the parts one after another.
  TPartPlan chain({}, 0, size, parts);
  std::vector<bool> inQuoteAt;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const TPartPlan::TPartStart start = chain.StartOf(i);
    inQuoteAt.push_back(start.InQuote);
    chain.Take(i, start, scan(chain, i, start));
  }
  ASSERT_TRUE(chain.Finished());
  ASSERT_GT(std::count(inQuoteAt.begin(), inQuoteAt.end(), true), 10);

  TPartPlan plan({}, 0, size, parts);
  std::vector<TPartPlan::TPartStart> guessed;
  for (std::size_t i = 0; i < parts.size(); ++i)
    guessed.push_back(plan.StartOf(i));
  for (std::size_t i = parts.size(); i-- > 0;)
    plan.Take(i, guessed[i], scan(plan, i, guessed[i]));
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool begunWrong = guessed[i].InQuote != inQuoteAt[i];
    wrong += begunWrong ? 1 : 0;
    EXPECT_EQ(plan.VerdictOf(i) == TVerdict::Scan, begunWrong) << "part " << i;
    EXPECT_EQ(plan.StartOf(i).InQuote, inQuoteAt[i]) << "part " << i;
  }
  ASSERT_GT(wrong, 5u);
  for (std::size_t i = parts.size(); i-- > 0;) {
    if (plan.VerdictOf(i) != TVerdict::Scan) continue;
    const TPartPlan::TPartStart start = plan.StartOf(i);
    plan.Take(i, start, scan(plan, i, start));
  }
  EXPECT_TRUE(plan.Finished());
  EXPECT_EQ(plan.AcceptedCount(), parts.size());
  EXPECT_EQ(plan.TokensScanned(), chain.TokensScanned());
  EXPECT_EQ(plan.Failure(), nullptr);
}

TEST(PartPlanTest, PartsThatDoNotFollowEachOtherAreRefused) {
  using TParts = std::vector<TPartPlan::TPart>;
  for (const auto& [name, parts] :
       std::vector<std::pair<const char*, TParts>>{{"none", {}},
                                                   {"not from the origin", {{5, 20}, {20, -1}}},
                                                   {"a gap", {{0, 10}, {11, -1}}},
                                                   {"an empty part", {{0, 0}, {0, -1}}},
                                                   {"not to the end of the file", {{0, 10}, {10, 30}}}}) {
    EXPECT_THROW(TPartPlan({}, 0, 100, parts), std::invalid_argument) << name;
  }
  EXPECT_NO_THROW(TPartPlan({}, 3, 100, TParts{{3, 10}, {10, -1}}));
}

TEST(PartPlanTest, CutsFallRightAfterALineFeedAboutAPartApart) {
  TemporaryDirectory dir;
  // Lines of every length up to a long one that reaches past several aims, with CR LF and lone CRs.
  std::string text;
  for (int n = 0; n < 3000; ++n)
    text += std::string(static_cast<std::size_t>(n % 97), 'a') + (n % 7 == 0   ? "\r"
                                                                  : n % 3 == 0 ? "\r\n"
                                                                               : "\n");
  text += std::string(5000, 'b') + "\n" + "tail without line end";
  const std::string path = dir.Write("in.txt", text);
  for (std::int64_t origin : {std::int64_t{0}, std::int64_t{777}}) {
    const auto size = static_cast<std::int64_t>(text.size()) - origin;
    for (std::int64_t partSize : {1, 100, 4096, 1000000}) {
      TOpened file(path);
      const std::optional<std::vector<TPartPlan::TPart>> parts =
          TPartPlan::CutAtLineEnds(file.Descriptor(), origin, size, partSize);
      ASSERT_TRUE(parts);
      EXPECT_EQ(parts->front().Begin, origin);
      EXPECT_EQ(parts->back().End, -1);
      for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
        const std::int64_t cut = (*parts)[i].End;
        EXPECT_EQ((*parts)[i + 1].Begin, cut);
        EXPECT_EQ(text[static_cast<std::size_t>(cut - 1)], '\n') << "cut at " << cut;
        // The first LF at or after the aim: none between the aim and the cut's own.
        const std::int64_t aim = origin + ((cut - 1 - origin) / partSize) * partSize;
        EXPECT_EQ(text.find('\n', static_cast<std::size_t>(std::max(aim, (*parts)[i].Begin))),
                  static_cast<std::size_t>(cut - 1));
      }
      if (partSize == 1) {  // a cut after every LF that an aim reaches (the first aim is one past the origin)
        EXPECT_EQ(static_cast<std::int64_t>(parts->size()),
                  std::count(text.begin() + origin + 1, text.end(), '\n') + 1);
      }
    }
  }
}

}  // namespace
}  // namespace quirn
