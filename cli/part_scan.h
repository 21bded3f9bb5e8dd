// ScanInParts: the command's scan of one large regular file on several cores, with the output of one
// scan of the whole file, byte for byte. The file is cut after LFs into parts (file_parts.h), which the
// pool's workers scan with the component's own reader, tokenizer, matcher and output (TQuirn::ScanPart),
// and whose output the pool writes in order. Only the quote state reaches across a cut in most scans: each
// part is scanned from the state expected, and again when the part before it ends in the other. Where the
// output shows line numbers or percentages, or a line range applies, a first pass first scans every part
// at once from a fresh start, only counting, for its lines, its count towards PercentDone and its quote
// state, which in order give each part the state that the text before it leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/file_parts.h"

namespace quirn {
class TQuirn;
}

namespace quirn::cli {

class TOutputBuffer;
class TProgressBar;

// What the scan of one file prints, as the command's scan of one file prints it.
struct TPartedOutput {
  TOutputBuffer& out;  // standard output
  TProgressBar& progress;
  bool matching = false;          // count and report the matches
  bool json = false;              // one JSON object per scanned line
  bool count = false;             // only the totals
  bool printLines = false;        // the plain lines
  std::size_t jobs = 1;           // workers
  TOutputBuffer* file = nullptr;  // the output file's lines, when it is written (TOutputFile)
};

// How a file is cut, when it is.
struct TPartsPlan {
  std::string inputName;    // what the component reads
  std::int64_t origin = 0;  // where the text begins in the file
  std::int64_t size = 0;    // the text's size when the scan begins
  std::vector<TFilePart> parts;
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
// CR LF, go to output.file. Throws EInOutError where Execute would (a part's failure to read), after the
// output of the lines before it.
TPartedResult ScanInParts(const TPartsPlan& plan, const TQuirn& settings, const TPartedOutput& output);

}  // namespace quirn::cli
