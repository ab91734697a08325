// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CChromeExtension.h"

#include "extensions/ExtensionSupport.h"
#include "platform/Console.h"
#include "platform/Events.h"
#include "platform/RealLocation.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtEndian>

using ExtensionSupport::Member;
using ExtensionSupport::RaisedIn;
using ExtensionSupport::RaisedInIn;
using ExtensionSupport::ReadJsonObject;
using ExtensionSupport::RequiredMember;
using RuntimeExceptionExtensions::ErrorLine;

namespace {
const QString kJsonSuffix = QStringLiteral(".json");
const QString kCrxSuffix = QStringLiteral(".crx");

// Reads a little-endian unsigned 32-bit number, counting the bytes read into `position`; a file
// that ends early reads as 0.
quint32 ReadUInt32(RegularFile& stream, qint64& position) {
    const QByteArray bytes = stream.Read(4);
    position += bytes.size();
    if (bytes.size() != 4) {
        return 0;
    }
    return qFromLittleEndian<quint32>(bytes.constData());
}

// Where the ZIP archive begins in a packed extension. Version 3 files carry one header length
// (a protobuf header follows it); every other version carries a key length and a signature length.
qint64 ZipOffset(RegularFile& stream, qint64& position) {
    ReadUInt32(stream, position); // magic "Cr24"
    const quint32 version = ReadUInt32(stream, position);
    if (version == 3) {
        const quint32 headerLength = ReadUInt32(stream, position);
        return 12 + qint64(headerLength);
    }
    const quint32 keyLength = ReadUInt32(stream, position);
    const quint32 signatureLength = ReadUInt32(stream, position);
    return 16 + qint64(keyLength) + qint64(signatureLength);
}
// An absolute path as the system it belongs to reads it: "." and ".." taken out, and a ".." at
// the root staying at the root, so that it names a place of that system whatever it climbs.
QString AbsoluteOnItsSystem(const QString& path) {
    QStringList parts;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"..") {
            if (!parts.isEmpty()) {
                parts.removeLast();
            }
        } else if (part != u".") {
            parts << part;
        }
    }
    return u'/' + parts.join(u'/');
}
} // namespace

CChromeExtension::CChromeExtension(const FileItem& extFile, const SpecialFolders& folders)
    : CBrowserExtension(extFile, folders) {
    pExternalCRXFile = ReadExternalCRXFile();
    if (pExternalCRXFile) {
        pExternalCRXIdentity = FileIdentity::Of(pExternalCRXFile.NativePath());
    }
}

QString CChromeExtension::GetName() {
    if (!pName.isEmpty()) {
        return pName;
    }
    try {
        QString name;
        if (pExtFile.IsFolder()) {
            try {
                const ExtensionFiles* files = Files();
                // An id folder holds one folder per installed version; an unpacked extension
                // that the browser registered from elsewhere holds its manifest itself.
                const bool unpacked = files && files->Exists(QStringLiteral("manifest.json"));
                const QStringList versions =
                    files && !unpacked ? files->Folders(QString()) : QStringList();
                PumpEvents();
                const QString manifest =
                    unpacked ? QStringLiteral("manifest.json")
                             : (versions.isEmpty()
                                    ? QString()
                                    : versions.first() + QStringLiteral("/manifest.json"));
                if (!manifest.isEmpty() && files->Exists(manifest)) {
                    name = GetNameFromManifestFile(*files, manifest);
                }
            } catch (const std::exception& error) {
                const QString line = ErrorLine(error, QStringLiteral("CChromeExtension.GetName"));
                Console::Write(line);
                name = u'[' + line + u']';
            }
        } else if (Text::EndsWith(pExtFile.Name(), kJsonSuffix)) {
            name = GetNameFromExternalJSON();
        } else if (Text::EndsWith(pExtFile.Name(), kCrxSuffix)) {
            name = GetNameFromCRX(pExtFile);
        }
        if (!name.isEmpty()) {
            pName = name;
        }
        return name;
    } catch (const std::exception& error) {
        const QString line = ErrorLine(error, QStringLiteral("CChromeExtension.GetName"));
        Console::Write(line);
        return u'[' + line + u']';
    }
}

QString CChromeExtension::GetNameFromManifestFile(const ExtensionFiles& files,
                                                  const QString& manifestPath) {
    try {
        const QJsonObject manifest = ReadJsonObject(files, manifestPath);
        pVersion = Member(manifest, QStringLiteral("version")).toString();
        QString name = Member(manifest, QStringLiteral("name")).toString();
        if (!(Text::StartsWith(name, QStringLiteral("__MSG_")) &&
              Text::EndsWith(name, QStringLiteral("__")))) {
            return name;
        }
        const QString key = name.mid(6, qMax<qsizetype>(0, name.size() - 8));
        const qsizetype slash = manifestPath.lastIndexOf(u'/');
        const QString locales =
            (slash < 0 ? QString() : manifestPath.left(slash + 1)) + QStringLiteral("_locales");
        if (!files.Exists(locales)) {
            return name;
        }
        // English first; an extension without it is named in its own default locale.
        QString localeFolder;
        for (const QString& locale :
             {QStringLiteral("en"), QStringLiteral("en_US"), QStringLiteral("en_GB"),
              Member(manifest, QStringLiteral("default_locale")).toString()}) {
            if (ExtensionSupport::IsLocaleName(locale) && files.Exists(locales + u'/' + locale)) {
                localeFolder = locales + u'/' + locale;
                break;
            }
        }
        if (localeFolder.isEmpty()) {
            return QStringLiteral("[no English locale folder found in extension]");
        }
        try {
            const QJsonObject messages =
                ReadJsonObject(files, localeFolder + QStringLiteral("/messages.json"));
            const QJsonValue entry = RequiredMember(messages, key);
            if (!entry.isObject()) {
                throw JSONException(0,
                                    QStringLiteral("the message \"%1\" is not an object").arg(key));
            }
            name = Member(entry.toObject(), QStringLiteral("message")).toString();
        } catch (const std::exception& error) {
            name = QStringLiteral("[error finding localized extension name: %1, error %2 : %3]")
                       .arg(RuntimeExceptionExtensions::Type(error),
                            QString::number(RuntimeExceptionExtensions::Number(error)),
                            RuntimeExceptionExtensions::Message(error));
        }
        return name;
    } catch (const std::exception& error) {
        const QString line =
            RaisedInIn(error, QStringLiteral("CChromeExtension.GetNameFromManifestFile"));
        Console::Write(line);
        return u'[' + line + u']';
    }
}

QString CChromeExtension::GetNameFromCRX(const FileItem&) {
    try {
        // The reading picks the packed file itself (this entry, or the file its JSON names).
        const ExtensionFiles* files = Files();
        if (files == nullptr) {
            return QStringLiteral(
                "[Unknown error extracting extension in CChromeExtension.GetNameFromCRX]");
        }
        if (!files->Exists(QStringLiteral("manifest.json"))) {
            return QStringLiteral("[unknown Chrome extension format]");
        }
        return GetNameFromManifestFile(*files, QStringLiteral("manifest.json"));
    } catch (const std::exception& error) {
        const QString line = RaisedInIn(error, QStringLiteral("CChromeExtension.GetNameFromCRX"));
        Console::Write(line);
        return u'[' + line + u']';
    }
}

QString CChromeExtension::GetNameFromExternalJSON() {
    return GetNameFromCRX(GetExternalCRXFile());
}

FileItem CChromeExtension::GetExternalCRXFile() {
    return pExternalCRXFile;
}

FileItem CChromeExtension::ReadExternalCRXFile() {
    if (pExtFile.IsFolder() || !Text::EndsWith(pExtFile.Name(), kJsonSuffix)) {
        return {};
    }
    try {
        const QJsonValue path =
            RequiredMember(ReadJsonObject(pExtFile), QStringLiteral("external_crx"));
        if (!path.isString()) {
            throw JSONException(0, QStringLiteral("the member \"external_crx\" is not text"));
        }
        // Chrome wants an absolute path here; a relative one is read beside the JSON file rather
        // than against whatever folder the program was started in.
        const QString text = path.toString();
        if (text.isEmpty()) {
            return {};
        }
        // An absolute path names the scanned system, which may be a disk mounted elsewhere:
        // it is read below that disk's root, and only where it really lies there.
        QString named =
            !QDir::isAbsolutePath(text)
                ? FileItem(pExtFile.Parent().NativePath() + u'/' + text).NativePath()
                : (pFolders.HasOtherSystemRoot()
                       ? pFolders.OnSystem(AbsoluteOnItsSystem(text)).NativePath()
                       : FileItem(text).NativePath());
        if (QDir::isAbsolutePath(text) && pFolders.HasOtherSystemRoot() &&
            !RealLocation::IsInside(RealLocation::Of(named),
                                    RealLocation::OfFolder(pFolders.systemRoot.NativePath()))) {
            throw JSONException(0, QStringLiteral("the member \"external_crx\" leads out of the "
                                                  "system root: %1")
                                       .arg(Text::EscapeControls(text)));
        }
        if (!QDir::isAbsolutePath(text)) {
            // Shown as the place the ".." and links on the way really lead to.
            const QString real = RealLocation::Of(named);
            named = real.isEmpty() ? QDir::cleanPath(named) : real;
        }
        // A packed extension is one file; moving a whole folder on the word of a JSON file that
        // adware wrote could take anything with it.
        if (QFileInfo(named).isDir() && !QFileInfo(named).isSymLink()) {
            throw JSONException(0, QStringLiteral("the member \"external_crx\" names a folder: %1")
                                       .arg(Text::EscapeControls(named)));
        }
        return FileItem(named);
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CChromeExtension.GetExternalCRXFile")));
        return {};
    }
}

namespace {
// A Chromium id: the first 128 bits of a SHA-256 digest, each hexadecimal digit written as a
// letter from "a" to "p".
QString IdFromDigest(const QByteArray& data) {
    const QByteArray hex = QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().left(32);
    QString id;
    for (const char digit : hex) {
        const int value = digit <= '9' ? digit - '0' : digit - 'a' + 10;
        id += QChar(u'a' + value);
    }
    return id;
}
} // namespace

QString CChromeExtension::ReadId() {
    // An unpacked extension is known by the key its manifest carries, else by its folder's path,
    // as the browser names one that is loaded from a folder.
    if (pExtFile.IsFolder()) {
        const ExtensionFiles* files = Files();
        if (files && files->Exists(QStringLiteral("manifest.json"))) {
            QString key;
            try {
                key = Member(ReadJsonObject(*files, QStringLiteral("manifest.json")),
                             QStringLiteral("key"))
                          .toString();
            } catch (const std::exception&) {
                // A manifest that cannot be read carries no key: the path names the extension.
            }
            const QByteArray decoded = QByteArray::fromBase64(key.toLatin1());
            return IdFromDigest(decoded.isEmpty() ? QFile::encodeName(pExtFile.NativePath())
                                                  : decoded);
        }
    }
    const QString name = pExtFile.Name();
    for (const QString& suffix : {kJsonSuffix, kCrxSuffix}) {
        if (!pExtFile.IsFolder() && Text::EndsWith(name, suffix)) {
            return name.chopped(suffix.size());
        }
    }
    return name;
}

FileItem CChromeExtension::GetExternalExtensionFile() {
    return GetExternalCRXFile();
}

void CChromeExtension::ExtractExtension() {
    if (IsUnpacked()) {
        return;
    }
    try {
        const FileItem packedFile =
            Text::EndsWith(pExtFile.Name(), kCrxSuffix) ? pExtFile : GetExternalCRXFile();
        if (packedFile.IsNull()) {
            return;
        }
        qint64 offset = 0;
        {
            // Only a regular file: a device or a pipe named by a JSON file could be endless.
            RegularFile header(packedFile.NativePath(), RegularFile::kContentCap);
            if (!header.IsOpen()) {
                Console::Write(
                    QStringLiteral("Error in CChromeExtension.ExtractExtension: inStream = nil"));
                return;
            }
            qint64 position = 0;
            offset = qMin(ZipOffset(header, position), header.Size());
        }
        // The ZIP archive is read in memory from where the header says it starts.
        ReadArchive(packedFile, offset, ArchiveContents::Format::Zip,
                    QStringLiteral("CChromeExtension.ExtractExtension"));
        if (!pUnpacked || !pUnpacked->readable) {
            Console::Write(QStringLiteral("Error in CChromeExtension.ExtractExtension: unable to "
                                          "extract contents of ") +
                           packedFile.Name() + QStringLiteral(".zip"));
        }
    } catch (const std::exception& error) {
        Console::Write(RaisedIn(error, QStringLiteral("CChromeExtension.ExtractExtension")));
    }
}

bool CChromeExtension::ContentsMatchPattern(const QString& pattern) {
    return FolderOrUnpackedArchiveContains(pattern, QStringLiteral("CChromeExtension"));
}
