// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveFixtures.h"

#include "TestHome.h"
#include "platform/ShellQuote.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {
// Returns the whole file. If the file cannot be opened, a non-fatal test failure naming the path
// is recorded and an empty array comes back, so the caller goes on with no bytes.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Creates the file or cuts it to nothing before writing. An open that fails is recorded as a
// non-fatal test failure, and the write then puts nothing on disk.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// Puts the lowest byte first, as the CRX header numbers need. For example, 1 becomes the bytes 01
// 00 00 00.
QByteArray LittleEndian(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}
} // namespace

// Any older archive is removed first, because zip adds to an existing file rather than replacing
// it. Archiving "." from inside the folder makes the entry names start below it.
void ArchiveFixtures::MakeZip(const QString& folder, const QString& zipPath) {
    QFile::remove(zipPath);
    RunOrFail(QStringLiteral("cd %1 && zip -qr %2 .").arg(ShellQuote(folder), ShellQuote(zipPath)));
}

// `-C` makes bsdtar change into `parent` first, so the entry is stored under `entry` alone.
void ArchiveFixtures::MakeXar(const QString& parent, const QString& entry,
                              const QString& archivePath) {
    RunOrFail(QStringLiteral("bsdtar --format xar -cf %1 -C %2 %3")
                  .arg(ShellQuote(archivePath), ShellQuote(parent), ShellQuote(entry)));
}

// A version 3 header carries a single length, so `second` is dropped. CrxHeader(3, 64) is "Cr24",
// 3 and 64, which is twelve bytes, while version 2 gives sixteen.
QByteArray ArchiveFixtures::CrxHeader(quint32 version, quint32 first, quint32 second) {
    QByteArray header("Cr24");
    header += LittleEndian(version) + LittleEndian(first);
    if (version != 3) {
        header += LittleEndian(second);
    }
    return header;
}

// The key and signature are filler of 'K' and 'S' bytes. With lengths 3 and 5, the ZIP data starts
// at byte 16 + 3 + 5 = 24.
void ArchiveFixtures::MakeCrx2(const QString& zipPath, const QString& crxPath, int keyLength,
                               int signatureLength) {
    WriteAll(crxPath, CrxHeader(2, quint32(keyLength), quint32(signatureLength)) +
                          QByteArray(keyLength, 'K') + QByteArray(signatureLength, 'S') +
                          ReadAll(zipPath));
}

void ArchiveFixtures::MakeCrx3(const QString& zipPath, const QString& crxPath, int headerLength) {
    // The header opens like a ZIP entry, so that reading it with the wrong layout cannot pass.
    QByteArray header(headerLength, '\x12');
    // A header shorter than four bytes has no room for the ZIP opening, so it stays all filler.
    if (headerLength >= 4) {
        header.replace(0, 4, QByteArray("PK\x03\x04", 4));
    }
    // The ZIP data follows at byte 12 + headerLength, so a length of 64 puts it at byte 76.
    WriteAll(crxPath, CrxHeader(3, quint32(headerLength)) + header + ReadAll(zipPath));
}

namespace {
// Builds the second argument of the Python programs: a compact JSON array of [name, content]
// pairs. Each content is decoded as UTF-8, so it is meant to be text.
QString EntriesJson(const ArchiveFixtures::Entries& entries) {
    QJsonArray list;
    for (const auto& entry : entries) {
        list.append(QJsonArray{entry.first, QString::fromUtf8(entry.second)});
    }
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

// Runs a Python program with the archive's path and the entries as its arguments.
void RunPython(const QString& program, const QString& archive,
               const ArchiveFixtures::Entries& entries) {
    // The process id in the script's name keeps test programs that run at the same time from
    // writing over each other's script.
    const QString script =
        QDir::tempPath() +
        QStringLiteral("/purgewell-fixture-%1.py").arg(QCoreApplication::applicationPid());
    WriteAll(script, program.toUtf8());
    RunOrFail(QStringLiteral("python3 %1 %2 %3")
                  .arg(ShellQuote(script), ShellQuote(archive), ShellQuote(EntriesJson(entries))));
    QFile::remove(script);
}
} // namespace

void ArchiveFixtures::MakeRawZip(const QString& zipPath, const Entries& entries) {
    // Names go in exactly as given. Python's warnings are silenced so that a repeated name still
    // gets written. Content starting with "->" becomes a link to the rest: it is marked with the
    // Unix creator system and a link mode in the upper 16 bits of the external attributes. Every
    // other entry gets mode 0644.
    RunPython(QStringLiteral(R"(import json, stat, sys, warnings, zipfile
warnings.simplefilter("ignore")
with zipfile.ZipFile(sys.argv[1], "w") as archive:
    for name, content in json.loads(sys.argv[2]):
        info = zipfile.ZipInfo(name)
        if content.startswith("->"):
            info.create_system = 3
            info.external_attr = (stat.S_IFLNK | 0o777) << 16
            content = content[2:]
        else:
            info.external_attr = 0o644 << 16
        archive.writestr(info, content)
)"),
              zipPath, entries);
}

// A name ending in "/" becomes a directory record without data. Any other entry's bytes are
// appended to the heap after the 20 bytes kept for the checksum, and both of its checksums are the
// SHA-1 of those bytes. Names are XML-escaped so that the table stays well-formed.
void ArchiveFixtures::MakeRawXar(const QString& archivePath, const Entries& entries) {
    // The table of contents is compressed XML; the heap holds its SHA-1 and then the files,
    // stored as they are.
    RunPython(QStringLiteral(R"(import hashlib, json, struct, sys, zlib
from xml.sax.saxutils import escape
heap = bytearray(20)
files = []
for number, (name, content) in enumerate(json.loads(sys.argv[2]), start=2):
    if name.endswith("/"):
        files.append('<file id="%d"><name>%s</name><type>directory</type><mode>0755</mode></file>'
                     % (number, escape(name[:-1])))
        continue
    data = content.encode()
    offset = len(heap)
    heap += data
    sha = hashlib.sha1(data).hexdigest()
    files.append('<file id="%d"><name>%s</name><type>file</type><mode>0644</mode><data>'
                 '<length>%d</length><offset>%d</offset><size>%d</size>'
                 '<encoding style="application/octet-stream"/>'
                 '<archived-checksum style="sha1">%s</archived-checksum>'
                 '<extracted-checksum style="sha1">%s</extracted-checksum></data></file>'
                 % (number, escape(name), len(data), offset, len(data), sha, sha))
toc = ('<?xml version="1.0" encoding="UTF-8"?><xar><toc><checksum style="sha1">'
       '<offset>0</offset><size>20</size></checksum>%s</toc></xar>' % "".join(files)).encode()
packed = zlib.compress(toc)
heap[0:20] = hashlib.sha1(packed).digest()
header = struct.pack(">4sHHQQI", b"xar!", 28, 1, len(packed), len(toc), 1)
open(sys.argv[1], "wb").write(header + packed + bytes(heap))
)"),
              archivePath, entries);
}

// The file is written in a folder that is removed when `folder` is destroyed. Running zip from
// that folder stores the entry under exactly `name`, encrypted with `-P`, and adds it to the
// existing archive.
void ArchiveFixtures::AddEncryptedEntry(const QString& zipPath, const QString& name,
                                        const QByteArray& content) {
    QTemporaryDir folder;
    WriteAll(folder.filePath(name), content);
    RunOrFail(QStringLiteral("cd %1 && zip -q -P never-told %2 %3")
                  .arg(ShellQuote(folder.path()), ShellQuote(zipPath), ShellQuote(name)));
}

// The XML is written by hand and the display name is not escaped, so the name must contain no
// markup.
QByteArray ArchiveFixtures::InfoPlistXml(const QString& displayName) {
    QByteArray plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\">\n<dict>\n"
                       "  <key>CFBundleIdentifier</key>\n  <string>com.example.safari</string>\n"
                       "  <key>Chrome</key>\n  <dict>\n    <key>Global Page</key>\n"
                       "    <string>global.html</string>\n  </dict>\n";
    // A null name leaves the key out. An empty but non-null name writes an empty string.
    if (!displayName.isNull()) {
        plist +=
            "  <key>CFBundleDisplayName</key>\n  <string>" + displayName.toUtf8() + "</string>\n";
    }
    plist += "  <key>CFBundleVersion</key>\n  <string>1.0</string>\n</dict>\n</plist>\n";
    return plist;
}

// The path and the name reach Python as separate quoted arguments, so neither is read as program
// text.
void ArchiveFixtures::WriteBinaryInfoPlist(const QString& path, const QString& displayName) {
    RunOrFail(QStringLiteral("python3 -c 'import plistlib,sys; "
                             "open(sys.argv[1],\"wb\").write(plistlib.dumps("
                             "{\"CFBundleDisplayName\": sys.argv[2]}, fmt=plistlib.FMT_BINARY))' "
                             "%1 %2")
                  .arg(ShellQuote(path), ShellQuote(displayName)));
}

// The folders are made first, because Python's open does not create them.
void ArchiveFixtures::WritePlist(const QString& path, const QString& pythonValue, bool binary) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The value is evaluated as Python, so True, False and datetime values can be used. Only the
    // format's name is put into the program itself.
    RunOrFail(QStringLiteral("python3 -c 'import datetime,plistlib,sys; "
                             "open(sys.argv[1],\"wb\").write(plistlib.dumps("
                             "eval(sys.argv[2]), fmt=plistlib.%3))' %1 %2")
                  .arg(ShellQuote(path), ShellQuote(pythonValue),
                       binary ? QStringLiteral("FMT_BINARY") : QStringLiteral("FMT_XML")));
}
