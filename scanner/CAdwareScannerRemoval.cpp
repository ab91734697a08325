// The removal run: the list of files handed over by the chosen findings, the browsers to quit,
// and the one move into the Trash.
#include "scanner/CAdwareScanner.h"

#include "logging/CLogger.h"
#include "logging/MErrorLib.h"
#include "platform/Console.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"
#include "scripts/HelperScripts.h"

#include <QFile>
#include <QStringList>
#include <exception>

using RuntimeExceptionExtensions::ErrorLine;

namespace {
const QString kRemovalFolderName = QStringLiteral("Purgewell Removals");

// A browser whose extensions may be among the chosen findings, and how to tell it is running.
struct BrowserToQuit {
    bool affected;
    const char* name;
    const char* runningCommand;
};

// "A", "A and B", "A, B and C".
QString JoinNames(const QStringList& names) {
    if (names.size() <= 1) {
        return names.value(0);
    }
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           names.last();
}

// The Trash belongs to the person whose home it is in. On the Mac the home folder's name is the
// owner's short name; elsewhere (and under a home given on the command line) the two need not
// match, so the owner of the home folder itself stands for that person.
bool TrashLooksAbnormal(const FileItem& home, const FileItem& trash) {
    const QString owner = home.OwnerName();
    return !Text::Same(trash.OwnerName(), owner) || trash.Permissions() != 0700;
}
} // namespace

void CAdwareScanner::AppendFileToRemove(const FileItem& file) {
    try {
        if (file && file.Exists()) {
            pFileRemovalList.push_back(file);
        }
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.AppendFileToRemove")));
    }
}

bool CAdwareScanner::PathIsInRemovalList(const QString& nativePath) const {
    try {
        for (const FileItem& entry : pFileRemovalList) {
            if (entry && entry.Exists() && Text::Same(entry.NativePath(), nativePath)) {
                return true;
            }
        }
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.PathIsInRemovalList")));
    }
    return false;
}

bool CAdwareScanner::CloseBrowsers() {
    try {
        const BrowserToQuit browsers[] = {
            {pRemovingSafariExtension, "Safari", "ps -ax -o comm | grep 'Safari'"},
            {pRemovingChromeExtension, "Google Chrome", "ps -ax -o comm | grep 'Google Chrome'"},
            {pRemovingFirefoxExtension, "Firefox", "ps -ax -o comm | grep 'Firefox'"},
        };
        QStringList running;
        for (const BrowserToQuit& browser : browsers) {
            if (browser.affected &&
                Shell::Run(QString::fromLatin1(browser.runningCommand)).exitCode == 0) {
                running << QString::fromLatin1(browser.name);
            }
        }
        if (running.isEmpty()) {
            return true;
        }
        const QString question =
            QStringLiteral("Some browsers need to be closed.") + Text::Gap() + JoinNames(running) +
            QStringLiteral(" need to be closed before proceeding. Do you want to do this now?");
        if (!UI().AskYesNo(question, DefaultAnswer::None)) {
            return false;
        }
        for (const QString& name : running) {
            // The names are this program's own constants, never outside text.
            Shell::Run(QStringLiteral("osascript -e 'tell application \"%1\" to quit'").arg(name));
        }
        return true;
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.CloseBrowsers")));
        return false;
    }
}

void CAdwareScanner::RemoveFiles() {
    const QString place = QStringLiteral("CAdwareScanner.RemoveFiles");
    ProgressWindowHolder progress;
    try {
        if (!CloseBrowsers()) {
            UI().ShowMessage(QStringLiteral("File removal cancelled.") + Text::Gap() +
                             QStringLiteral("When you are ready to quit your browsers, scan again "
                                            "to find and remove the adware that was detected."));
            return;
        }

        try {
            progress.Hold(UI().CreateProgressWindow());
            if (!progress) {
                throw RuntimeException(0, QStringLiteral("no progress window"));
            }
            progress->StartWithMessage(QStringLiteral("Removing adware"),
                                       QStringLiteral("Removing adware..."));
        } catch (const std::exception&) {
            progress.Release();
            MErrorLib::MErrRaiseException(
                QStringLiteral("Unknown error displaying progress window.") + Text::Gap() + place);
        }

        const FileItem trash = Folders().trash;
        // A Trash that is not there yet is not abnormal: it is made below, as the Finder would.
        try {
            if (trash.Exists() && TrashLooksAbnormal(Folders().home, trash)) {
                UI().ShowMessage(QStringLiteral("Your trash has abnormal permissions.") +
                                 Text::Gap() +
                                 QStringLiteral("Purgewell may not be able to move adware files to "
                                                "the trash. See the FAQ in the Purgewell "
                                                "documentation for information on solving this "
                                                "problem."));
            }
        } catch (const std::exception&) {
            // The check only warns; whatever it trips over, the move itself will tell.
        }

        QString destination;
        {
            bool made = false;
            try {
                if (trash && !trash.Exists() && trash.CreateAsFolder()) {
                    QFile::setPermissions(trash.NativePath(), QFileDevice::ReadOwner |
                                                                  QFileDevice::WriteOwner |
                                                                  QFileDevice::ExeOwner);
                }
                const FileItem folder = trash.Child(kRemovalFolderName);
                made = folder.IsFolder() || folder.CreateAsFolder();
                destination = folder.NativePath() + u'/';
            } catch (const std::exception&) {
                made = false;
            }
            if (!made) {
                progress.Close();
                MErrorLib::MErrRaiseException(
                    QStringLiteral("Error creating Purgewell Removals folder in your trash.") +
                    Text::Gap() +
                    QStringLiteral("You probably have a permissions problem with your trash "
                                   "folder. See the FAQ in the Purgewell documentation for how to "
                                   "address this."));
            }
        }

        LogDetection(QStringLiteral("+++++ Attempting to remove adware +++++"));

        QString pathList;
        try {
            for (const FileItem& entry : pFileRemovalList) {
                if (!entry || !entry.Exists()) {
                    continue;
                }
                // The script reads one path a line: a name with a line break in it would turn
                // into other paths, which could name anything on the disk. Such an item stays.
                if (entry.NativePath().contains(u'\n') || entry.NativePath().contains(u'\r')) {
                    Console::Write(QStringLiteral("Error in CAdwareScanner.RemoveFiles : a line "
                                                  "break in the path of %1 ; it is not moved")
                                       .arg(entry.ShellPath()));
                    continue;
                }
                LogDetection(entry.NativePath());
                if (!pathList.isEmpty()) {
                    pathList += u'\n';
                }
                pathList += entry.NativePath();
            }
        } catch (const std::exception&) {
            progress.Close();
            MErrorLib::MErrRaiseException(
                QStringLiteral("Unknown error building list of files to remove.") + Text::Gap() +
                place);
        }

        // The record of what is about to move is complete on disk before anything moves.
        LogDetection(QStringLiteral("+++++ Adware removal complete +++++"));
        if (pLogger) {
            pLogger->StopLogging();
        }

        QString result;
        try {
            result = Scripts().RemoveFiles(pathList, destination);
        } catch (const std::exception& error) {
            // Keep the cause on the console; the user gets the plain message below.
            Console::Write(ErrorLine(error, place));
            progress.Close();
            MErrorLib::MErrRaiseException(QStringLiteral("Unknown error removing files.") +
                                          Text::Gap() + place);
        }

        progress.Close();
        pFileRemovalList.clear();

        if (result.isEmpty()) {
            UI().ShowRemovalFollowup();
        } else if (result.contains(QStringLiteral("-128"))) {
            UI().ShowMessage(
                QStringLiteral("Cancelled authentication request.") + Text::Gap() +
                QStringLiteral("Some items could not be removed, because you did not provide an "
                               "admin username and password. You should either remove those items "
                               "manually or run another scan and provide that username and "
                               "password when Mac OS X requests them. Be aware that Purgewell will "
                               "not see your password."));
        } else {
            MErrorLib::MErrRaiseException(result + Text::Gap() +
                                          QStringLiteral("RemoveFiles.scpt"));
        }
    } catch (const std::exception& error) {
        progress.Close();
        Console::Write(ErrorLine(error, place));
        throw;
    }
}
