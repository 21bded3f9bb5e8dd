// ScanInParts: the command's scan of one large regular file on several cores, with the output of one
// scan of the whole file, byte for byte. The file is opened once and cut after LFs into parts, which the
// pool's workers scan from that one descriptor with the component's own reader, tokenizer, matcher and
// output (TQuirn::ScanPart). Where each part begins, which scans to repeat and where the text ends is the
// component's TPartPlan's to say; this driver only schedules the scans on the workers and writes the
// output of the parts the plan accepts, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "component/part_plan.h"

namespace quirn {
class TQuirn;
}

namespace quirn::cli {

class TOutputBuffer;
class TProgressBar;

// What the scan of one file prints, as the command's scan of one file prints it.
struct TPartedOutput {
  TOutputBuffer& out;                // standard output
  TProgressBar* progress = nullptr;  // null: no progress shown
  bool matching = false;             // count and report the matches
  bool json = false;                 // one JSON object per scanned line
  bool count = false;                // only the totals
  bool printLines = false;           // the plain lines
  std::size_t jobs = 1;              // workers
  std::string_view linePrefix = {};  // before every plain line ("FILE:" among several files)
  std::string_view jsonMember = {};  // the first member of every JSON object ("file":"FILE")
};

// The input file, opened once: every part is read from this descriptor.
class TInputFile {
 public:
  explicit TInputFile(int fd = -1) noexcept : fd_(fd) {}
  TInputFile(TInputFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  TInputFile& operator=(TInputFile&& other) noexcept;
  ~TInputFile();
  [[nodiscard]] int Descriptor() const noexcept { return fd_; }

 private:
  int fd_;
};

// How a file is cut, when it is.
struct TPartsPlan {
  std::string inputName;    // what the component reads (and names in its messages)
  TInputFile file;          // the open input
  std::int64_t origin = 0;  // where the text begins in the file
  std::int64_t size = 0;    // the text's size when the scan begins
  std::vector<TPartPlan::TPart> parts;
};

// The plan for a scan of `inputName` from `origin` on `jobs` workers; null when the file is scanned whole:
// one worker, not a regular file, too small to gain (a few megabytes), or not readable here. The
// environment variable QUIRN_PART_SIZE sets the size of a part (and makes any larger file worth cutting),
// for the tests that cut small files at every place.
// A count (`counting`) takes parts of at least that size, a quarter of each worker's share.
std::optional<TPartsPlan> PlanParts(const std::string& inputName, std::int64_t origin, std::size_t jobs,
                                    bool counting);

// What the scan reports, as TQuirn's Errnum and Errtext, TokensScanned and TokensMatched would.
struct TPartedResult {
  std::int16_t errnum = 0;
  std::string errtext;
  std::uint64_t tokens = 0;
  std::uint64_t matches = 0;
};

// Scans the file of the plan with the published settings of `settings`; the output file's lines, ended by
// CR LF, go to `file` (null: none), which the caller owns (TOutputFile). Throws EInOutError where Execute
// would (a part's failure to read), after the output of the lines before it.
TPartedResult ScanInParts(const TPartsPlan& plan, const TQuirn& settings, const TPartedOutput& output,
                          TOutputBuffer* file);

}  // namespace quirn::cli
