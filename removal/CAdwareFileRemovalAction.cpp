#include "removal/CAdwareFileRemovalAction.h"

#include "logging/MErrorLib.h"
#include "logging/RuntimeException.h"
#include "platform/Console.h"
#include "platform/RealLocation.h"
#include "platform/Shell.h"
#include "platform/SystemFacts.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"
#include "scanner/CAdwareScanner.h"
#include "scripts/HelperScripts.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

using RuntimeExceptionExtensions::ErrorLine;

namespace {
// The folder of the Firefox profile that path items "relativeTo ffprofile" live in: the last
// profile, in the folder's order, whose name ends in ".default". Empty when there is none.
QString FirefoxProfileFolder(const SpecialFolders& folders) {
    const FileItem profiles(folders.userLibrary.NativePath() +
                            QStringLiteral("/Application Support/Firefox/Profiles/"));
    QString profile;
    if (!profiles.Exists()) {
        return profile;
    }
    const int count = profiles.Count();
    for (int index = 1; index <= count; ++index) {
        const FileItem entry = profiles.Item(index);
        if (Text::EndsWith(entry.Name(), QStringLiteral(".default"))) {
            profile = entry.NativePath();
        }
    }
    return profile;
}

// The item `path` names below `base`, where it really lies: a link or a ".." on the way decides,
// not the spelling. Nil when that place is not inside the base folder. The last component is kept
// as it is, so a link there is the item itself, never its target. The path shown keeps the base
// as the user knows it.
FileItem InsideBase(const QString& base, const QString& path) {
    const QString realBase = RealLocation::OfFolder(base);
    const QString real = RealLocation::Of(FileItem(base + u'/' + path).NativePath());
    if (!RealLocation::IsInside(real, realBase)) {
        return {};
    }
    return FileItem(base + real.mid(realBase.size()));
}

// File contents carry no declared encoding: text files are read as UTF-8, anything that is not
// valid UTF-8 (binaries, old Latin-1 scripts) byte for byte, so no byte is lost to the search.
QString DecodeContent(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        text = QString::fromLatin1(bytes);
    }
    return text;
}
} // namespace

CAdwareFileRemovalAction::CAdwareFileRemovalAction(CAdwareScanner& scanner,
                                                   const QString& adwareName, const QString& path,
                                                   const QString& relativeTo,
                                                   const QString& havingContent)
    : CAdwareRemovalAction(scanner, adwareName) {
    try {
        QString base;
        if (Text::Same(relativeTo, QStringLiteral("home"))) {
            base = pScanner.Folders().home.NativePath();
        } else if (Text::Same(relativeTo, QStringLiteral("ffprofile"))) {
            base = FirefoxProfileFolder(pScanner.Folders());
            // The profile lies in the home; one that leads elsewhere is no base for findings.
            if (!base.isEmpty() &&
                !RealLocation::IsInside(
                    RealLocation::OfFolder(base),
                    RealLocation::OfFolder(pScanner.Folders().home.NativePath()))) {
                base.clear();
            }
        }
        // An item without a path would otherwise name its base folder itself (the whole home),
        // and a relative path without a base would depend on the working folder.
        if (path.isEmpty()) {
            pAdwareFile = FileItem();
        } else if (!relativeTo.isEmpty()) {
            if (!base.isEmpty()) {
                pAdwareFile = InsideBase(base, path);
            }
        } else if (path.startsWith(u'/')) {
            pAdwareFile = FileItem(path);
        }
        if (!pAdwareFile.Exists() ||
            RealLocation::IsProtectedFolder(pScanner.Folders(), pAdwareFile.NativePath())) {
            pAdwareFile = FileItem();
        } else if (!havingContent.isEmpty() && !FileContainsPattern(pAdwareFile, havingContent)) {
            pAdwareFile = FileItem();
        }
        if (pAdwareFile) {
            pAdwareIdentity = FileIdentity::Of(pAdwareFile.NativePath());
        }
    } catch (const std::exception&) {
        pAdwareFile = FileItem();
        pAdwareIdentity = FileIdentity();
    }
}

QString CAdwareFileRemovalAction::Description() const {
    return pAdwareFile ? pAdwareFile.NativePath() : QStringLiteral("Error: file = nil");
}

bool CAdwareFileRemovalAction::FileContainsPattern(const FileItem& file, const QString& pattern) {
    try {
        if (!file || !file.Exists()) {
            return false;
        }
        if (pattern.isEmpty()) {
            return true;
        }
        QFile stream(file.NativePath());
        if (file.IsFolder() || !stream.open(QIODevice::ReadOnly)) {
            return false;
        }
        const QString content = DecodeContent(stream.readAll());
        stream.close();
        const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
        if (!expression.isValid()) {
            throw RuntimeException(0, QStringLiteral("invalid pattern \"%1\": %2")
                                          .arg(pattern, expression.errorString()));
        }
        return expression.match(content).hasMatch();
    } catch (const std::exception& error) {
        Console::Write(
            ErrorLine(error, QStringLiteral("CAdwareFileRemovalAction.FileContainsPattern")));
        return false;
    }
}

// --- removal ----------------------------------------------------------------------------------
void CAdwareFileRemovalAction::Remove() {
    try {
        if (pCheckLaunchd) {
            bool inserted = false;
            try {
                const QString shellPath = pAdwareFile.ShellPath();
                const QString libraries = GetDYLDInsertedLibraries();
                // What launchctl prints holds plain paths: the file is looked for by its own
                // path, since a quoted one would miss a library whose name has a blank or a quote.
                inserted = pAdwareFile && Text::Contains(libraries, pAdwareFile.NativePath());
                if (inserted) {
                    const bool confListed = pScanner.PathIsInRemovalList(
                        SystemFacts::LaunchdConfFile(pScanner.Folders()).NativePath());
                    QString message =
                        QStringLiteral("Unable to remove ") + shellPath + Text::Gap() +
                        QStringLiteral("The file is loaded by launchd.conf. Removal of this item "
                                       "would cause a crash, and could result in an inability to "
                                       "restart the computer.") +
                        Text::Gap();
                    if (confListed) {
                        message += QStringLiteral(
                            "The launchd.conf file is on the list of files to be removed. After "
                            "adware removal finishes, you should restart the computer and scan "
                            "with Purgewell again to remove this file.");
                    } else {
                        message += QStringLiteral(
                            "The launchd.conf file is not on the list of files to be removed. You "
                            "will need to remove or edit launchd.conf, restart your computer, then "
                            "scan with Purgewell again to remove this file.");
                    }
                    pScanner.UI().ShowMessage(message);
                }
            } catch (const std::exception&) {
                MErrorLib::MErrRaiseException(
                    QStringLiteral("Unknown error getting dynamic libraries.") + Text::Gap() +
                    QStringLiteral("CAdwareFileRemovalAction.Remove"));
            }
            if (inserted) {
                return;
            }
        }

        if (pNeedsUnloading && pAdwareFile) {
            Shell::Run(QStringLiteral("launchctl unload -w ") + pAdwareFile.ShellPath());
        }

        if (!pQuitProcess.isEmpty()) {
            try {
                pScanner.Scripts().QuitApp(pQuitProcess);
            } catch (const std::exception&) {
                // An application that will not quit does not keep its file from being moved.
            }
        }

        if (pNeedsRestart) {
            pScanner.UI().SetNeedToRestart(true);
        }

        RemoveFile(pAdwareFile, pAdwareIdentity);
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareFileRemovalAction.Remove")));
    }
}

QString CAdwareFileRemovalAction::GetDYLDInsertedLibraries() {
    try {
        const ShellResult result =
            Shell::Run(QStringLiteral("launchctl getenv DYLD_INSERT_LIBRARIES"));
        return result.exitCode == 0 ? result.output : QString();
    } catch (const std::exception& error) {
        Console::Write(
            ErrorLine(error, QStringLiteral("CAdwareFileRemovalAction.GetDYLDInsertedLibraries")));
        return {};
    }
}
