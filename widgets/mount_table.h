// SPDX-License-Identifier: MIT
// The file systems a drive list offers: the mounted ones that hold files, read from a mount table.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace quirn {

// Mount points named by a table in the format of /proc/self/mounts, leaving out kernel and pseudo file
// systems (proc, sysfs and their kind) and the system areas under /proc, /sys, /dev and /run. The root
// comes first, the others follow sorted, each once.
QStringList FileSystemRoots(QStringView mountTable);

// FileSystemRoots of this process's mount table, keeping only those that are directories; "/" at least.
QStringList MountedFileSystemRoots();

}  // namespace quirn
