// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CBrowserExtension.h"

#include "extensions/ExtensionSupport.h"
#include "platform/Console.h"
#include "platform/PrivateFolder.h"
#include "platform/Shell.h"
#include "platform/ShellQuote.h"

#include <QRegularExpression>

using ExtensionSupport::RaisedIn;

CBrowserExtension::CBrowserExtension(const FileItem& extFile, const SpecialFolders& folders)
    : pExtFile(extFile), pFolders(folders) {}

CBrowserExtension::~CBrowserExtension() {
    DeleteExtractedFilesFolder();
}

QString CBrowserExtension::GetName() {
    if (pName.isEmpty()) {
        pName = pExtFile.Name();
    }
    return pName;
}

bool CBrowserExtension::MatchesSignature(const QString& namePattern,
                                         const QString& contentPattern) {
    if (contentPattern.isEmpty()) {
        return NameMatchesPattern(namePattern);
    }
    if (namePattern.isEmpty()) {
        return ContentsMatchPattern(contentPattern);
    }
    return NameMatchesPattern(namePattern) && ContentsMatchPattern(contentPattern);
}

const ExtensionFiles* CBrowserExtension::Files() {
    if (pFiles) {
        return pFiles.get();
    }
    if (pExtFile.IsFolder()) {
        pFiles = std::make_unique<FolderFiles>(pExtFile);
    } else {
        ExtractExtension();
        if (pExtractedFiles.IsNull()) {
            return nullptr;
        }
        pFiles = std::make_unique<FolderFiles>(pExtractedFiles);
    }
    return pFiles.get();
}

bool CBrowserExtension::ContentsMatchPattern(const QString&) {
    return false;
}

bool CBrowserExtension::NameMatchesPattern(const QString& pattern) {
    try {
        const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
        if (!re.isValid()) {
            throw RegExException(
                0, QStringLiteral("%1 at offset %2 of the pattern %3")
                       .arg(re.errorString(), QString::number(re.patternErrorOffset()), pattern));
        }
        return re.match(GetName()).hasMatch();
    } catch (const std::exception& error) {
        Console::Write(RaisedIn(error, QStringLiteral("CBrowserExtension.NameMatchesPattern")));
        return false;
    }
}

bool CBrowserExtension::FolderContainsPattern(const FileItem& folder, const QString& pattern) {
    try {
        if (folder.IsNull() || !folder.Exists()) {
            return false;
        }
        if (pattern.isEmpty()) {
            return true;
        }
        // The pattern is one shell word whatever it holds (a single quote included), and "-e"
        // keeps a pattern that begins with a dash from being read as an option.
        const ShellResult result = Shell::Run(QStringLiteral("egrep -ri -e ") +
                                              ShellQuote(pattern) + u' ' + folder.ShellPath());
        if (result.exitCode == 0) {
            return true;
        }
        if (result.exitCode != 1) {
            Console::Write(
                QStringLiteral(
                    "Error in CBrowserExtension.FolderContainsPattern: grep returned error code ") +
                QString::number(result.exitCode));
        }
        return false;
    } catch (const std::exception& error) {
        Console::Write(RaisedIn(error, QStringLiteral("CBrowserExtension.FolderContainsPattern")));
        return false;
    }
}

FileItem CBrowserExtension::TemporaryItemsFolder() const {
    return PrivateFolder::Checked(pFolders.temporaryItems);
}

FileItem CBrowserExtension::FreshExtractionFolder(const QString& archiveName) const {
    // A name of its own for every unpacking: another run, or another object of this run, may be
    // unpacking an archive of the same name right now, and neither may empty the other's folder.
    return PrivateFolder::MakeUniqueFolder(TemporaryItemsFolder(),
                                           archiveName + QStringLiteral(" contents"));
}

bool CBrowserExtension::UnpackedSomething(const ShellResult& result, const FileItem& folder,
                                          const QString& tool, const QString& place) {
    if (result.exitCode == 0) {
        return true;
    }
    // An unpacker ended by the time-out would only run into it again: this object does not try
    // that archive again.
    pUnpackingTimedOut = pUnpackingTimedOut || result.timedOut;
    if (result.timedOut || folder.IsNull() || FileItem(folder.NativePath()).Count() == 0) {
        return false;
    }
    // Unpackers end with a warning code when they skip an entry (one climbing out with "../", an
    // absolute one, a duplicate, an encrypted one); what they did unpack is still the extension.
    Console::Write(QStringLiteral("Warning in %1: %2 ended with exit code %3 for %4; what it "
                                  "unpacked is searched")
                       .arg(place, tool, QString::number(result.exitCode), pExtFile.Name()));
    return true;
}

bool CBrowserExtension::FolderOrUnpackedArchiveContains(const QString& pattern,
                                                        const QString& className) {
    try {
        if (pExtFile.IsFolder()) {
            return FolderContainsPattern(pExtFile, pattern);
        }
        ExtractExtension();
        if (!pExtractedFiles.IsNull()) {
            return FolderContainsPattern(pExtractedFiles, pattern);
        }
        Console::Write(QStringLiteral("Error in ") + className +
                       QStringLiteral(".ContentsMatchPattern: pExtractedFiles = nil"));
        return false;
    } catch (const std::exception& error) {
        Console::Write(RaisedIn(error, className + QStringLiteral(".ContentsMatchPattern")));
        return false;
    }
}

void CBrowserExtension::CreateExtractedFilesFolder() {
    if (!pExtractedFiles.IsNull()) {
        return;
    }
    try {
        const FileItem outFolder = FreshExtractionFolder(pExtFile.Name());
        if (outFolder) {
            pExtractedFiles = outFolder;
        } else {
            Console::Write(QStringLiteral("Error in CBrowserExtension.CreateExtractedFilesFolder: "
                                          "unable to create outFolder"));
        }
    } catch (const std::exception& error) {
        Console::Write(
            RaisedIn(error, QStringLiteral("CBrowserExtension.CreateExtractedFilesFolder")));
        pExtractedFiles = FileItem();
    }
}

void CBrowserExtension::DeleteExtractedFilesFolder() {
    pFiles.reset();
    RemoveTemporaryItem(pExtractedFiles);
    pExtractedFiles = FileItem();
}

void CBrowserExtension::RemoveTemporaryItem(const FileItem& item) {
    if (item.IsNull()) {
        return;
    }
    try {
        // rm removes a link it meets, never what the link points to.
        Shell::Run(QStringLiteral("rm -rf ") + item.ShellPath());
    } catch (const std::exception& error) {
        Console::Write(
            RaisedIn(error, QStringLiteral("CBrowserExtension.DeleteExtractedFilesFolder")));
    }
}
