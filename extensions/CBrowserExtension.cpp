#include "extensions/CBrowserExtension.h"

#include "extensions/ExtensionSupport.h"
#include "platform/Console.h"
#include "platform/Shell.h"
#include "platform/ShellQuote.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <sys/stat.h>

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
    const FileItem folder = pFolders.temporaryItems;
    if (!folder.IsNull() && !folder.Exists()) {
        QDir().mkpath(folder.NativePath());
        ::chmod(QFile::encodeName(folder.NativePath()).constData(), 0700);
    }
    return folder;
}

FileItem CBrowserExtension::ExtractionFolderFor(const QString& archiveName) const {
    return TemporaryItemsFolder().Child(archiveName + QStringLiteral(" contents"));
}

FileItem CBrowserExtension::FreshExtractionFolder(const QString& archiveName) const {
    const FileItem outFolder = ExtractionFolderFor(archiveName);
    if (outFolder.Exists()) {
        Shell::Run(QStringLiteral("rm -rf ") + outFolder.ShellPath());
    }
    outFolder.CreateAsFolder();
    return outFolder.Exists() ? outFolder : FileItem();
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
    if (pExtractedFiles.IsNull()) {
        return;
    }
    try {
        Shell::Run(QStringLiteral("rm -rf ") + pExtractedFiles.ShellPath());
    } catch (const std::exception& error) {
        Console::Write(
            RaisedIn(error, QStringLiteral("CBrowserExtension.DeleteExtractedFilesFolder")));
    }
    pExtractedFiles = FileItem();
}
