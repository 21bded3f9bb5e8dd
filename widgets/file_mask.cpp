// SPDX-License-Identifier: MIT
// Matching file names against a file list's mask.
#include "widgets/file_mask.h"

namespace quirn {

TFileMask::TFileMask(QStringView mask) {
  for (QStringView part : mask.split(u';')) {
    const QStringView pattern = part.trimmed();
    if (pattern.isEmpty()) continue;
    // As a wildcard "*.*" would demand a dot and miss "README", so it is caught before the
    // conversion.
    if (pattern == u"*.*" || pattern == u"*") {
      matchesAll_ = true;
      return;
    }
    // The converted expression is anchored at both ends: "*.txt" takes "A.TXT" but not
    // "a.txt.bak".
    patterns_.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                        QRegularExpression::CaseInsensitiveOption));
  }
  // A mask of blanks and semicolons leaves no pattern and so matches every name.
  matchesAll_ = patterns_.isEmpty();
}

bool TFileMask::Matches(const QString& name) const {
  if (matchesAll_) return true;
  for (const QRegularExpression& pattern : patterns_)
    if (pattern.match(name).hasMatch()) return true;
  return false;
}

}  // namespace quirn
