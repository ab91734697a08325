// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Packed browser extensions built by the tests at run time from folders of their own.
namespace ArchiveFixtures {

// Zips the contents of `folder` (not the folder itself) into `zipPath`.
void MakeZip(const QString& folder, const QString& zipPath);
// A xar archive (as Safari packs extensions) holding `parent`/`entry` under the name `entry`.
void MakeXar(const QString& parent, const QString& entry, const QString& archivePath);
// A packed Chrome extension around the ZIP file: version 2 carries a key and a signature of the
// given lengths, version 3 a protobuf header of `headerLength` bytes.
void MakeCrx2(const QString& zipPath, const QString& crxPath, int keyLength, int signatureLength);
void MakeCrx3(const QString& zipPath, const QString& crxPath, int headerLength);
// A CRX header of four little-endian 32-bit numbers after the "Cr24" magic.
QByteArray CrxHeader(quint32 version, quint32 first, quint32 second = 0);

// Archives as an attacker writes them, entry names taken exactly as given: one climbing out with
// "../", an absolute one, the same name twice. In a ZIP archive an entry whose content begins
// with "->" is a symbolic link to the rest; in a xar archive a name ending in "/" is a folder.
using Entries = QList<QPair<QString, QByteArray>>;
void MakeRawZip(const QString& zipPath, const Entries& entries);
void MakeRawXar(const QString& archivePath, const Entries& entries);
// Adds an entry encrypted with a password nobody is given to the ZIP archive.
void AddEncryptedEntry(const QString& zipPath, const QString& name, const QByteArray& content);

// The XML form of a bundle property list with a display name (none when `displayName` is null).
QByteArray InfoPlistXml(const QString& displayName);
// The binary form, written by Python's plistlib.
void WriteBinaryInfoPlist(const QString& path, const QString& displayName);
// A property list of any value, written by Python's plistlib in the binary or the XML form:
// `pythonValue` is a Python expression (plistlib and datetime are imported), such as
// "{'CFBundleIdentifier': 'com.example.x'}". The file's folders are made.
void WritePlist(const QString& path, const QString& pythonValue, bool binary);

} // namespace ArchiveFixtures
