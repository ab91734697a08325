// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <sys/stat.h>
#include <sys/types.h>

// A file of the user's that is changed in place: read once, copied aside, then replaced whole.
// The new contents go into a temporary file made beside it, written and made durable, and only
// then renamed over it, so a kill at any instant leaves the old file or the new one, never half
// of one. Everything is done relative to the file's folder opened once, and the file itself is
// never reached through a symbolic link: a home that adware controls cannot send the change
// anywhere else.
class AtomicFile {
public:
    // Creates `name` in the folder open as `folder` (AT_FDCWD with a path in `name` works too)
    // with exactly `bytes` and the permissions `mode`, and makes the contents durable. Nothing
    // already there is replaced or followed. False with errno set when it fails; a file partly
    // written is removed again.
    static bool WriteNew(int folder, const QByteArray& name, const QByteArray& bytes, mode_t mode);
    // Makes new names and renames in `folder` durable, so a power cut cannot undo their order.
    static void SyncFolder(const QString& folder);

    explicit AtomicFile(const QString& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Reads the file, which must be a regular file (a link is refused, whatever it leads to) of
    // at most `cap` bytes, and remembers what it was (inode, size, times, mode, owner) for the
    // steps below.
    bool Read(qint64 cap, QByteArray& content);
    // Whether this process may write the file itself and its folder. A file its owner made
    // read-only, or one that belongs to the system when we are not the administrator, is not
    // changed behind the permission, even where its folder would allow the rename.
    bool CheckWritable();
    // Writes what Read gave into `folder` as a new file named after this one with the date (and
    // a number when that name is taken), with the file's mode and, where allowed, its owner.
    // Never overwrites anything. Its path in `copy`.
    bool CopyInto(const QString& folder, QString& copy);
    // Removes the copy the last CopyInto made, when the change it was for did not happen.
    bool RemoveCopy();
    // Replaces the file with `bytes`, keeping its mode and its owner (refused when the owner
    // cannot be kept). Refused when the file is no longer what Read saw: a change made in
    // between is not lost. The temporary file never stays behind.
    bool Replace(const QByteArray& bytes);

    // Why the last step failed, in plain words: the system's reason or what was wrong.
    QString Error() const { return pError; }

private:
    bool OpenFolder();
    bool Fail(const QString& reason);
    bool FailWith(int number);
    // Whether the name still leads to the very file Read saw, unchanged.
    bool StillAsRead() const;
    QString CopyName(int attempt) const;
    void ForgetCopy();

    QString pPath;
    QByteArray pFolderPath;
    QByteArray pName;
    int pFolder = -1;
    bool pRead = false;
    struct stat pSeen {};
    QByteArray pContent;
    int pCopyFolder = -1;
    QByteArray pCopyName;
    QString pError;
};
