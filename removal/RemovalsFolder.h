// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QString>
#include <functional>

// The removal folder in the Trash, opened once as a real folder of the user's own and held open:
// every item moves into it through that descriptor, renamed from a descriptor of its own folder.
// A link swapped in for the removal folder, or for the item, after the check can then send nothing
// elsewhere, and the place reported is the one the item really went to.
//
// Nothing in the folder is ever replaced: an item whose name is taken gets the first free name of
// "NAME 2", "NAME 3", ..., the number going before an extension ("Helper 2.plist", "Agent 2.app",
// ".hidden 2"). An item on another file system is copied under a hidden temporary name, checked,
// renamed to its free name, and only then taken from its place; a copy that fails is removed and
// the item stays whole.
class RemovalsFolder {
public:
    struct Outcome {
        enum class Kind {
            Moved,              // it is now `to`
            Gone,               // nothing was at its path any more
            Failed,             // it is still in its place; `reason` says why
            NeedsAdministrator, // the user has no right to move it
        };
        Kind kind = Kind::Failed;
        QString to;
        QString reason;
    };

    // What tests put between the steps: the moments that a racing process or a full disk would
    // choose.
    struct Hooks {
        // Runs once the folder is open and checked, before any item moves.
        std::function<void()> opened;
        // Stands in for the check of the user's rights over the item at the path.
        std::function<bool(const QString& item)> userMayMove;
        // Runs before each write of a copy to another file system, with the bytes of that file
        // written so far; a non-zero answer fails the write with that error number.
        std::function<int(qint64 written)> beforeWrite;
        // Runs once a setting's file has its copy in the folder, before the file is changed.
        std::function<void(const QString& file)> beforeReset;
    };

    // Opens the folder `name` in the folder `trash` (made, private to the user, where missing).
    // Neither may be a link; the removal folder must be a folder owned by the user running the
    // program. When it cannot be opened, IsOpen() is false and Error() says why.
    RemovalsFolder(const QString& trash, const QString& name, Hooks hooks = {});
    ~RemovalsFolder();
    RemovalsFolder(const RemovalsFolder&) = delete;
    RemovalsFolder& operator=(const RemovalsFolder&) = delete;

    bool IsOpen() const { return pDescriptor >= 0; }
    QString Error() const { return pError; }
    // Where the opened folder is now, without a trailing slash.
    QString Path() const;

    // Moves the item at the absolute path `item` (the item itself: a link is moved as the link).
    // With `expected` known, an item that is no longer that file stays where it is.
    Outcome Move(const QString& item, const FileIdentity& expected = {});

    // Writes the file `name` in the folder whole: a temporary file beside it, made durable, renamed
    // over it, the folder synced. A kill at any instant leaves the old file or the new one. False
    // with the reason in `error`.
    bool WriteFile(const QByteArray& name, const QByteArray& bytes, QString& error) const;
    // The open folder, for renames out of it; owned by this object.
    int Handle() const { return pDescriptor; }

    // Deletes the item `name` of the open folder `folder` for good, a folder with all it holds,
    // never following a link. False with the system's error number in `error`.
    static bool DeleteItem(int folder, const QByteArray& name, int& error);

    // The name of try number `attempt` (from 1) for `name`.
    static QByteArray Candidate(const QByteArray& name, int attempt);

private:
    struct Failure;
    Outcome RenameInto(int parent, const QByteArray& base);
    Outcome CopyAcross(int parent, const QByteArray& base);
    bool UserMayMove(const QString& item, int parent, const QByteArray& base,
                     const struct stat& info) const;
    bool CopyItem(int fromFolder, const QByteArray& from, int toFolder, const QByteArray& to,
                  int depth, Failure& failure) const;
    bool CopyFile(int fromFolder, const QByteArray& from, int toFolder, const QByteArray& to,
                  const struct stat& info, Failure& failure) const;
    bool CopyFolder(int fromFolder, const QByteArray& from, int toFolder, const QByteArray& to,
                    const struct stat& info, int depth, Failure& failure) const;
    bool WriteAll(int descriptor, const char* data, qint64 size, qint64 written,
                  Failure& failure) const;
    QString PathOf(const QByteArray& name) const;

    QString pOpenedPath;
    int pDescriptor = -1;
    QString pError;
    Hooks pHooks;
};
