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

// The entry's path as unpacking leaves it: unzip drops the ".." parts of a path, bsdtar skips
// the entry; empty for an entry that is skipped.
QString CleanPath(archive_entry* entry, ArchiveContents::Format format) {
    const char* raw = archive_entry_pathname(entry);
    if (raw == nullptr) {
        return {};
    }
    QStringList parts;
    for (const QString& part : QString::fromUtf8(raw).split(u'/', Qt::SkipEmptyParts)) {
        if (part == QStringLiteral("..")) {
            if (format == ArchiveContents::Format::Zip) {
                continue;
            }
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

// First pass: the entries' paths, and for each file path the entry whose contents unpacking
// leaves there: unzip keeps the first entry of a path (it never replaces a file without being
// told to), bsdtar the last.
QHash<QString, int> WinningEntries(const QByteArray& bytes, ArchiveContents::Format format,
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
        const QString path = CleanPath(entry, format);
        if (path.isEmpty()) {
            continue;
        }
        if (format == ArchiveContents::Format::Zip && seen.contains(path)) {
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

// What reading one archive may still use: bytes unpacked, and bytes given to the search.
struct Allowance {
    ArchiveContents::Limits limits;
    qint64 unpacked = 0;
    qint64 searched = 0;
    bool searchCut = false; // the search reached its bound: the rest is read only for names
};

// One entry's data on its way to the search and, while it stays small, to the kept copy.
class EntryData {
public:
    EntryData(archive_entry* entry, const QString& path, ContentSearch* search)
        // Unpacking gives the file the size its entry states, whatever padding the data carries.
        : pLeft(archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1),
          pKeep(KeptForNaming(path, 0)), pSearch(search) {}

    // Takes the next bytes of the file; false once the archive's bound is passed.
    bool Take(const char* bytes, qint64 size, Allowance& allowance) {
        const qint64 used = pLeft < 0 ? size : qMin(size, pLeft);
        allowance.unpacked += used;
        if (allowance.unpacked > allowance.limits.unpacked) {
            return false;
        }
        pLeft = pLeft < 0 ? -1 : pLeft - used;
        if (pSearch) {
            const qint64 searched = qMin(used, allowance.limits.searched - allowance.searched);
            allowance.searched += searched;
            pSearch->Feed(bytes, static_cast<size_t>(searched));
            if (searched < used) {
                pSearch->NoteCut(QStringLiteral("its files unpack to more than %1 bytes")
                                     .arg(allowance.limits.searched));
                allowance.searchCut = true;
                pSearch = nullptr;
            }
        }
        pKeep = pKeep && pKept.size() + used <= ArchiveContents::kKeptFileCap;
        if (pKeep) {
            pKept.append(bytes, static_cast<qsizetype>(used));
        }
        return true;
    }
    // A hole in the data reads as zeros, as unpacking leaves it.
    bool TakeZeros(qint64 size, Allowance& allowance) {
        static const QByteArray zeros(64 * 1024, '\0');
        for (qint64 done = 0; done < size && pLeft != 0 && Wanted(); done += zeros.size()) {
            if (!Take(zeros.constData(), qMin<qint64>(zeros.size(), size - done), allowance)) {
                return false;
            }
        }
        return true;
    }
    bool Full() const { return pLeft == 0; }
    // Whether the rest of the data is of use: to the search, or to the kept copy.
    bool Wanted() const { return (pSearch && !pSearch->Stopped()) || pKeep; }
    const QByteArray* Kept() const { return pKeep ? &pKept : nullptr; }

private:
    qint64 pLeft;
    bool pKeep;
    QByteArray pKept;
    ContentSearch* pSearch;
};

// Feeds one entry's data; answers false when it could not be read. Data no one wants any more
// (the search stopped, the file too big to keep) is left unread: the next header skips it.
bool ReadEntry(archive* reader, archive_entry* entry, const QString& path, ContentSearch* search,
               ArchiveContents& contents, Allowance& allowance) {
    EntryData data(entry, path, search);
    bool complete = true;
    qint64 written = 0;
    while (!data.Full() && data.Wanted()) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF) {
            break;
        }
        // A block that overlaps what was read, or an error, ends the file as damaged. An empty
        // block that is not the end ends it too: the xar reader answers one for ever for a file
        // the archive lists twice, and an unpacker that keeps asking never finishes.
        if (status < ARCHIVE_WARN || offset < written) {
            complete = false;
            break;
        }
        if (size == 0) {
            break;
        }
        if (!data.TakeZeros(offset - written, allowance) ||
            !data.Take(static_cast<const char*>(block), static_cast<qint64>(size), allowance)) {
            complete = false;
            break;
        }
        written = offset + static_cast<qint64>(size);
    }
    // What was read of a damaged file is searched, as an unpacker leaves it on disk; the next file
    // starts a line of its own.
    if (search) {
        search->EndFile();
    }
    if (complete && data.Kept()) {
        contents.keptFiles.insert(path, *data.Kept());
    }
    return complete;
}
} // namespace

ArchiveContents ArchiveContents::Read(const QByteArray& bytes, Format format,
                                      ContentSearch* search) {
    return Read(bytes, format, search, Limits{kUnpackedCap, kSearchedCap});
}

ArchiveContents ArchiveContents::Read(const QByteArray& bytes, Format format,
                                      ContentSearch* search, Limits limits) {
    ArchiveContents contents;
    const QHash<QString, int> last = WinningEntries(bytes, format, contents);
    if (last.isEmpty()) {
        return contents;
    }
    Reader reader = Open(bytes, format);
    if (!reader) {
        contents.damaged = true;
        return contents;
    }
    Allowance allowance{limits};
    archive_entry* entry = nullptr;
    for (int index = 0;; ++index) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF || status == ARCHIVE_FATAL) {
            break;
        }
        const QString path = CleanPath(entry, format);
        if (path.isEmpty() || last.value(path, -1) != index) {
            continue;
        }
        ContentSearch* searching =
            search && !search->Stopped() && !allowance.searchCut ? search : nullptr;
        if (!searching && !KeptForNaming(path, archive_entry_size(entry))) {
            continue;
        }
        if (!ReadEntry(reader.get(), entry, path, searching, contents, allowance)) {
            contents.damaged = true;
            if (allowance.unpacked > limits.unpacked) {
                break;
            }
        }
    }
    return contents;
}
