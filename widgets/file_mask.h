// SPDX-License-Identifier: MIT
// TFileMask: which file names a file list shows, from a mask such as "*.txt;*.md".
#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

namespace quirn {

// Patterns separated by ";", with "*", "?" and "[...]" wildcards, matched ignoring case. "*.*" and "*"
// match every name, with or without a dot, as the classic mask does; an empty mask matches every name.
class TFileMask {
 public:
  explicit TFileMask(QStringView mask);

  [[nodiscard]] bool Matches(const QString& name) const;

 private:
  bool matchesAll_ = false;
  QList<QRegularExpression> patterns_;
};

}  // namespace quirn
