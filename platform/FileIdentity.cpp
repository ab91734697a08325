// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileIdentity.h"

#include <QFile>
#include <sys/stat.h>

namespace {
// Device and inode are filled only when the stat call returned 0; otherwise the identity stays
// unknown, and an unknown identity equals no other, not even another unknown one.
FileIdentity FromStat(int result, const struct stat& info) {
    FileIdentity identity;
    if (result == 0) {
        identity.device = info.st_dev;
        identity.inode = info.st_ino;
        identity.known = true;
    }
    return identity;
}
} // namespace

FileIdentity FileIdentity::Of(const QString& path) {
    struct stat info {};
    // An empty path gives an unknown identity without asking the system.
    if (path.isEmpty()) {
        return {};
    }
    return FromStat(::lstat(QFile::encodeName(path).constData(), &info), info);
}

FileIdentity FileIdentity::OfTarget(const QString& path) {
    struct stat info {};
    if (path.isEmpty()) {
        return {};
    }
    return FromStat(::stat(QFile::encodeName(path).constData(), &info), info);
}
