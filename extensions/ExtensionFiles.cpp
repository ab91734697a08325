// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/ExtensionFiles.h"

#include "platform/RegularFile.h"

FileItem FolderFiles::At(const QString& relativePath) const {
    if (pTop.IsNull() || relativePath.isEmpty()) {
        return pTop;
    }
    return FileItem(pTop.NativePath() + u'/' + relativePath);
}

std::optional<QByteArray> FolderFiles::Read(const QString& relativePath) const {
    const FileItem file = At(relativePath);
    if (file.IsNull()) {
        return std::nullopt;
    }
    QByteArray content;
    QString error;
    if (!RegularFile::ReadWhole(file.NativePath(), RegularFile::kSmallFileCap, content, error)) {
        return std::nullopt;
    }
    return content;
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
    for (int i = 1; i <= count; ++i) {
        const FileItem item = folder.Item(i);
        if (item.IsFolder()) {
            names.append(item.Name());
        }
    }
    return names;
}
