// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

class ContentSearch;

// An archive read in memory: nothing is written to disk. The files are what unpacking it with
// "bsdtar -x" into an empty folder would leave: entries whose path climbs out with ".." are
// skipped, a leading "/" is dropped, a later entry of the same path replaces an earlier one, and
// only regular files have contents. Reading stops after kUnpackedCap bytes of contents, so an
// archive that unpacks to endless data stays bounded.
class ArchiveContents {
public:
    enum class Format { Zip, Any };

    // Reads `bytes` once: every file's contents go to `search` (when given), and the small files
    // that name an extension (manifests, message catalogues, property lists) are kept.
    static ArchiveContents Read(const QByteArray& bytes, Format format, ContentSearch* search);

    // False when not one entry could be read (not an archive of the format).
    bool readable = false;
    // True when an entry or the rest of the archive could not be read; what was read stands.
    bool damaged = false;
    // Every file and folder, '/'-separated, folders implied by deeper paths included.
    QStringList paths;
    QHash<QString, QByteArray> keptFiles;

    static constexpr qint64 kUnpackedCap = 1024LL * 1024 * 1024;
    static constexpr qint64 kKeptFileCap = 1024 * 1024;
};
