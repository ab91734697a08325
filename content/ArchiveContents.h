// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

class ContentSearch;

// An archive read in memory: nothing is written to disk. The files are what unpacking it into an
// empty folder would leave, with "unzip" for a ZIP archive and "bsdtar -x" for any other: a
// leading "/" is dropped; unzip drops the ".." parts of a path and keeps the first entry of a
// path, bsdtar skips an entry that climbs out with ".." and lets a later entry replace an earlier
// one; only regular files have contents. Reading stops after kUnpackedCap bytes of contents, so an
// archive that unpacks to endless data stays bounded. At most kSearchedCap bytes go to the search:
// past them the search is cut (and says so), but the small files that name the extension are
// still read, so bulk data placed before them cannot hide them.
class ArchiveContents {
public:
    enum class Format { Zip, Any };
    struct Limits {
        qint64 unpacked;
        qint64 searched;
    };

    // Reads `bytes` once: every file's contents go to `search` (when given), and the small files
    // that name an extension (manifests, message catalogues, property lists) are kept.
    static ArchiveContents Read(const QByteArray& bytes, Format format, ContentSearch* search);
    static ArchiveContents Read(const QByteArray& bytes, Format format, ContentSearch* search,
                                Limits limits);

    // False when not one entry could be read (not an archive of the format).
    bool readable = false;
    // True when an entry or the rest of the archive could not be read; what was read stands.
    bool damaged = false;
    // Every file and folder, '/'-separated, folders implied by deeper paths included.
    QStringList paths;
    QHash<QString, QByteArray> keptFiles;

    static constexpr qint64 kUnpackedCap = 1024LL * 1024 * 1024;
    static constexpr qint64 kSearchedCap = 256LL * 1024 * 1024;
    static constexpr qint64 kKeptFileCap = 1024 * 1024;
};
