// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

// A file or folder named by its native (POSIX) path, as the rest of the program sees the disk.
// A default-constructed item is "nil": it names nothing and every query on it answers false/empty.
// Folder listings are sorted by name without regard to case (ties by bytes), as the Mac lists a
// folder, so "the first item" of a folder is the same on every run.
class FileItem {
public:
    FileItem() = default;
    explicit FileItem(const QString& nativePath);

    bool IsNull() const { return pPath.isEmpty(); }
    explicit operator bool() const { return !IsNull(); }

    QString Name() const;
    QString NativePath() const { return pPath; }
    // The path quoted so that it stands as one word on a /bin/sh command line.
    QString ShellPath() const;

    bool Exists() const;
    bool IsFolder() const;
    // Items of a folder, hidden ones included; index counts from 1. Out of range gives nil.
    int Count() const;
    FileItem Item(int index) const;
    FileItem Child(const QString& name) const;
    FileItem Parent() const;

    QDateTime ModificationDate() const;
    QString OwnerName() const;
    // Permission bits (mode & 07777), -1 when the item cannot be read.
    int Permissions() const;

    // Creates this folder (not its parents). True when the folder exists afterwards.
    bool CreateAsFolder() const;
    // Deletes a file, a link or an empty folder. True when the item is gone afterwards.
    bool Delete() const;

    bool operator==(const FileItem& other) const { return pPath == other.pPath; }

    // The order of names in a listing: without regard to case, ties by their bytes.
    static bool ListsBefore(const QString& a, const QString& b);

private:
    const QStringList& Listing() const;

    QString pPath;
    mutable std::shared_ptr<QStringList> pListing;
};
