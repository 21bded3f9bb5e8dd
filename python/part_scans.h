// SPDX-License-Identifier: MIT
// The scans of one part of a file that a worker runs from plain values (the plan's origin and input
// size, the part's bytes, and the start it is scanned from), each on a component of its own: a survey,
// a count, and a scan that writes the part's JSON lines to a file of its own.
#pragma once

#include <cstdint>
#include <string>

#include "component/part_plan.h"
#include "python/scanner.h"

namespace quirn::python {

struct TPartRange {
  std::int64_t origin = 0;     // where the text begins in the file
  std::int64_t inputSize = 0;  // the text's size when the scan began
  std::int64_t begin = 0;
  std::int64_t end = -1;
};

// The part scanned from a fresh start, only counting, as the plan's survey takes it.
TPartPlan::TPartEnd SurveyPart(const TScanner& scanner, const std::string& path, const TPartRange& range);
// The part scanned from `start`, only counting.
TPartPlan::TPartEnd CountPart(const TScanner& scanner, const std::string& path, const TPartRange& range,
                              const TPartPlan::TPartStart& start);
// The part scanned from `start`, its JSON lines (as `quirn --json` prints them) written to `outPath`,
// which is created or replaced. Throws EScanFailure when the output cannot be written.
TPartPlan::TPartEnd WriteJsonPart(const TScanner& scanner, const std::string& path, const TPartRange& range,
                                  const TPartPlan::TPartStart& start, const std::string& outPath);
// The whole file scanned at once, as a scan without parts reads it, its JSON lines written to `outPath`:
// for a file that is no regular file, which can be read only once.
TPartPlan::TPartEnd WriteJsonWhole(const TScanner& scanner, const std::string& path,
                                   const std::string& outPath);

}  // namespace quirn::python
