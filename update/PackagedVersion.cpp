// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/PackagedVersion.h"

#include "platform/PropertyList.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QVariantMap>
#include <archive.h>
#include <archive_entry.h>
#include <memory>
#include <unistd.h>

namespace {
// Deleter for `Reader`, so that every return path, the early `nullptr` and `nullopt` ones
// included, frees the libarchive reader.
struct ReaderFree {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<archive, ReaderFree>;

// A package's control part and its files are a few kilobytes; anything far larger is not one.
constexpr qint64 kControlArchiveCap = 4 * 1024 * 1024;
// Bounds the entries read whole: a package's `control` file and a bundle's `Info.plist`.
constexpr qint64 kSmallEntryCap = 1024 * 1024;

// The current entry's contents; nothing when they pass `cap` or cannot be read.
std::optional<QByteArray> ReadEntry(archive* reader, qint64 cap) {
    // Collects the entry chunk by chunk; the cap is tested before each append, so the array never
    // grows past `cap`.
    QByteArray contents;
    char buffer[16 * 1024];
    for (;;) {
        const la_ssize_t count = archive_read_data(reader, buffer, sizeof buffer);
        // A negative count is a read error. For example, with the 1 MiB cap (1,048,576 bytes),
        // 1,040,000 bytes read plus a full 16,384-byte chunk makes 1,056,384, so the whole entry
        // gives nothing rather than a truncated prefix.
        if (count < 0 || contents.size() + count > cap) {
            return std::nullopt;
        }
        // Zero marks the end of the entry, so an empty file gives an empty array, not nothing.
        if (count == 0) {
            return contents;
        }
        contents.append(buffer, static_cast<qsizetype>(count));
    }
}

// The entry path without a leading "./".
QString EntryPath(archive_entry* entry) {
    const char* raw = archive_entry_pathname(entry);
    // A missing pathname becomes an empty string, which none of the callers' path tests accepts.
    QString path = raw ? QString::fromUtf8(raw) : QString();
    // Archives built with or without a leading "./" then match the same test: "./control" becomes
    // "control".
    if (path.startsWith(QStringLiteral("./"))) {
        path.remove(0, 2);
    }
    return path;
}

// The contents of the first regular file of the archive read by `reader` whose path `wanted`
// accepts.
template <typename Wanted>
std::optional<QByteArray> FindEntry(archive* reader, qint64 cap, const Wanted& wanted) {
    archive_entry* entry = nullptr;
    // The loop stops at the end of the archive or at any header result other than `ARCHIVE_OK`.
    // Directories and links are passed over, and only the first accepted regular file is read; a
    // later entry with the same path is never looked at.
    while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
        if (archive_entry_filetype(entry) == AE_IFREG && wanted(EntryPath(entry))) {
            return ReadEntry(reader, cap);
        }
    }
    return std::nullopt;
}

// `formats` registers what the reader accepts; the capture-free lambdas of the callers convert to
// this function pointer. Seeking to 0 first makes the read start at the beginning, wherever the
// descriptor's offset was left. A descriptor that cannot seek gives `nullptr`.
Reader OpenDescriptor(int descriptor, void (*formats)(archive*)) {
    Reader reader(archive_read_new());
    formats(reader.get());
    if (lseek(descriptor, 0, SEEK_SET) != 0 ||
        archive_read_open_fd(reader.get(), descriptor, 64 * 1024) != ARCHIVE_OK) {
        return nullptr;
    }
    return reader;
}

// The value of `field` in a Debian control paragraph (field names ignore case).
std::optional<QString> ControlField(const QByteArray& control, const QByteArray& field) {
    // The first line whose name, before its first colon, matches wins. A continuation line starts
    // with a space, so its text before the colon never equals a field name. Example: "Version:
    // 1.6.2\r" gives " 1.6.2\r", trimmed to "1.6.2"; `colon > 0` skips lines that start with a
    // colon.
    for (const QByteArray& line : control.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).compare(field, Qt::CaseInsensitive) == 0) {
            return QString::fromUtf8(line.mid(colon + 1)).trimmed();
        }
    }
    return std::nullopt;
}
} // namespace

std::optional<QString> PackagedVersion::OfDebianPackage(int descriptor) {
    // Only `ar` is registered, so any other kind of file fails to open and gives nothing.
    const Reader package = OpenDescriptor(descriptor, [](archive* reader) {
        archive_read_support_format_ar(reader);
    });
    if (!package) {
        return std::nullopt;
    }
    // The prefix admits every compressed form, such as `control.tar.gz` or `control.tar.xz`;
    // `archive_read_support_filter_all` below undoes the compression.
    const std::optional<QByteArray> controlArchive =
        FindEntry(package.get(), kControlArchiveCap, [](const QString& path) {
            return path.startsWith(QStringLiteral("control.tar"));
        });
    if (!controlArchive) {
        return std::nullopt;
    }
    // Declared after `controlArchive`, so this reader is freed before the memory it reads from.
    const Reader control(archive_read_new());
    archive_read_support_format_tar(control.get());
    archive_read_support_filter_all(control.get());
    if (archive_read_open_memory(control.get(), controlArchive->constData(),
                                 static_cast<size_t>(controlArchive->size())) != ARCHIVE_OK) {
        return std::nullopt;
    }
    const std::optional<QByteArray> fields =
        FindEntry(control.get(), kSmallEntryCap,
                  [](const QString& path) { return path == QStringLiteral("control"); });
    // The literal converts to the `QByteArray` that `ControlField` takes.
    return fields ? ControlField(*fields, "Version") : std::nullopt;
}

std::optional<QString> PackagedVersion::OfBundleArchive(int descriptor) {
    // The filters let a compressed tar be read as well as a plain one.
    const Reader bundle = OpenDescriptor(descriptor, [](archive* reader) {
        archive_read_support_format_zip(reader);
        archive_read_support_format_tar(reader);
        archive_read_support_filter_all(reader);
    });
    if (!bundle) {
        return std::nullopt;
    }
    // Only an `Info.plist` at exactly `<name>.app/Contents/` under the archive's root matches.
    // "Foo.app/Contents/Info.plist" passes; "dir/Foo.app/…" and nested bundles do not, since
    // `[^/]+` cannot span a slash. Being static, the expression is compiled once and is usable
    // from the capture-free lambda.
    static const QRegularExpression infoPlist(QStringLiteral("^[^/]+\\.app/Contents/Info\\.plist$"));
    const std::optional<QByteArray> plist =
        FindEntry(bundle.get(), kSmallEntryCap,
                  [](const QString& path) { return infoPlist.match(path).hasMatch(); });
    if (!plist) {
        return std::nullopt;
    }
    // The top level must be a dictionary; any other root type gives nothing.
    const std::optional<QVariant> root = PropertyList::Parse(*plist);
    if (!root || root->typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    // A missing key gives an invalid `QVariant`. That, or a value of any non-string type, is
    // refused rather than converted.
    const QVariant version = root->toMap().value(QStringLiteral("CFBundleVersion"));
    if (version.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return version.toString();
}

bool PackagedVersion::IsPlainVersion(const QString& version) {
    // "1", "1.6.2" and "10.0.1" match; "", "1.", "1..2", "1.6-beta" and "v1" do not. At most nine
    // digits per part keeps each one below 2,147,483,647, so it fits in an `int`.
    static const QRegularExpression plain(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9})*$"));
    return plain.match(version).hasMatch();
}
