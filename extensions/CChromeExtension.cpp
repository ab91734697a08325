// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CChromeExtension.h"

#include "extensions/ExtensionSupport.h"
#include "platform/Console.h"
#include "platform/Events.h"
#include "platform/PrivateFolder.h"
#include "platform/RealLocation.h"
#include "platform/RegularFile.h"
#include "platform/Shell.h"
#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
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
                FileItem versionFolder;
                const int count = pExtFile.Count();
                for (int i = 1; i <= count && versionFolder.IsNull(); ++i) {
                    const FileItem item = pExtFile.Item(i);
                    if (item.IsFolder()) {
                        versionFolder = item;
                    }
                    PumpEvents();
                }
                const FileItem manifest = versionFolder.Child(QStringLiteral("manifest.json"));
                if (versionFolder.Exists() && manifest.Exists()) {
                    name = GetNameFromManifestFile(manifest);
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

QString CChromeExtension::GetNameFromManifestFile(const FileItem& manifestFile) {
    try {
        const QJsonObject manifest = ReadJsonObject(manifestFile);
        QString name = Member(manifest, QStringLiteral("name")).toString();
        if (!(Text::StartsWith(name, QStringLiteral("__MSG_")) &&
              Text::EndsWith(name, QStringLiteral("__")))) {
            return name;
        }
        const QString key = name.mid(6, qMax<qsizetype>(0, name.size() - 8));
        const FileItem locales = manifestFile.Parent().Child(QStringLiteral("_locales"));
        if (!locales.Exists()) {
            return name;
        }
        FileItem localeFolder;
        for (const QString& locale :
             {QStringLiteral("en"), QStringLiteral("en_US"), QStringLiteral("en_GB")}) {
            if (locales.Child(locale).Exists()) {
                localeFolder = locales.Child(locale);
                break;
            }
        }
        if (localeFolder.IsNull()) {
            return QStringLiteral("[no English locale folder found in extension]");
        }
        try {
            const QJsonObject messages =
                ReadJsonObject(localeFolder.Child(QStringLiteral("messages.json")));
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
        // The unpacking picks the packed file itself (this entry, or the file its JSON names).
        ExtractExtension();
        if (pExtractedFiles.IsNull() || !pExtractedFiles.Exists()) {
            return QStringLiteral(
                "[Unknown error extracting extension in CChromeExtension.GetNameFromCRX]");
        }
        const FileItem manifest = pExtractedFiles.Child(QStringLiteral("manifest.json"));
        if (manifest.IsNull()) {
            Console::Write(
                QStringLiteral("Error in CChromeExtension.GetNameFromCRX: manifestFile = nil"));
            return QStringLiteral("[Error in CChromeExtension.GetNameFromCRX: manifestFile = nil]");
        }
        if (!manifest.Exists()) {
            return QStringLiteral("[unknown Chrome extension format]");
        }
        return GetNameFromManifestFile(manifest);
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
        QString named = QDir::isAbsolutePath(text)
                            ? FileItem(text).NativePath()
                            : FileItem(pExtFile.Parent().NativePath() + u'/' + text).NativePath();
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

FileItem CChromeExtension::GetExternalExtensionFile() {
    return GetExternalCRXFile();
}

void CChromeExtension::ExtractExtension() {
    if (!pExtractedFiles.IsNull() || pUnpackingTimedOut) {
        return;
    }
    try {
        const FileItem packedFile =
            Text::EndsWith(pExtFile.Name(), kCrxSuffix) ? pExtFile : GetExternalCRXFile();
        if (packedFile.IsNull()) {
            return;
        }
        // The ZIP copy gets a name of its own, like the extraction folder, and goes whatever the
        // unzip answers: a failed unpacking leaves nothing behind.
        const FileItem zipFile = PrivateFolder::MakeUniqueFile(
            TemporaryItemsFolder(), packedFile.Name(), QStringLiteral(".zip"));
        if (zipFile.IsNull()) {
            Console::Write(
                QStringLiteral("Error in CChromeExtension.ExtractExtension: zipFile = nil"));
            return;
        }
        const auto removeCopy = qScopeGuard([&zipFile] { zipFile.Delete(); });
        {
            // Only a regular file, opened once: a device or a pipe named by a JSON file could be
            // endless.
            RegularFile inStream(packedFile.NativePath(), RegularFile::kContentCap);
            if (!inStream.IsOpen()) {
                Console::Write(
                    QStringLiteral("Error in CChromeExtension.ExtractExtension: inStream = nil"));
                return;
            }
            QFile outStream(zipFile.NativePath());
            if (!outStream.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                Console::Write(
                    QStringLiteral("Error in CChromeExtension.ExtractExtension: outStream = nil"));
                return;
            }
            // A length that points past the end leaves nothing to copy: the ZIP file stays empty
            // and the unzip below reports the file as unreadable.
            qint64 position = 0;
            qint64 skip = qMin(ZipOffset(inStream, position), inStream.Size()) - position;
            while (skip > 0 && !inStream.AtEnd()) {
                skip -= inStream.Read(qMin<qint64>(skip, 64 * 1024)).size();
            }
            while (!inStream.AtEnd()) {
                const QByteArray chunk = inStream.Read(64 * 1024);
                if (outStream.write(chunk) != chunk.size()) {
                    break;
                }
            }
        }
        const FileItem outFolder = FreshExtractionFolder(packedFile.Name());
        if (!outFolder) {
            Console::Write(QStringLiteral(
                "Error in CChromeExtension.ExtractExtension: unable to create outFolder"));
            return;
        }
        const ShellResult result = Shell::Run(QStringLiteral("unzip ") + zipFile.ShellPath() +
                                              QStringLiteral(" -d ") + outFolder.ShellPath());
        if (UnpackedSomething(result, outFolder, QStringLiteral("unzip"),
                              QStringLiteral("CChromeExtension.ExtractExtension"))) {
            pExtractedFiles = outFolder;
        } else {
            Console::Write(QStringLiteral("Error in CChromeExtension.ExtractExtension: unable to "
                                          "extract contents of ") +
                           packedFile.Name() + QStringLiteral(".zip"));
            RemoveTemporaryItem(outFolder);
        }
    } catch (const std::exception& error) {
        Console::Write(RaisedIn(error, QStringLiteral("CChromeExtension.ExtractExtension")));
    }
}

bool CChromeExtension::ContentsMatchPattern(const QString& pattern) {
    return FolderOrUnpackedArchiveContains(pattern, QStringLiteral("CChromeExtension"));
}
