// SPDX-License-Identifier: GPL-3.0-or-later
// The removal run: the list of files handed over by the chosen findings, the browsers to quit,
// and the one move into the Trash.
#include "removal/RemovalRun.h"

#include "logging/MErrorLib.h"
#include "logging/RuntimeException.h"
#include "platform/Browsers.h"
#include "platform/Console.h"
#include "platform/RealLocation.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"
#include "removal/CAdwareRemovalAction.h"
#include "removal/RemovalContext.h"
#include "removal/SettingEditor.h"
#include "scripts/HelperScripts.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <exception>
#include <utility>

using RuntimeExceptionExtensions::ErrorLine;

namespace {
const QString kRemovalFolderName = QStringLiteral("Purgewell Removals");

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
// A Trash that is a link leads the removal wherever the link points: it is as abnormal as one
// with the wrong owner, and is never followed.
bool TrashLooksAbnormal(const FileItem& home, const FileItem& trash) {
    if (QFileInfo(trash.NativePath()).isSymLink()) {
        return true;
    }
    const QString owner = home.OwnerName();
    return !Text::Same(trash.OwnerName(), owner) || trash.Permissions() != 0700;
}

// What the user is told about the chosen items that are still where the scan found them.
QString ItemsLeftInPlaceMessage(const QStringList& paths) {
    QStringList lines;
    for (const QString& path : paths) {
        lines << Text::EscapeControls(path);
    }
    return QStringLiteral("Some adware could not be removed.") + Text::Gap() +
           QStringLiteral("These items are still in place:\n") + lines.join(u'\n');
}
} // namespace

RemovalRun::RemovalRun(RemovalContext& context, LogLine log, StopLog stopLog)
    : pContext(context), pLog(std::move(log)), pStopLog(std::move(stopLog)) {}

void RemovalRun::AppendFileToRemove(const FileItem& file) {
    AppendFileToRemove(file, file ? FileIdentity::Of(file.NativePath()) : FileIdentity());
}

void RemovalRun::AppendFileToRemove(const FileItem& file, const FileIdentity& seen) {
    try {
        // Nothing seen, nothing to move: a file that appears later was never shown to the user.
        if (file && seen.known && file.Exists()) {
            pFileRemovalList.push_back(file);
            pFileRemovalIdentities.push_back(seen);
        }
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.AppendFileToRemove")));
    }
}

bool RemovalRun::PathIsInRemovalList(const QString& nativePath) const {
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

void RemovalRun::AppendSettingToReset(const SettingSource& source, const QString& expected,
                                      const QString& description) {
    for (const SettingToReset& pending : pSettingsToReset) {
        if (pending.source == source) {
            return;
        }
    }
    pSettingsToReset.push_back({source, expected, description});
}

void RemovalRun::ResetSettings(const QString& destination, QStringList& leftInPlace) {
    const FileItem backupFolder(destination.chopped(1));
    for (const SettingToReset& setting : pSettingsToReset) {
        const SettingEditResult edit =
            SettingEditor::Remove(setting.source, setting.expected, backupFolder);
        if (edit.done) {
            pLog(QStringLiteral("Reset: ") + setting.description);
            pReset.push_back({setting.description, edit.backup});
            continue;
        }
        Console::Write(QStringLiteral("Error in CAdwareScanner.RemoveFiles : %1 is not reset: %2")
                           .arg(Text::EscapeControls(setting.description), edit.error));
        if (!leftInPlace.contains(setting.description)) {
            leftInPlace << setting.description;
        }
        pRefusals.emplace(setting.description, edit.error);
    }
}

bool RemovalRun::IsRemovingExtensionOf(const QString& browser) const {
    return pRemovingExtensionsOf.contains(browser);
}

void RemovalRun::IsRemovingExtensionOf(const QString& browser, bool removing) {
    if (!removing) {
        pRemovingExtensionsOf.removeAll(browser);
    } else if (!browser.isEmpty() && !IsRemovingExtensionOf(browser)) {
        pRemovingExtensionsOf << browser;
    }
}

bool RemovalRun::BrowsersOfTheDiskRunHere() const {
    const SpecialFolders& folders = pContext.Folders();
    if (!folders.HasOtherSystemRoot()) {
        return true;
    }
    // The browsers of a disk mounted from another machine are not running here; the ones of this
    // machine that share their names are not the disk's to quit.
    if (!pRemovingExtensionsOf.isEmpty()) {
        Console::Write(QStringLiteral("The browsers of the disk at %1 do not run on this machine: "
                                      "none is asked to quit")
                           .arg(Text::EscapeControls(folders.systemRoot.NativePath())));
    }
    return false;
}

bool RemovalRun::CloseBrowsers() {
    if (!BrowsersOfTheDiskRunHere()) {
        return true;
    }
    try {
        const Browsers::System system = Browsers::ThisSystem();
        const std::vector<Browsers::Browser> table = Browsers::Table(system);
        QStringList processList;
        bool listed = false;
        QStringList running;
        QStringList toQuit;
        // In the table's order, whatever order the extensions came in.
        for (const Browsers::Browser& browser : table) {
            if (!IsRemovingExtensionOf(browser.name) || browser.processNames.isEmpty()) {
                continue;
            }
            if (!listed) {
                processList = Shell::Run(Browsers::ProcessListCommand()).output.split(u'\n');
                listed = true;
            }
            const QStringList names = Browsers::RunningProcessNames(browser, processList, system);
            if (!names.isEmpty()) {
                running << browser.name;
                toQuit << names;
            }
        }
        if (running.isEmpty()) {
            return true;
        }
        const QString question =
            QStringLiteral("Some browsers need to be closed.") + Text::Gap() + JoinNames(running) +
            QStringLiteral(" need to be closed before proceeding. Do you want to do this now?");
        if (!pContext.UI().AskYesNo(question, DefaultAnswer::None)) {
            return false;
        }
        for (const QString& name : toQuit) {
            try {
                pContext.Scripts().QuitApp(name);
            } catch (const std::exception& error) {
                // A browser that cannot be asked to quit is no reason to keep the adware.
                Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.CloseBrowsers")));
            }
        }
        return true;
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.CloseBrowsers")));
        return false;
    }
}

void RemovalRun::StartRemovalProgress(ProgressWindowHolder& progress, const QString& place) {
    try {
        progress.Hold(pContext.UI().CreateProgressWindow());
        if (!progress) {
            throw RuntimeException(0, QStringLiteral("no progress window"));
        }
        progress->StartWithMessage(QStringLiteral("Removing adware"),
                                   QStringLiteral("Removing adware..."));
    } catch (const std::exception&) {
        progress.Release();
        MErrorLib::MErrRaiseException(QStringLiteral("Unknown error displaying progress window.") +
                                      Text::Gap() + place);
    }
}

void RemovalRun::WarnAboutAbnormalTrash(const FileItem& trash) {
    try {
        if (trash.Exists() && TrashLooksAbnormal(pContext.Folders().home, trash)) {
            pContext.UI().ShowMessage(
                QStringLiteral("Your trash has abnormal permissions.") + Text::Gap() +
                QStringLiteral("Purgewell may not be able to move adware files to "
                               "the trash. See the FAQ in the Purgewell "
                               "documentation for information on solving this "
                               "problem."));
        }
    } catch (const std::exception&) {
        // The check only warns; whatever it trips over, the move itself will tell.
    }
}

std::unique_ptr<RemovalsFolder> RemovalRun::OpenRemovalFolder(const FileItem& trash) {
    // Only a real folder receives the removals: a link in place of the Trash or of the removal
    // folder would send them wherever it points. The folder is opened once and every move goes
    // through that descriptor, so a link swapped in afterwards changes nothing.
    if (!trash || QFileInfo(trash.NativePath()).isSymLink()) {
        return nullptr;
    }
    const bool madeTrash = !trash.Exists() && trash.CreateAsFolder();
    if (madeTrash) {
        QFile::setPermissions(trash.NativePath(), QFileDevice::ReadOwner |
                                                      QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner);
    }
    auto folder =
        std::make_unique<RemovalsFolder>(trash.NativePath(), kRemovalFolderName, pHooks);
    if (!folder->IsOpen()) {
        Console::Write(QStringLiteral("Error in CAdwareScanner.RemoveFiles : the removal folder "
                                      "cannot be used: ") +
                       folder->Error());
        return nullptr;
    }
    return folder;
}

std::unique_ptr<RemovalsFolder> RemovalRun::MakeRemovalFolder(ProgressWindowHolder& progress,
                                                              const FileItem& trash) {
    std::unique_ptr<RemovalsFolder> folder;
    try {
        folder = OpenRemovalFolder(trash);
    } catch (const std::exception&) {
        folder.reset();
    }
    if (!folder) {
        progress.Close();
        MErrorLib::MErrRaiseException(
            QStringLiteral("Error creating Purgewell Removals folder in your trash.") +
            Text::Gap() +
            QStringLiteral("You probably have a permissions problem with your trash "
                           "folder. See the FAQ in the Purgewell documentation for how to "
                           "address this."));
    }
    return folder;
}

RemovalsFolder::Outcome RemovalRun::MoveNow(const QString& path, const FileIdentity& seen) {
    RemovalsFolder::Outcome outcome;
    const std::unique_ptr<RemovalsFolder> folder = OpenRemovalFolder(pContext.Folders().trash);
    if (folder) {
        outcome = folder->Move(path, seen);
    } else {
        outcome.reason = QStringLiteral("the Purgewell Removals folder in the Trash cannot be "
                                        "used");
    }
    pMovedAtOnce.emplace_back(path, outcome);
    return outcome;
}

void RemovalRun::MoveInProcess(RemovalsFolder& folder, const QStringList& paths,
                               const std::vector<FileIdentity>& handed,
                               QStringList& forAdministrator,
                               std::vector<FileIdentity>& handedToAdministrator) {
    using Kind = RemovalsFolder::Outcome::Kind;
    for (qsizetype index = 0; index < paths.size(); ++index) {
        const QString& path = paths[index];
        const RemovalsFolder::Outcome outcome = folder.Move(path, handed[size_t(index)]);
        switch (outcome.kind) {
        case Kind::Moved:
            pMovedTo[path] = outcome.to;
            break;
        case Kind::Gone:
            break;
        case Kind::NeedsAdministrator:
            forAdministrator << path;
            handedToAdministrator.push_back(handed[size_t(index)]);
            break;
        case Kind::Failed:
            Console::Write(QStringLiteral("Error in CAdwareScanner.RemoveFiles : %1 is not "
                                          "moved: %2")
                               .arg(Text::EscapeControls(path), outcome.reason));
            pRefusals.emplace(path, outcome.reason);
            break;
        }
    }
}

void RemovalRun::CollectFilesToMove(ProgressWindowHolder& progress, const QString& place,
                                    QStringList& paths, std::vector<FileIdentity>& handed,
                                    QStringList& leftInPlace) {
    try {
        for (size_t index = 0; index < pFileRemovalList.size(); ++index) {
            const FileItem& entry = pFileRemovalList[index];
            if (!entry || !entry.Exists()) {
                continue;
            }
            const QString path = entry.NativePath();
            QString refusal;
            if (RealLocation::IsProtectedFolder(pContext.Folders(), path)) {
                refusal = QStringLiteral("it is the home, a folder above it, its Library or "
                                         "the Trash");
            } else if (index < pFileRemovalIdentities.size() &&
                       FileIdentity::Of(path) != pFileRemovalIdentities[index]) {
                refusal = QStringLiteral("it is no longer the item that the scan found");
            }
            if (!refusal.isEmpty()) {
                Console::Write(QStringLiteral("Error in CAdwareScanner.RemoveFiles : %1 is "
                                              "not moved: %2")
                                   .arg(Text::EscapeControls(path), refusal));
                if (!leftInPlace.contains(path)) {
                    leftInPlace << path;
                }
                pRefusals.emplace(path, refusal);
                continue;
            }
            pLog(path);
            paths << path;
            handed.push_back(index < pFileRemovalIdentities.size() ? pFileRemovalIdentities[index]
                                                                   : FileIdentity::Of(path));
        }
    } catch (const std::exception&) {
        progress.Close();
        MErrorLib::MErrRaiseException(
            QStringLiteral("Unknown error building list of files to remove.") + Text::Gap() +
            place);
    }
}

qsizetype RemovalRun::ReportItemsLeftInPlace(const QStringList& paths,
                                             const std::vector<FileIdentity>& handed,
                                             QStringList& leftInPlace) {
    qsizetype moved = 0;
    for (qsizetype index = 0; index < paths.size(); ++index) {
        if (FileIdentity::Of(paths[index]) == handed[size_t(index)]) {
            if (!leftInPlace.contains(paths[index])) {
                leftInPlace << paths[index];
            }
        } else {
            ++moved;
        }
    }
    if (!leftInPlace.isEmpty()) {
        for (const QString& path : leftInPlace) {
            pLog(QStringLiteral("Still in place: ") + path);
        }
        pStopLog();
        pContext.UI().ShowMessage(ItemsLeftInPlaceMessage(leftInPlace));
    }
    return moved;
}

void RemovalRun::AnswerRemovalResult(const QString& result, const QStringList& leftInPlace,
                                     qsizetype moved) {
    if (result.isEmpty()) {
        // The advice after a removal, never on its own while an item stayed behind.
        if (leftInPlace.isEmpty() || moved > 0) {
            pContext.UI().ShowRemovalFollowup();
        }
    } else if (result.contains(QStringLiteral("-128"))) {
        pCancelled = true;
        pContext.UI().ShowMessage(
            QStringLiteral("Cancelled authentication request.") + Text::Gap() +
            QStringLiteral("Some items could not be removed, because you did not provide an "
                           "admin username and password. You should either remove those items "
                           "manually or run another scan and provide that username and "
                           "password when Mac OS X requests them. Be aware that Purgewell will "
                           "not see your password."));
    } else {
        MErrorLib::MErrRaiseException(result + Text::Gap() + QStringLiteral("RemoveFiles.scpt"));
    }
}

void RemovalRun::RemoveFiles() {
    const QString place = QStringLiteral("CAdwareScanner.RemoveFiles");
    ProgressWindowHolder progress;
    pCancelled = false;
    pRefusals.clear();
    pMovedTo.clear();
    pReset.clear();
    try {
        if (!CloseBrowsers()) {
            pCancelled = true;
            pContext.UI().ShowMessage(
                QStringLiteral("File removal cancelled.") + Text::Gap() +
                QStringLiteral("When you are ready to quit your browsers, scan again "
                               "to find and remove the adware that was detected."));
            return;
        }

        StartRemovalProgress(progress, place);

        const FileItem trash = pContext.Folders().trash;
        // A Trash that is not there yet is not abnormal: it is made below, as the Finder would.
        WarnAboutAbnormalTrash(trash);

        const std::unique_ptr<RemovalsFolder> folder = MakeRemovalFolder(progress, trash);
        const QString destination = folder->Path() + u'/';

        pLog(QStringLiteral("+++++ Attempting to remove adware +++++"));

        // What goes to the script, each with what it was when handed over, and what stays.
        QStringList paths;
        std::vector<FileIdentity> handed;
        QStringList leftInPlace;
        CollectFilesToMove(progress, place, paths, handed, leftInPlace);
        // The browsers are closed by now: none will write its old settings back over these.
        ResetSettings(destination, leftInPlace);

        // The record of what is about to move is complete on disk before anything moves.
        pLog(QStringLiteral("+++++ Adware removal complete +++++"));
        pStopLog();

        // What the user may move moves here; the rest goes to the script, which asks for an
        // administrator's rights once for all of it.
        QStringList forAdministrator;
        std::vector<FileIdentity> handedToAdministrator;
        MoveInProcess(*folder, paths, handed, forAdministrator, handedToAdministrator);

        QString result;
        try {
            // One path an argument: a name may hold any character, a line break included.
            if (!forAdministrator.isEmpty()) {
                result = pContext.Scripts().RemoveFiles(forAdministrator, destination);
            }
        } catch (const std::exception& error) {
            // Keep the cause on the console; the user gets the plain message below.
            Console::Write(ErrorLine(error, place));
            progress.Close();
            MErrorLib::MErrRaiseException(QStringLiteral("Unknown error removing files.") +
                                          Text::Gap() + place);
        }

        progress.Close();
        Clear();

        // Whatever the script answered, the disk tells what stayed: an item still at its path
        // as the same file did not move.
        const qsizetype moved = ReportItemsLeftInPlace(paths, handed, leftInPlace) +
                                static_cast<qsizetype>(pReset.size());

        AnswerRemovalResult(result, leftInPlace, moved);
    } catch (const std::exception& error) {
        progress.Close();
        Console::Write(ErrorLine(error, place));
        throw;
    }
}

QString RemovalRun::Destination() const {
    return pContext.Folders().trash.Child(kRemovalFolderName).NativePath() + u'/';
}

namespace {
// A fresh item each time: a folder's listing is kept by the item that first read it.
QStringList NamesIn(const QString& folderPath) {
    const FileItem folder(folderPath);
    QStringList names;
    const int count = folder.Count();
    for (int index = 1; index <= count; ++index) {
        names << folder.Item(index).Name();
    }
    return names;
}

// An item that is about to move, to tell afterwards where it went.
struct Pending {
    QString path;
    FileIdentity identity;
};

// New entries of the removal folder, matched to the items first by identity (a move on one disk
// keeps it), then by name; an item inside a folder that moved before it went along with it.
QString WhereItWent(const Pending& item, const FileItem& removalFolder, QStringList& arrived,
                    const std::vector<RemovalResult::Moved>& movedBefore) {
    QString to;
    for (const QString& candidate : arrived) {
        if (FileIdentity::Of(candidate) == item.identity) {
            to = candidate;
            break;
        }
    }
    const QString sameName = removalFolder.Child(FileItem(item.path).Name()).NativePath();
    if (to.isEmpty() && arrived.contains(sameName)) {
        to = sameName;
    }
    for (const auto& earlier : movedBefore) {
        if (to.isEmpty() && !earlier.to.isEmpty() && item.path.startsWith(earlier.from + u'/')) {
            to = earlier.to + item.path.mid(earlier.from.size());
        }
    }
    arrived.removeAll(to);
    return to;
}
} // namespace

void RemovalRun::AddSettingsNotReset(const std::vector<SettingToReset>& settings,
                                     RemovalResult& result) const {
    for (const SettingToReset& setting : settings) {
        const bool reset = std::any_of(pReset.begin(), pReset.end(), [&](const auto& done) {
            return done.setting == setting.description;
        });
        if (!reset) {
            const auto refusal = pRefusals.find(setting.description);
            result.stayed.push_back({setting.description,
                                     refusal != pRefusals.end()
                                         ? refusal->second
                                         : QStringLiteral("the setting was not reset")});
        }
    }
}

void RemovalRun::AddMovedAtOnce(RemovalResult& result) const {
    using Kind = RemovalsFolder::Outcome::Kind;
    for (const auto& [path, outcome] : pMovedAtOnce) {
        if (outcome.kind == Kind::Moved || outcome.kind == Kind::Gone) {
            result.moved.push_back({path, outcome.to});
        } else {
            result.stayed.push_back({path, outcome.reason});
        }
    }
}

RemovalResult RemovalRun::Run(const std::vector<std::shared_ptr<CAdwareRemovalAction>>& chosen) {
    RemovalResult result;
    result.destination = Destination();
    const FileItem removalFolder(result.destination.chopped(1));
    pCancelled = false;
    pRefusals.clear();
    pMovedTo.clear();
    pMovedAtOnce.clear();
    std::vector<Pending> pending;
    try {
        Clear();
        for (const std::shared_ptr<CAdwareRemovalAction>& action : chosen) {
            if (!action) {
                continue;
            }
            ++result.findings;
            action->Remove();
            if (!action->Problem().isEmpty()) {
                result.refused.push_back({action->Description(), action->Problem()});
            }
            result.restartNeeded = result.restartNeeded || action->RestartRequested();
        }
        for (const FileItem& file : pFileRemovalList) {
            if (file.Exists()) {
                pending.push_back({file.NativePath(), FileIdentity::Of(file.NativePath())});
            }
        }
        const QStringList namesBefore = NamesIn(removalFolder.NativePath());
        const std::vector<SettingToReset> settings = pSettingsToReset;
        try {
            RemoveFiles();
        } catch (const std::exception& error) {
            result.error = RuntimeExceptionExtensions::Message(error);
        }
        result.reset = pReset;
        AddSettingsNotReset(settings, result);
        QStringList arrived;
        for (const QString& name : NamesIn(removalFolder.NativePath())) {
            if (!namesBefore.contains(name)) {
                arrived << removalFolder.Child(name).NativePath();
            }
        }
        for (const auto& [from, to] : pMovedTo) {
            arrived.removeAll(to);
        }
        AddMovedAtOnce(result);
        for (const Pending& item : pending) {
            if (FileItem(item.path).Exists()) {
                const auto refusal = pRefusals.find(item.path);
                result.stayed.push_back(
                    {item.path, refusal != pRefusals.end()
                                    ? refusal->second
                                    : QStringLiteral("the move left it in its place")});
                continue;
            }
            const auto movedHere = pMovedTo.find(item.path);
            result.moved.push_back(
                {item.path, movedHere != pMovedTo.end()
                                ? movedHere->second
                                : WhereItWent(item, removalFolder, arrived, result.moved)});
        }
    } catch (const std::exception& error) {
        result.error = RuntimeExceptionExtensions::Message(error);
    } catch (...) {
        result.error = QStringLiteral("Unknown error removing adware.");
    }
    Clear();
    result.cancelled = pCancelled;
    return result;
}
