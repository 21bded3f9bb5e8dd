// SPDX-License-Identifier: MIT
// Watching a list's directory and telling it, once per burst, that it changed.
#include "widgets/directory_watch.h"

#include <QFileInfo>

namespace quirn {

namespace {
constexpr int kSettleMilliseconds = 100;
}

TDirectoryWatch::TDirectoryWatch(QObject* parent) : QObject(parent) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMilliseconds);
  // Started by the first change only, so a long stream of changes still shows every tenth of a second.
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
    if (!settle_.isActive()) settle_.start();
  });
  connect(&settle_, &QTimer::timeout, this, &TDirectoryWatch::changed);
}

void TDirectoryWatch::Watch(const QString& directory) {
  const QStringList watched = watcher_.directories();
  if (watched.size() == 1 && watched.front() == directory) return;
  if (!watched.isEmpty()) watcher_.removePaths(watched);
  if (QFileInfo(directory).isReadable()) watcher_.addPath(directory);
}

}  // namespace quirn
