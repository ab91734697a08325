// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/ExtensionFiles.h"

#include "content/ArchiveContents.h"
#include "platform/RegularFile.h"

#include <QSet>
#include <algorithm>

std::optional<QByteArray> ExtensionFiles::Read(const QString& relativePath) const {
    QByteArray content;
    QString error;
    // The reason for a failure is dropped; callers that need it use the three-argument Read.
    if (!Read(relativePath, content, error)) {
        return std::nullopt;
    }
    return content;
}

FileItem FolderFiles::At(const QString& relativePath) const {
    // An empty path names the top itself, so Folders("") lists the top folder; a null top stays
    // null for every path.
    if (pTop.IsNull() || relativePath.isEmpty()) {
        return pTop;
    }
    return FileItem(pTop.NativePath() + u'/' + relativePath);
}

bool FolderFiles::Read(const QString& relativePath, QByteArray& content, QString& error) const {
    const FileItem file = At(relativePath);
    if (file.IsNull()) {
        error = QStringLiteral("no such file");
        return false;
    }
    // The read is held to the small-file cap, like every read of a name-bearing file.
    return RegularFile::ReadWhole(file.NativePath(), RegularFile::kSmallFileCap, content, error);
}

bool FolderFiles::Exists(const QString& relativePath) const {
    const FileItem item = At(relativePath);
    return !item.IsNull() && item.Exists();
}

QStringList FolderFiles::Folders(const QString& relativePath) const {
    QStringList names;
    const FileItem folder = At(relativePath);
    if (folder.IsNull() || !folder.IsFolder()) {
        return names;
    }
    const int count = folder.Count();
    // Items are numbered from 1; only folders are named, in the order the folder gives them.
    for (int i = 1; i <= count; ++i) {
        const FileItem item = folder.Item(i);
        if (item.IsFolder()) {
            names.append(item.Name());
        }
    }
    return names;
}

QString FolderFiles::Where(const QString& relativePath) const {
    return At(relativePath).NativePath();
}

ArchiveFiles::ArchiveFiles(const QString& archiveName, const ArchiveContents& contents)
    : pArchiveName(archiveName), pPaths(contents.paths), pKept(contents.keptFiles) {}

bool ArchiveFiles::Read(const QString& relativePath, QByteArray& content, QString& error) const {
    const auto found = pKept.constFind(relativePath);
    // The error tells a path the archive holds but whose contents were not kept apart from a path
    // it does not hold at all.
    if (found == pKept.constEnd()) {
        error = pPaths.contains(relativePath) ? QStringLiteral("not kept from the archive")
                                              : QStringLiteral("no such file in the archive");
        return false;
    }
    content = *found;
    return true;
}

bool ArchiveFiles::Exists(const QString& relativePath) const {
    // The empty path, the top, always exists.
    return relativePath.isEmpty() || pPaths.contains(relativePath);
}

QStringList ArchiveFiles::Folders(const QString& relativePath) const {
    // A path with something below it is a folder.
    QSet<QString> folders;
    // Only each path's direct parent is recorded: "Foo/" and "Foo/Info.plist" both give "Foo", and
    // "a/b/c.txt" gives "a/b" but not "a". A leading slash (index 0) records nothing.
    for (const QString& path : pPaths) {
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash > 0) {
            folders.insert(path.left(slash));
        }
    }
    QStringList names;
    for (const QString& folder : folders) {
        const qsizetype slash = folder.lastIndexOf(u'/');
        // A folder with no slash sits at the top, whose path is "".
        const QString parent = slash < 0 ? QString() : folder.left(slash);
        if (parent == relativePath) {
            names.append(folder.mid(slash + 1));
        }
    }
    // As a folder listing orders them: without regard to case, ties by bytes.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        // "b", "A", "a" sort to "A", "a", "b": case is folded first, and only a tie is ordered by
        // code units.
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

QString ArchiveFiles::Where(const QString& relativePath) const {
    // An entry is named inside its archive: "Notes.xpi" and "manifest.json" give
    // "Notes.xpi/manifest.json".
    return pArchiveName + u'/' + relativePath;
}
