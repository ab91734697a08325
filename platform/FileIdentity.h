// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <sys/types.h>

// Which file a path names, by device and inode. A path can be made to name another file between
// two looks at it; the identity of what was seen cannot change.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;

    // The item the path names itself: a symbolic link is the link, never its target.
    static FileIdentity Of(const QString& path);
    // What the path leads to, links followed.
    static FileIdentity OfTarget(const QString& path);

    bool operator==(const FileIdentity& other) const {
        return known && other.known && device == other.device && inode == other.inode;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};
