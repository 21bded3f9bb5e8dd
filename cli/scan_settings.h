// SPDX-License-Identifier: MIT
// CopySettings: the published settings of a scan, copied from the command's component to the component
// of each file or part that a worker scans.
#pragma once

#include "component/quirn.h"

namespace quirn::cli {

inline void CopySettings(const TQuirn& from, TQuirn& to) {
  to.QuoteChars = from.QuoteChars;
  to.ConvertCase = from.ConvertCase;
  to.FS = from.FS;
  to.Pattern = from.Pattern;
  to.StartLine = from.StartLine;
  to.EndLine = from.EndLine;
  to.MatchQuotes = from.MatchQuotes;
  to.FilterQuotes = from.FilterQuotes;
  to.OutputEmbraceChars = from.OutputEmbraceChars;
  to.OutputSeparator = from.OutputSeparator;
}

}  // namespace quirn::cli
