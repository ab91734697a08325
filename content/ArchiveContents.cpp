// SPDX-License-Identifier: GPL-3.0-or-later
#include "content/ArchiveContents.h"

#include "content/ContentSearch.h"

#include <archive.h>
#include <archive_entry.h>

#include <QSet>
#include <memory>

namespace {
struct ArchiveCloser {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<archive, ArchiveCloser>;

Reader Open(const QByteArray& bytes, ArchiveContents::Format format) {
    Reader reader(archive_read_new());
    if (format == ArchiveContents::Format::Zip) {
        archive_read_support_format_zip(reader.get());
    } else {
        archive_read_support_format_all(reader.get());
        archive_read_support_filter_all(reader.get());
    }
    if (archive_read_open_memory(reader.get(), bytes.constData(),
                                 static_cast<size_t>(bytes.size())) != ARCHIVE_OK) {
        return nullptr;
    }
    return reader;
}

// The entry's path as unpacking leaves it; empty for one that would climb out of the folder.
QString CleanPath(archive_entry* entry) {
    const char* raw = archive_entry_pathname(entry);
    if (raw == nullptr) {
        return {};
    }
    QStringList parts;
    for (const QString& part : QString::fromUtf8(raw).split(u'/', Qt::SkipEmptyParts)) {
        if (part == QStringLiteral("..")) {
            return {};
        }
        if (part != QStringLiteral(".")) {
            parts.append(part);
        }
    }
    return parts.join(u'/');
}

bool KeptForNaming(const QString& path, qint64 size) {
    static const QStringList suffixes = {QStringLiteral(".json"), QStringLiteral(".rdf"),
                                         QStringLiteral(".xml"), QStringLiteral(".plist")};
    if (size > ArchiveContents::kKeptFileCap || path.count(u'/') > 3) {
        return false;
    }
    for (const QString& suffix : suffixes) {
        if (path.endsWith(suffix, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

void AddWithFolders(const QString& path, QSet<QString>& seen, QStringList& paths) {
    qsizetype slash = path.indexOf(u'/');
    while (slash > 0) {
        const QString folder = path.left(slash);
        if (!seen.contains(folder)) {
            seen.insert(folder);
            paths.append(folder);
        }
        slash = path.indexOf(u'/', slash + 1);
    }
    if (!seen.contains(path)) {
        seen.insert(path);
        paths.append(path);
    }
}

// First pass: the entries' paths, and for each file path the last entry that writes it.
QHash<QString, int> LastEntries(const QByteArray& bytes, ArchiveContents::Format format,
                                ArchiveContents& contents) {
    QHash<QString, int> last;
    Reader reader = Open(bytes, format);
    if (!reader) {
        return last;
    }
    QSet<QString> seen;
    archive_entry* entry = nullptr;
    for (int index = 0;; ++index) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        if (status == ARCHIVE_FATAL) {
            contents.damaged = true;
            break;
        }
        contents.readable = true;
        const QString path = CleanPath(entry);
        if (path.isEmpty()) {
            continue;
        }
        AddWithFolders(path, seen, contents.paths);
        if (archive_entry_filetype(entry) == AE_IFREG && archive_entry_hardlink(entry) == nullptr) {
            last.insert(path, index);
        } else {
            last.remove(path);
        }
    }
    return last;
}

// Feeds one entry's data; answers false when it could not be read.
bool ReadEntry(archive* reader, archive_entry* entry, const QString& path,
               ContentSearch* search, ArchiveContents& contents, qint64& unpacked) {
    // Unpacking gives the file the size its entry states, whatever padding the data carries.
    qint64 left = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
    bool keep = KeptForNaming(path, 0);
    QByteArray kept;
    char piece[64 * 1024];
    bool complete = true;
    for (;;) {
        const la_ssize_t got = archive_read_data(reader, piece, sizeof piece);
        unpacked += qMax<la_ssize_t>(got, 0);
        if (got < 0 || unpacked > ArchiveContents::kUnpackedCap) {
            complete = false;
            break;
        }
        const qint64 used = left < 0 ? got : qMin<qint64>(got, left);
        if (got == 0 || used == 0) {
            break;
        }
        left = left < 0 ? -1 : left - used;
        if (search) {
            search->Feed(piece, static_cast<size_t>(used));
        }
        keep = keep && kept.size() + used <= ArchiveContents::kKeptFileCap;
        if (keep) {
            kept.append(piece, static_cast<qsizetype>(used));
        }
    }
    // What was read of a damaged file is searched, as an unpacker leaves it on disk; the next file
    // starts a line of its own.
    if (search) {
        search->EndFile();
    }
    if (keep && complete) {
        contents.keptFiles.insert(path, kept);
    }
    return complete;
}
} // namespace

ArchiveContents ArchiveContents::Read(const QByteArray& bytes, Format format,
                                      ContentSearch* search) {
    ArchiveContents contents;
    const QHash<QString, int> last = LastEntries(bytes, format, contents);
    if (last.isEmpty()) {
        return contents;
    }
    Reader reader = Open(bytes, format);
    if (!reader) {
        contents.damaged = true;
        return contents;
    }
    qint64 unpacked = 0;
    archive_entry* entry = nullptr;
    for (int index = 0;; ++index) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF || status == ARCHIVE_FATAL) {
            break;
        }
        const QString path = CleanPath(entry);
        if (path.isEmpty() || last.value(path, -1) != index) {
            continue;
        }
        const bool wanted = (search && !search->Done()) ||
                            KeptForNaming(path, archive_entry_size(entry));
        if (!wanted) {
            continue;
        }
        if (!ReadEntry(reader.get(), entry, path, search && !search->Done() ? search : nullptr, contents,
                       unpacked)) {
            contents.damaged = true;
            if (unpacked > kUnpackedCap) {
                break;
            }
        }
    }
    return contents;
}
