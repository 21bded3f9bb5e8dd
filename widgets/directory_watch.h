// SPDX-License-Identifier: MIT
// TDirectoryWatch: tells a list when the directory it shows gains, loses or renames an entry, or vanishes.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace quirn {

// Watches one directory at a time. Changes are told at most once a tenth of a second, so a program
// writing 10,000 files has the list read again a few times instead of once per file.
class TDirectoryWatch : public QObject {
  Q_OBJECT

 public:
  explicit TDirectoryWatch(QObject* parent);

  // Watches this directory in place of the last one; a directory that cannot be watched is left alone.
  void Watch(const QString& directory);

 signals:
  void changed();

 private:
  QFileSystemWatcher watcher_;
  QTimer settle_;
};

}  // namespace quirn
