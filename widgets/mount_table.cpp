// SPDX-License-Identifier: MIT
// Reading the mount table into the roots of the file systems that hold files.
#include "widgets/mount_table.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace quirn {
namespace {

// File system types that hold no user files: kernel interfaces, control groups, automounter stubs.
bool IsPseudoFileSystem(QStringView type) {
  static const QSet<QString> pseudo = {
      "proc",      "sysfs",   "devpts",          "devtmpfs",   "cgroup",    "cgroup2",    "securityfs",
      "debugfs",   "tracefs", "pstore",          "bpf",        "configfs",  "fusectl",    "mqueue",
      "hugetlbfs", "autofs",  "binfmt_misc",     "efivarfs",   "selinuxfs", "rpc_pipefs", "nsfs",
      "ramfs",     "nfsd",    "fuse.gvfsd-fuse", "fuse.portal"};
  return pseudo.contains(type.toString());
}

bool IsUnder(QStringView path, QStringView area) {
  return path == area || (path.startsWith(area) && path.size() > area.size() && path[area.size()] == '/');
}

// Kernel and runtime areas; removable media mounted under /run/media stay.
bool IsSystemArea(QStringView path) {
  if (IsUnder(path, u"/run/media")) return false;
  return IsUnder(path, u"/proc") || IsUnder(path, u"/sys") || IsUnder(path, u"/dev") ||
         IsUnder(path, u"/run");
}

// The table writes a space, tab, newline and backslash in a name as three octal digits after a backslash.
QString DecodeMountField(QStringView field) {
  QString decoded;
  for (qsizetype i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      bool ok = false;
      const int code = field.mid(i + 1, 3).toInt(&ok, 8);
      if (ok) {
        decoded += QChar(code);
        i += 3;
        continue;
      }
    }
    decoded += field[i];
  }
  return decoded;
}

}  // namespace

QStringList FileSystemRoots(QStringView mountTable) {
  QStringList roots;
  bool hasRoot = false;
  for (QStringView line : mountTable.split(u'\n')) {
    const auto fields = line.split(u' ', Qt::SkipEmptyParts);
    if (fields.size() < 3) continue;
    const QString mountPoint = DecodeMountField(fields[1]);
    if (IsPseudoFileSystem(fields[2]) || !mountPoint.startsWith('/')) continue;
    if (mountPoint == "/") {
      hasRoot = true;
      continue;
    }
    if (!IsSystemArea(mountPoint) && !roots.contains(mountPoint)) roots.append(mountPoint);
  }
  std::sort(roots.begin(), roots.end());
  if (hasRoot) roots.prepend("/");
  return roots;
}

QStringList MountedFileSystemRoots() {
  QFile table("/proc/self/mounts");
  QStringList roots;
  if (table.open(QIODevice::ReadOnly)) {
    // Bind mounts of single files (as containers make for /etc/hosts) are no place to browse.
    for (const QString& root : FileSystemRoots(QString::fromUtf8(table.readAll())))
      if (QFileInfo(root).isDir()) roots.append(root);
  }
  if (!roots.contains("/")) roots.prepend("/");
  return roots;
}

}  // namespace quirn
