// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RealLocation.h"

#include "platform/FileIdentity.h"

#include <QFile>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {
// Resolves every link and "." or ".." through the system's realpath into a PATH_MAX buffer; an
// empty path or any failure, such as a missing component, gives an empty string, which every
// caller here reads as "does not exist".
QString RealPath(const QString& path) {
    char resolved[PATH_MAX];
    if (path.isEmpty() || ::realpath(QFile::encodeName(path).constData(), resolved) == nullptr) {
        return {};
    }
    return QFile::decodeName(resolved);
}

// The path and every folder above it, up to the root.
QStringList PathAndAncestors(const QString& path) {
    QStringList paths;
    FileItem item(path);
    while (item) {
        paths << item.NativePath();
        item = item.Parent();
    }
    return paths;
}
} // namespace

QString RealLocation::Of(const QString& path) {
    // A relative path gives empty, since it has no fixed folder to resolve from.
    if (!path.startsWith(u'/')) {
        return {};
    }
    const FileItem item(path);
    const QString name = item.Name();
    // The root, "." and ".." have no name of their own to keep, so the whole path is resolved.
    if (item.NativePath() == u"/" || name == u"." || name == u"..") {
        return RealPath(item.NativePath());
    }
    // Only the parent is resolved, so a link as the last component stays the link and is not
    // followed.
    const QString parent = RealPath(item.Parent().NativePath());
    if (parent.isEmpty()) {
        return {};
    }
    // This avoids a double slash: parent "/" and name "etc" give "/etc", not "//etc".
    return parent == u"/" ? u'/' + name : parent + u'/' + name;
}

QString RealLocation::OfFolder(const QString& folderPath) {
    return RealPath(folderPath);
}

bool RealLocation::IsInside(const QString& realPath, const QString& realFolder) {
    if (realPath.isEmpty() || realFolder.isEmpty()) {
        return false;
    }
    // With folder "/Users/a" the prefix is "/Users/a/": "/Users/ab" fails the prefix test and
    // "/Users/a/" itself fails the size test, so only strict insides pass. The root keeps "/" as
    // its prefix.
    const QString prefix = realFolder == u"/" ? realFolder : realFolder + u'/';
    return realPath.size() > prefix.size() && realPath.startsWith(prefix);
}

bool RealLocation::IsProtectedFolder(const SpecialFolders& folders, const QString& path) {
    const FileIdentity item = FileIdentity::Of(path);
    if (!item.known) {
        return false;
    }
    const QString home = folders.home.NativePath();
    // Both the spelled home and its resolved path are guarded, with all their ancestors, since the
    // home may be reached through a link.
    QStringList guarded = PathAndAncestors(home) + PathAndAncestors(RealPath(home));
    guarded << QStringLiteral("/") << folders.userLibrary.NativePath()
            << folders.trash.NativePath();
    for (const QString& folder : guarded) {
        // Comparison is by file identity rather than spelling, each guarded folder both as itself
        // and as where it leads, so another path to the same folder still matches.
        if (FileIdentity::OfTarget(folder) == item || FileIdentity::Of(folder) == item) {
            return true;
        }
    }
    return false;
}
