// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileItem.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

class ArchiveContents;

// The files of one extension, read by their paths relative to its top ('/'-separated): a folder on
// disk, or an archive read into memory. What names an extension reads through this, so the same
// code serves a folder and a packed file.
class ExtensionFiles {
public:
    virtual ~ExtensionFiles() = default;
    ExtensionFiles() = default;
    ExtensionFiles(const ExtensionFiles&) = delete;
    ExtensionFiles& operator=(const ExtensionFiles&) = delete;

    // The bytes of the regular file at the path, within the small-file cap; nothing when it is
    // missing, not a regular file, too big or unreadable.
    std::optional<QByteArray> Read(const QString& relativePath) const;
    // The same, with the reason when it cannot be read.
    virtual bool Read(const QString& relativePath, QByteArray& content, QString& error) const = 0;
    // Whether a file or folder is at the path.
    virtual bool Exists(const QString& relativePath) const = 0;
    // The names of the folders directly inside the folder at the path ("" for the top), in the
    // order a folder listing gives them.
    virtual QStringList Folders(const QString& relativePath) const = 0;
    // How messages name the file at the path.
    virtual QString Where(const QString& relativePath) const = 0;
};

// An extension's files in a folder on disk.
class FolderFiles : public ExtensionFiles {
public:
    explicit FolderFiles(const FileItem& top) : pTop(top) {}

    using ExtensionFiles::Read;
    bool Read(const QString& relativePath, QByteArray& content, QString& error) const override;
    bool Exists(const QString& relativePath) const override;
    QStringList Folders(const QString& relativePath) const override;
    QString Where(const QString& relativePath) const override;

private:
    FileItem At(const QString& relativePath) const;

    FileItem pTop;
};

// A packed extension's files as read into memory: every path, and the contents of the small files
// that name it.
class ArchiveFiles : public ExtensionFiles {
public:
    ArchiveFiles(const QString& archiveName, const ArchiveContents& contents);

    using ExtensionFiles::Read;
    bool Read(const QString& relativePath, QByteArray& content, QString& error) const override;
    bool Exists(const QString& relativePath) const override;
    QStringList Folders(const QString& relativePath) const override;
    QString Where(const QString& relativePath) const override;

private:
    QString pArchiveName;
    QStringList pPaths;
    QHash<QString, QByteArray> pKept;
};
