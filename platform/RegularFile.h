// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// A file read for its name or contents, which adware may have planted: opened once without
// waiting (a pipe cannot hold the open), checked on the opened descriptor (not on the path, which
// may change in between) to be a regular file, and read within a size cap. A file that is not a
// regular file (a device such as /dev/zero, a pipe, a socket, a folder) or that is larger than
// the cap is skipped with a console line; one that cannot be opened at all is not.
class RegularFile {
public:
    // Caps: the small files read whole for a name (manifests, property lists, JSON), and the files
    // whose contents are searched.
    static constexpr qint64 kSmallFileCap = 16 * 1024 * 1024;
    static constexpr qint64 kContentCap = 256 * 1024 * 1024;

    // Whether a symbolic link as the last component is followed to its target or refused as not a
    // regular file: a file shown to someone else (such as the system report) must be the file
    // named, not one that a planted link points to.
    enum class LastLink { Followed, Refused };
    // Whether a file larger than the cap is skipped, or opened and read up to the cap (its
    // contents searched in part rather than not at all; TooLong() then tells the cut).
    enum class Oversize { Skipped, ReadToCap };

    RegularFile(const QString& path, qint64 cap, LastLink lastLink = LastLink::Followed,
                Oversize oversize = Oversize::Skipped);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool IsOpen() const { return pDescriptor >= 0; }
    // Why the file is not open: the system's reason, or that it was skipped.
    QString Error() const { return pError; }
    bool Skipped() const { return pSkipped; }
    // The size the opened file had.
    qint64 Size() const { return pSize; }

    // Up to `count` further bytes; fewer at the end of the file, empty after it. A file that grows
    // past the cap while it is read ends at the cap (and TooLong() becomes true).
    QByteArray Read(qint64 count);
    bool AtEnd() const { return pAtEnd; }
    // Lowers the cap to `bytes` (when that is lower) for the reads still to come.
    void LimitTo(qint64 bytes) { pCap = qMax(pRead, qMin(pCap, bytes)); }
    qint64 Cap() const { return pCap; }
    bool TooLong() const { return pTooLong; }
    // The whole file; false (with Error() set and a console line) when it cannot be read or holds
    // more than the cap.
    bool ReadAll(QByteArray& content);

    // The whole file at `path` within `cap`; false when it cannot be opened or read, with the
    // reason in `error`.
    static bool ReadWhole(const QString& path, qint64 cap, QByteArray& content, QString& error,
                          LastLink lastLink = LastLink::Followed);

private:
    void Skip(const QString& reason);

    QString pPath;
    qint64 pCap;
    int pDescriptor = -1;
    qint64 pSize = 0;
    qint64 pRead = 0;
    bool pAtEnd = false;
    bool pTooLong = false;
    bool pSkipped = false;
    QString pError;
};
