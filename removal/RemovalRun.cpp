// SPDX-License-Identifier: GPL-3.0-or-later
// The removal run: the plan of the chosen findings executed step by step, the browsers to quit,
// and the one move into the Trash.
#include "removal/RemovalRun.h"

#include "logging/MErrorLib.h"
#include "logging/RuntimeException.h"
#include "platform/Browsers.h"
#include "platform/Console.h"
#include "platform/Processes.h"
#include "platform/RealLocation.h"
#include "platform/ServiceManager.h"
#include "platform/Shell.h"
#include "platform/SystemFacts.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"
#include "removal/CAdwareRemovalAction.h"
#include "removal/SettingEditor.h"
#include "scripts/HelperScripts.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <exception>
#include <map>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

using RuntimeExceptionExtensions::ErrorLine;

namespace {
using StepKind = RemovalStep::Kind;
using Outcome = StepOutcome::Kind;

const QString kRemovalFolderName = QStringLiteral("Purgewell Removals");
const QString kPlace = QStringLiteral("CAdwareScanner.RemoveFiles");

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

// What launchd inserts into the processes it starts (DYLD_INSERT_LIBRARIES), or empty text.
QString InsertedLibraries() {
    try {
        const ShellResult result =
            Shell::Run(QStringLiteral("launchctl getenv DYLD_INSERT_LIBRARIES"));
        return result.exitCode == 0 ? result.output : QString();
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("RemovalRun.InsertedLibraries")));
        return {};
    }
}

StepOutcome FromFolder(const RemovalsFolder::Outcome& moved) {
    switch (moved.kind) {
    case RemovalsFolder::Outcome::Kind::Moved:
        return StepOutcome::Of(Outcome::Moved, moved.to);
    case RemovalsFolder::Outcome::Kind::Gone:
        return StepOutcome::Of(Outcome::Gone);
    case RemovalsFolder::Outcome::Kind::NeedsAdministrator:
        return StepOutcome::Of(Outcome::NeedsAdministrator, moved.reason);
    case RemovalsFolder::Outcome::Kind::Failed:
        break;
    }
    return StepOutcome::Of(Outcome::Failed, moved.reason);
}

// The names of the entries of a folder, each as a full path.
QStringList EntriesOf(const QString& folderPath) {
    const FileItem folder(folderPath);
    QStringList entries;
    const int count = folder.Count();
    for (int index = 1; index <= count; ++index) {
        entries << folder.Item(index).NativePath();
    }
    return entries;
}
} // namespace

// One plan being executed: the outcome of each step goes into the result as the step runs.
class RemovalRun::Execution {
public:
    Execution(RemovalRun& run, const RemovalPlan& plan, RemovalResult& result)
        : pRun(run), pPlan(plan), pResult(result),
          pJournal(QDateTime::currentDateTimeUtc(), run.pSignaturesVersion, plan, run.pFamilies) {}

    // Writes the journal with every outcome known so far into the removal folder the run holds
    // open; nothing while none is open (nothing has moved then).
    void WriteJournal();

    // Each finding's own steps, finding by finding, before anything else moves.
    void FindingSteps();
    // The browsers, the settings and the move.
    void RemoveFiles();
    // A step that names what an earlier one names gets that one's outcome.
    void CopyRepeatedOutcomes();
    // The result's lists, read from the outcomes.
    void Summarize() const;

private:
    StepOutcome& OutcomeOf(size_t index) { return pResult.outcomes[index].outcome; }
    const RemovalStep& StepOf(size_t index) const { return pResult.outcomes[index].step; }
    bool Skipped(size_t index) const {
        return pResult.outcomes[index].outcome.kind == Outcome::Skipped;
    }

    // The first phase, step by step.
    StepOutcome RunFindingStep(const RemovalStep& step, QString& refusal);
    StepOutcome GuardInsertedLibrary(const RemovalStep& step, QString& refusal);
    StepOutcome StopUserUnit(const RemovalStep& step) const;
    StepOutcome QuitApplication(const RemovalStep& step) const;
    StepOutcome RemoveLoginItem(const RemovalStep& step);
    bool PlanMoves(const QString& path) const;
    // Tells the user about the login items of one finding that stayed; gives the problem told.
    QString LoginItemTrouble(size_t first, size_t end) const;

    // The second phase.
    QStringList BrowsersToQuit() const;
    bool CloseBrowsers();
    void NotRun(const QString& reason);
    void StartRemovalProgress(ProgressWindowHolder& progress);
    void WarnAboutAbnormalTrash(const FileItem& trash) const;
    std::unique_ptr<RemovalsFolder> OpenRemovalFolder(const FileItem& trash) const;
    std::unique_ptr<RemovalsFolder> MakeRemovalFolder(ProgressWindowHolder& progress,
                                                      const FileItem& trash) const;
    void CollectFilesToMove();
    QString RefusalOf(const RemovalStep& step) const;
    void ResetSettings(const QString& destination);
    void MoveInProcess(RemovalsFolder& folder);
    StepOutcome WentAlongWithItsFolder(size_t index) const;
    void RunAdministratorScript(ProgressWindowHolder& progress, const QString& destination);
    void CheckAdministratorMoves(const RemovalsFolder& folder);
    qsizetype ReportItemsLeftInPlace();
    void AnswerRemovalResult(qsizetype moved);

    // Marks step `index` as being carried out and writes the journal, before it is done.
    void JournalBegin(size_t index, const QString& state, const QString& now = {});
    void PickJournalName(const RemovalsFolder& folder);

    RemovalRun& pRun;
    const RemovalPlan& pPlan;
    RemovalResult& pResult;
    RemovalJournal pJournal;
    size_t pCurrent = 0; // the finding step being run
    bool pJournalNamed = false;
    bool pJournalFailed = false;
    // The removal folder of the run's move, once open.
    std::unique_ptr<RemovalsFolder> pFolder;
    // The removal folder for what moves at once (a login item, before the browsers are asked).
    std::unique_ptr<RemovalsFolder> pAtOnce;
    // The steps to move in the run's move, in order; those the user may not move; the steps
    // that repeat an earlier one, with that one.
    std::vector<size_t> pToMove;
    std::vector<size_t> pForAdministrator;
    std::map<size_t, size_t> pRepeats;
    // What is named to the user as still in place.
    QStringList pLeftInPlace;
    qsizetype pResetCount = 0;
    QString pScriptAnswer;
};

// --- each finding's own steps -----------------------------------------------------------------
void RemovalRun::Execution::FindingSteps() {
    size_t index = 0;
    for (const RemovalPlan::Finding& finding : pPlan.findings) {
        const size_t first = index;
        QString refusal;
        for (const RemovalStep& step : finding.steps) {
            if (!refusal.isEmpty()) {
                OutcomeOf(index) = StepOutcome::Of(Outcome::Skipped, refusal);
            } else if (!step.Moves() && !step.Resets()) {
                pCurrent = index;
                OutcomeOf(index) = RunFindingStep(step, refusal);
                WriteJournal();
            }
            ++index;
        }
        if (refusal.isEmpty()) {
            refusal = LoginItemTrouble(first, index);
        }
        if (!refusal.isEmpty()) {
            pResult.refused.push_back({finding.description, refusal});
        }
    }
}

StepOutcome RemovalRun::Execution::RunFindingStep(const RemovalStep& step, QString& refusal) {
    try {
        switch (step.kind) {
        case StepKind::GuardInsertedLibrary:
            return GuardInsertedLibrary(step, refusal);
        case StepKind::UnloadLaunchAgent:
            Shell::Run(QStringLiteral("launchctl unload -w ") + FileItem(step.path).ShellPath());
            return StepOutcome::Of(Outcome::Done);
        case StepKind::StopUserUnit:
            return StopUserUnit(step);
        case StepKind::QuitApplication:
            return QuitApplication(step);
        case StepKind::RemoveLoginItem:
            return RemoveLoginItem(step);
        case StepKind::Restart:
            return StepOutcome::Of(Outcome::Done);
        default:
            break;
        }
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, step.kind == StepKind::RemoveLoginItem
                                            ? QStringLiteral("CAdwareLoginRemovalAction.Remove")
                                            : QStringLiteral("CAdwareFileRemovalAction.Remove")));
        return StepOutcome::Of(Outcome::Failed, RuntimeExceptionExtensions::Message(error));
    }
    return StepOutcome::Of(Outcome::NotRun);
}

bool RemovalRun::Execution::PlanMoves(const QString& path) const {
    for (const RemovalPlan::Finding& finding : pPlan.findings) {
        for (const RemovalStep& step : finding.steps) {
            if (step.Moves() && Text::Same(step.path, path)) {
                return true;
            }
        }
    }
    return false;
}

StepOutcome RemovalRun::Execution::GuardInsertedLibrary(const RemovalStep& step,
                                                        QString& refusal) {
    // What launchctl prints holds plain paths: the file is looked for by its own path, since a
    // quoted one would miss a library whose name has a blank or a quote.
    if (step.path.isEmpty() || !Text::Contains(InsertedLibraries(), step.path)) {
        return StepOutcome::Of(Outcome::Done);
    }
    QString message =
        QStringLiteral("Unable to remove ") + FileItem(step.path).ShellPath() + Text::Gap() +
        QStringLiteral("The file is loaded by launchd.conf. Removal of this item would cause a "
                       "crash, and could result in an inability to restart the computer.") +
        Text::Gap();
    if (PlanMoves(SystemFacts::LaunchdConfFile(pRun.pFolders).NativePath())) {
        message += QStringLiteral(
            "The launchd.conf file is on the list of files to be removed. After adware removal "
            "finishes, you should restart the computer and scan with Purgewell again to remove "
            "this file.");
    } else {
        message += QStringLiteral(
            "The launchd.conf file is not on the list of files to be removed. You will need to "
            "remove or edit launchd.conf, restart your computer, then scan with Purgewell again "
            "to remove this file.");
    }
    refusal = message;
    pRun.pUi->ShowMessage(message);
    return StepOutcome::Of(Outcome::Refused, message);
}

StepOutcome RemovalRun::Execution::StopUserUnit(const RemovalStep& step) const {
    // Only while the file is still the one the scan found, since only that one moves.
    if (FileIdentity::Of(step.path) != step.seen) {
        return StepOutcome::Of(Outcome::Refused,
                               QStringLiteral("it is no longer the item that the scan found"));
    }
    return ServiceManager::DisableUserUnit(step.name)
               ? StepOutcome::Of(Outcome::Done)
               : StepOutcome::Of(Outcome::Failed,
                                 QStringLiteral("the user unit could not be stopped"));
}

// Only processes of this machine whose executable lies inside the application are asked, never
// a process by its name; and none at all when the scan looks at a disk of another machine
// (--system-root), whose programs do not run here.
StepOutcome RemovalRun::Execution::QuitApplication(const RemovalStep& step) const {
    const SpecialFolders& folders = pRun.pFolders;
    if (folders.HasOtherSystemRoot()) {
        Console::Write(QStringLiteral("%1 is not asked to quit: it lies on the disk at %2, whose "
                                      "programs do not run on this machine")
                           .arg(Text::EscapeControls(step.path),
                                Text::EscapeControls(folders.systemRoot.NativePath())));
        return StepOutcome::Of(Outcome::Refused,
                               QStringLiteral("it lies on a disk of another machine"));
    }
    // Another item put in its place since the scan is not the application that was found; and the
    // home, a folder above it or its Library holds every program of the user, never one.
    if (FileIdentity::Of(step.path) != step.seen) {
        return StepOutcome::Of(Outcome::Refused,
                               QStringLiteral("it is no longer the item that the scan found"));
    }
    if (RealLocation::IsProtectedFolder(folders, step.path)) {
        return StepOutcome::Of(Outcome::Refused,
                               QStringLiteral("it is the home, a folder above it or its Library"));
    }
    Processes::AskToQuit(step.path);
    return StepOutcome::Of(Outcome::Done);
}

// On the Mac, System Events deletes the item. Elsewhere each autostart entry of that name moves
// into the removal folder at once, through the same checked folder as every other item.
StepOutcome RemovalRun::Execution::RemoveLoginItem(const RemovalStep& step) {
#ifdef Q_OS_MACOS
    const QString answer = pRun.pScripts->RemoveLoginItem(step.name);
    return answer.isEmpty() ? StepOutcome::Of(Outcome::Done)
                            : StepOutcome::Of(Outcome::Failed, answer);
#else
    if (step.path.isEmpty()) {
        return StepOutcome::Of(Outcome::Refused,
                               QStringLiteral("There is no login item named \"%1\".").arg(step.name));
    }
    if (!pAtOnce) {
        pAtOnce = OpenRemovalFolder(pRun.pFolders.trash);
    }
    if (!pAtOnce) {
        return StepOutcome::Of(
            Outcome::Failed,
            QStringLiteral("the Purgewell Removals folder in the Trash cannot be used"));
    }
    JournalBegin(pCurrent, QStringLiteral("moving"));
    return FromFolder(pAtOnce->Move(step.path, step.seen));
#endif
}

QString RemovalRun::Execution::LoginItemTrouble(size_t first, size_t end) const {
    QStringList lines;
    QString name;
    for (size_t index = first; index < end; ++index) {
        const RemovalStep& step = StepOf(index);
        const StepOutcome& outcome = pResult.outcomes[index].outcome;
        if (step.kind != StepKind::RemoveLoginItem || outcome.kind == Outcome::Done ||
            outcome.kind == Outcome::Moved || outcome.kind == Outcome::Gone) {
            continue;
        }
        name = step.name;
        lines << (step.path.isEmpty()
                      ? outcome.reason
                      : QStringLiteral("Could not remove the login item \"%1\" (%2): %3")
                            .arg(step.name, FileItem(step.path).Name(), outcome.reason));
    }
    if (lines.isEmpty()) {
        return {};
    }
    const QString trouble = lines.join(u'\n');
    Console::Write(QStringLiteral("Error in CAdwareLoginRemovalAction.Remove : ") + trouble);
    const QString problem =
        QStringLiteral("Unable to remove login item \"") + name + u'"' + Text::Gap() + trouble;
    pRun.pUi->ShowMessage(problem);
    return problem;
}

// --- the browsers -----------------------------------------------------------------------------
QStringList RemovalRun::Execution::BrowsersToQuit() const {
    QStringList browsers;
    for (size_t index = 0; index < pResult.outcomes.size(); ++index) {
        const RemovalStep& step = StepOf(index);
        if ((step.Moves() || step.Resets()) && !Skipped(index) && !step.browser.isEmpty() &&
            !browsers.contains(step.browser)) {
            browsers << step.browser;
        }
    }
    return browsers;
}

namespace {
bool BrowsersOfTheDiskRunHere(const SpecialFolders& folders, const QStringList& browsers) {
    if (!folders.HasOtherSystemRoot()) {
        return true;
    }
    // The browsers of a disk mounted from another machine are not running here; the ones of this
    // machine that share their names are not the disk's to quit.
    if (!browsers.isEmpty()) {
        Console::Write(QStringLiteral("The browsers of the disk at %1 do not run on this machine: "
                                      "none is asked to quit")
                           .arg(Text::EscapeControls(folders.systemRoot.NativePath())));
    }
    return false;
}
} // namespace

bool RemovalRun::AskBrowsersToQuit(const SpecialFolders& folders, UserInterface& ui,
                                   HelperScripts& scripts, const QStringList& browsers) {
    if (!BrowsersOfTheDiskRunHere(folders, browsers)) {
        return true;
    }
    try {
        const Browsers::System system = Browsers::ThisSystem();
        QStringList processList;
        bool listed = false;
        QStringList running;
        QStringList toQuit;
        // In the table's order, whatever order the extensions came in.
        for (const Browsers::Browser& browser : Browsers::Table(system)) {
            if (!browsers.contains(browser.name) || browser.processNames.isEmpty()) {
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
        if (!ui.AskYesNo(question, DefaultAnswer::None)) {
            return false;
        }
        for (const QString& name : toQuit) {
            try {
                scripts.QuitApp(name);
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

bool RemovalRun::Execution::CloseBrowsers() {
    return AskBrowsersToQuit(pRun.pFolders, *pRun.pUi, *pRun.pScripts, BrowsersToQuit());
}

void RemovalRun::Execution::NotRun(const QString& reason) {
    for (size_t index = 0; index < pResult.outcomes.size(); ++index) {
        if ((StepOf(index).Moves() || StepOf(index).Resets()) && !Skipped(index)) {
            OutcomeOf(index) = StepOutcome::Of(Outcome::NotRun, reason);
        }
    }
}

// --- the removal folder -----------------------------------------------------------------------
void RemovalRun::Execution::StartRemovalProgress(ProgressWindowHolder& progress) {
    try {
        progress.Hold(pRun.pUi->CreateProgressWindow());
        if (!progress) {
            throw RuntimeException(0, QStringLiteral("no progress window"));
        }
        progress->StartWithMessage(QStringLiteral("Removing adware"),
                                   QStringLiteral("Removing adware..."));
    } catch (const std::exception&) {
        progress.Release();
        MErrorLib::MErrRaiseException(QStringLiteral("Unknown error displaying progress window.") +
                                      Text::Gap() + kPlace);
    }
}

void RemovalRun::Execution::WarnAboutAbnormalTrash(const FileItem& trash) const {
    try {
        if (trash.Exists() && TrashLooksAbnormal(pRun.pFolders.home, trash)) {
            pRun.pUi->ShowMessage(QStringLiteral("Your trash has abnormal permissions.") +
                                 Text::Gap() +
                                 QStringLiteral("Purgewell may not be able to move adware files "
                                                "to the trash. See the FAQ in the Purgewell "
                                                "documentation for information on solving this "
                                                "problem."));
        }
    } catch (const std::exception&) {
        // The check only warns; whatever it trips over, the move itself will tell.
    }
}

std::unique_ptr<RemovalsFolder>
RemovalRun::Execution::OpenRemovalFolder(const FileItem& trash) const {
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
        std::make_unique<RemovalsFolder>(trash.NativePath(), kRemovalFolderName, pRun.pHooks);
    if (!folder->IsOpen()) {
        Console::Write(QStringLiteral("Error in CAdwareScanner.RemoveFiles : the removal folder "
                                      "cannot be used: ") +
                       folder->Error());
        return nullptr;
    }
    return folder;
}

std::unique_ptr<RemovalsFolder>
RemovalRun::Execution::MakeRemovalFolder(ProgressWindowHolder& progress,
                                         const FileItem& trash) const {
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

// --- the settings and the move ----------------------------------------------------------------
QString RemovalRun::Execution::RefusalOf(const RemovalStep& step) const {
    if (RealLocation::IsProtectedFolder(pRun.pFolders, step.path)) {
        return QStringLiteral("it is the home, a folder above it, its Library or the Trash");
    }
    if (FileIdentity::Of(step.path) != step.seen) {
        return QStringLiteral("it is no longer the item that the scan found");
    }
    return {};
}

void RemovalRun::Execution::CollectFilesToMove() {
    std::map<QString, size_t> collected;
    for (size_t index = 0; index < pResult.outcomes.size(); ++index) {
        const RemovalStep& step = StepOf(index);
        if (!step.Moves() || Skipped(index)) {
            continue;
        }
        if (const auto earlier = collected.find(step.path); earlier != collected.end()) {
            pRepeats[index] = earlier->second;
            continue;
        }
        collected[step.path] = index;
        // Nothing there any more: never shown as moved nor as staying.
        if (!FileIdentity::Of(step.path).known) {
            OutcomeOf(index) = StepOutcome::Of(Outcome::Gone);
            continue;
        }
        const QString refusal = RefusalOf(step);
        if (!refusal.isEmpty()) {
            Console::Write(QStringLiteral("Error in CAdwareScanner.RemoveFiles : %1 is not moved: "
                                          "%2")
                               .arg(Text::EscapeControls(step.path), refusal));
            if (!pLeftInPlace.contains(step.path)) {
                pLeftInPlace << step.path;
            }
            OutcomeOf(index) = StepOutcome::Of(Outcome::Refused, refusal);
            continue;
        }
        pRun.pLog(step.path);
        pToMove.push_back(index);
    }
}

void RemovalRun::Execution::ResetSettings(const QString& destination) {
    const FileItem backupFolder(destination.chopped(1));
    for (size_t index = 0; index < pResult.outcomes.size(); ++index) {
        const RemovalStep& step = StepOf(index);
        if (!step.Resets() || Skipped(index)) {
            continue;
        }
        bool repeated = false;
        for (size_t earlier = 0; earlier < index && !repeated; ++earlier) {
            if (StepOf(earlier).Resets() && StepOf(earlier).source == step.source) {
                pRepeats[index] = earlier;
                repeated = true;
            }
        }
        if (repeated) {
            continue;
        }
        JournalBegin(index, QStringLiteral("resetting"));
        // The copy is journaled before the file changes: a kill after the change still leaves
        // the way back.
        const SettingEditResult edit = SettingEditor::Remove(
            step.source, step.expected, backupFolder, [&](const QString& copy) {
                JournalBegin(index, QStringLiteral("resetting"), copy);
                if (pRun.pHooks.beforeReset) {
                    pRun.pHooks.beforeReset(step.source.file);
                }
            });
        if (edit.done) {
            pRun.pLog(QStringLiteral("Reset: ") + step.description);
            OutcomeOf(index) = StepOutcome::Of(Outcome::Done, edit.backup);
            ++pResetCount;
            continue;
        }
        Console::Write(QStringLiteral("Error in CAdwareScanner.RemoveFiles : %1 is not reset: %2")
                           .arg(Text::EscapeControls(step.description), edit.error));
        if (!pLeftInPlace.contains(step.description)) {
            pLeftInPlace << step.description;
        }
        OutcomeOf(index) = StepOutcome::Of(Outcome::Failed, edit.error);
    }
}

// An item inside a folder that moved before it went along with it.
StepOutcome RemovalRun::Execution::WentAlongWithItsFolder(size_t index) const {
    const QString& path = StepOf(index).path;
    for (const size_t earlier : pToMove) {
        const StepOutcome& outcome = pResult.outcomes[earlier].outcome;
        const QString& from = StepOf(earlier).path;
        if (earlier != index && outcome.kind == Outcome::Moved && !outcome.to.isEmpty() &&
            path.startsWith(from + u'/')) {
            return StepOutcome::Of(Outcome::Moved, outcome.to + path.mid(from.size()));
        }
    }
    return StepOutcome::Of(Outcome::Gone);
}

void RemovalRun::Execution::MoveInProcess(RemovalsFolder& folder) {
    for (const size_t index : pToMove) {
        const RemovalStep& step = StepOf(index);
        JournalBegin(index, QStringLiteral("moving"));
        StepOutcome outcome = FromFolder(folder.Move(step.path, step.seen));
        switch (outcome.kind) {
        case Outcome::Gone:
            outcome = WentAlongWithItsFolder(index);
            break;
        case Outcome::NeedsAdministrator:
            pForAdministrator.push_back(index);
            break;
        case Outcome::Failed:
            Console::Write(QStringLiteral("Error in CAdwareScanner.RemoveFiles : %1 is not "
                                          "moved: %2")
                               .arg(Text::EscapeControls(step.path), outcome.reason));
            break;
        default:
            break;
        }
        OutcomeOf(index) = outcome;
        WriteJournal();
    }
}

void RemovalRun::Execution::RunAdministratorScript(ProgressWindowHolder& progress,
                                                   const QString& destination) {
    if (pForAdministrator.empty()) {
        return;
    }
    QStringList paths;
    for (const size_t index : pForAdministrator) {
        paths << StepOf(index).path;
    }
    try {
        // One path an argument: a name may hold any character, a line break included. Whether
        // the script ran is all its exit status says; what became of each item is read from the
        // item itself afterwards (CheckAdministratorMoves), never from the script's words. Its
        // answer, which it gives with a zero status either way, only picks the message the user
        // reads after a declined prompt or an error (AnswerRemovalResult).
        pScriptAnswer = pRun.pScripts->RemoveFiles(paths, destination);
    } catch (const std::exception& error) {
        // Keep the cause on the console; the user gets the plain message below.
        Console::Write(ErrorLine(error, kPlace));
        progress.Close();
        MErrorLib::MErrRaiseException(QStringLiteral("Unknown error removing files.") +
                                      Text::Gap() + kPlace);
    }
}

// Each item handed to the script, by what the scan saw of it: still the same item at its path,
// it stayed; the same item among the removal folder's entries, it moved there; neither, it left
// its place for somewhere that cannot be told (a copy to another disk is a new item).
void RemovalRun::Execution::CheckAdministratorMoves(const RemovalsFolder& folder) {
    const QStringList entries = EntriesOf(folder.Path());
    for (const size_t index : pForAdministrator) {
        const RemovalStep& step = StepOf(index);
        if (FileIdentity::Of(step.path) == step.seen) {
            continue;
        }
        QString to;
        for (const QString& entry : entries) {
            if (FileIdentity::Of(entry) == step.seen) {
                to = entry;
                break;
            }
        }
        OutcomeOf(index) = StepOutcome::Of(Outcome::Moved, to);
    }
}

qsizetype RemovalRun::Execution::ReportItemsLeftInPlace() {
    qsizetype moved = 0;
    for (const size_t index : pToMove) {
        const Outcome kind = pResult.outcomes[index].outcome.kind;
        if (kind == Outcome::Moved) {
            ++moved;
        } else if (kind != Outcome::Gone && !pLeftInPlace.contains(StepOf(index).path)) {
            pLeftInPlace << StepOf(index).path;
        }
    }
    if (!pLeftInPlace.isEmpty()) {
        for (const QString& path : pLeftInPlace) {
            pRun.pLog(QStringLiteral("Still in place: ") + path);
        }
        pRun.pStopLog();
        pRun.pUi->ShowMessage(ItemsLeftInPlaceMessage(pLeftInPlace));
    }
    return moved + pResetCount;
}

void RemovalRun::Execution::AnswerRemovalResult(qsizetype moved) {
    if (pScriptAnswer.isEmpty()) {
        // The advice after a removal, never on its own while an item stayed behind.
        if (pLeftInPlace.isEmpty() || moved > 0) {
            pRun.pUi->ShowRemovalFollowup();
        }
    } else if (pScriptAnswer.contains(QStringLiteral("-128"))) {
        pResult.cancelled = true;
        pRun.pUi->ShowMessage(
            QStringLiteral("Cancelled authentication request.") + Text::Gap() +
            QStringLiteral("Some items could not be removed, because you did not provide an "
                           "admin username and password. You should either remove those items "
                           "manually or run another scan and provide that username and "
                           "password when Mac OS X requests them. Be aware that Purgewell will "
                           "not see your password."));
    } else {
        MErrorLib::MErrRaiseException(pScriptAnswer + Text::Gap() +
                                      QStringLiteral("RemoveFiles.scpt"));
    }
}

void RemovalRun::Execution::RemoveFiles() {
    ProgressWindowHolder progress;
    try {
        if (!CloseBrowsers()) {
            pResult.cancelled = true;
            NotRun(QStringLiteral("the browsers were not closed"));
            pRun.pUi->ShowMessage(
                QStringLiteral("File removal cancelled.") + Text::Gap() +
                QStringLiteral("When you are ready to quit your browsers, scan again "
                               "to find and remove the adware that was detected."));
            return;
        }

        StartRemovalProgress(progress);

        const FileItem trash = pRun.pFolders.trash;
        // A Trash that is not there yet is not abnormal: it is made below, as the Finder would.
        WarnAboutAbnormalTrash(trash);

        pFolder = MakeRemovalFolder(progress, trash);
        RemovalsFolder* const folder = pFolder.get();
        const QString destination = folder->Path() + u'/';
        WriteJournal();

        pRun.pLog(QStringLiteral("+++++ Attempting to remove adware +++++"));
        CollectFilesToMove();
        // The browsers are closed by now: none will write its old settings back over these.
        ResetSettings(destination);

        // The record of what is about to move is complete on disk before anything moves.
        pRun.pLog(QStringLiteral("+++++ Adware removal complete +++++"));
        pRun.pStopLog();

        // What the user may move moves here; the rest goes to the script, which asks for an
        // administrator's rights once for all of it.
        MoveInProcess(*folder);
        RunAdministratorScript(progress, destination);
        progress.Close();
        CheckAdministratorMoves(*folder);
        WriteJournal();

        AnswerRemovalResult(ReportItemsLeftInPlace());
    } catch (const std::exception& error) {
        progress.Close();
        Console::Write(ErrorLine(error, kPlace));
        throw;
    }
}

// --- the journal ------------------------------------------------------------------------------
void RemovalRun::Execution::PickJournalName(const RemovalsFolder& folder) {
    // Two runs in one second keep two journals: an earlier one is never replaced.
    const QByteArray name = QFile::encodeName(pJournal.FileName());
    struct stat info {};
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const QByteArray candidate = RemovalsFolder::Candidate(name, attempt);
        if (::fstatat(folder.Handle(), candidate.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            pJournal.SetFileName(QFile::decodeName(candidate));
            break;
        }
    }
    pJournalNamed = true;
}

void RemovalRun::Execution::WriteJournal() {
    const RemovalsFolder* folder = pFolder ? pFolder.get() : pAtOnce.get();
    if (!folder || !folder->IsOpen()) {
        return;
    }
    if (!pJournalNamed) {
        PickJournalName(*folder);
    }
    for (size_t index = 0; index < pResult.outcomes.size(); ++index) {
        pJournal.Record(index, pResult.outcomes[index].outcome);
    }
    for (const auto& [index, earlier] : pRepeats) {
        pJournal.Record(index, pResult.outcomes[earlier].outcome);
    }
    QString error;
    if (!pJournal.WriteInto(*folder, error) && !pJournalFailed) {
        pJournalFailed = true;
        Console::Write(QStringLiteral("The removal's journal could not be written: ") + error);
    }
}

void RemovalRun::Execution::JournalBegin(size_t index, const QString& state, const QString& now) {
    pJournal.Begin(index, state, now);
    WriteJournal();
}

// --- the result -------------------------------------------------------------------------------
void RemovalRun::Execution::CopyRepeatedOutcomes() {
    for (const auto& [index, earlier] : pRepeats) {
        OutcomeOf(index) = pResult.outcomes[earlier].outcome;
    }
}

void RemovalRun::Execution::Summarize() const {
    std::set<QString> told;
    for (const RemovalResult::Step& done : pResult.outcomes) {
        const RemovalStep& step = done.step;
        const StepOutcome& outcome = done.outcome;
        if (step.kind == StepKind::Restart && outcome.kind == Outcome::Done) {
            pResult.restartNeeded = true;
        }
        const bool item = step.Moves() || (step.kind == StepKind::RemoveLoginItem &&
                                           !step.path.isEmpty());
        const QString key = item ? step.path : step.description;
        if ((!item && !step.Resets()) || outcome.kind == Outcome::Skipped ||
            outcome.kind == Outcome::Gone || !told.insert(key).second) {
            continue;
        }
        if (outcome.kind == Outcome::Moved) {
            pResult.moved.push_back({step.path, outcome.to});
        } else if (outcome.kind == Outcome::Done && step.Resets()) {
            pResult.reset.push_back({step.description, outcome.to});
        } else if (outcome.kind != Outcome::Done) {
            pResult.stayed.push_back({key, outcome.reason});
        }
    }
}

// --- the run ----------------------------------------------------------------------------------
RemovalRun::RemovalRun(SpecialFolders folders, UserInterface* ui, HelperScripts* scripts,
                       LogLine log, StopLog stopLog)
    : pFolders(std::move(folders)), pUi(ui), pScripts(scripts), pLog(std::move(log)),
      pStopLog(std::move(stopLog)) {}

QString RemovalRun::FolderName() {
    return kRemovalFolderName;
}

QString RemovalRun::Destination() const {
    return pFolders.trash.Child(kRemovalFolderName).NativePath() + u'/';
}

RemovalResult RemovalRun::Run(const std::vector<std::shared_ptr<CAdwareRemovalAction>>& chosen) {
    pFamilies.clear();
    for (const auto& finding : chosen) {
        if (finding) {
            pFamilies << finding->AdwareName();
        }
    }
    try {
        return Execute(RemovalPlan::Of(chosen));
    } catch (const std::exception& error) {
        // A finding that could not tell its steps: nothing is done.
        RemovalResult result;
        result.destination = Destination();
        for (const auto& finding : chosen) {
            result.findings += finding ? 1 : 0;
        }
        result.error = RuntimeExceptionExtensions::Message(error);
        return result;
    }
}

RemovalResult RemovalRun::Execute(const RemovalPlan& plan) {
    // The families belong to the plan Run made; one made elsewhere has none.
    const QStringList families = std::exchange(pFamilies, {});
    if (families.size() == qsizetype(plan.findings.size())) {
        pFamilies = families;
    }
    RemovalResult result;
    result.destination = Destination();
    result.findings = static_cast<int>(plan.findings.size());
    for (size_t finding = 0; finding < plan.findings.size(); ++finding) {
        for (const RemovalStep& step : plan.findings[finding].steps) {
            result.outcomes.push_back(
                {static_cast<int>(finding), step,
                 StepOutcome::Of(StepOutcome::Kind::NotRun,
                                 QStringLiteral("the removal stopped before it"))});
        }
    }
    Execution execution(*this, plan, result);
    pFamilies.clear();
    try {
        execution.FindingSteps();
        execution.RemoveFiles();
    } catch (const std::exception& error) {
        result.error = RuntimeExceptionExtensions::Message(error);
    } catch (...) {
        result.error = QStringLiteral("Unknown error removing adware.");
    }
    execution.CopyRepeatedOutcomes();
    execution.WriteJournal();
    execution.Summarize();
    return result;
}
