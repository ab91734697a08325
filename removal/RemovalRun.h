// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/SpecialFolders.h"
#include "removal/RemovalJournal.h"
#include "removal/RemovalPlan.h"
#include "removal/RemovalResult.h"
#include "removal/RemovalsFolder.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CAdwareRemovalAction;
class HelperScripts;
class UserInterface;

// The removal run: it executes the plan of the chosen findings and tells what became of each
// step. In order: each finding's own steps (the launchd safeguard, unloading, stopping a user
// unit, quitting an application, the login item, the restart), then the browsers whose extensions
// or settings go are asked to quit (with the user's leave), the settings are reset, and every item
// moves into the removals folder in the Trash at once; only the items the user has no right to
// move go to the administrator's script. The lines it writes to the scan log go through `log`;
// `stopLog` closes the log once the record of what is about to move is complete.
class RemovalRun {
public:
    using LogLine = std::function<void(const QString&)>;
    using StopLog = std::function<void()>;

    // `ui` and `scripts` are not owned; both must be set by the time a plan runs.
    RemovalRun(SpecialFolders folders, UserInterface* ui, HelperScripts* scripts, LogLine log,
               StopLog stopLog);

    // The whole run over `chosen`: their plan, executed. An error that stops the run ends up in
    // the result, never raised; the user has been told the rest.
    RemovalResult Run(const std::vector<std::shared_ptr<CAdwareRemovalAction>>& chosen);
    // The same for a plan made elsewhere.
    RemovalResult Execute(const RemovalPlan& plan);

    // The removal folder in the Trash, with a trailing slash.
    QString Destination() const;
    // The name of the removal folder in the Trash.
    static QString FolderName();
    // Asks those of `browsers` (as Browsers::Table names them) that run to quit, in the table's
    // order, once the user agrees; none on a disk of another machine. False when the user
    // declined or the running ones could not be told.
    static bool AskBrowsersToQuit(const SpecialFolders& folders, UserInterface& ui,
                                  HelperScripts& scripts, const QStringList& browsers);
    // What tests put between the steps of the moves into the removal folder.
    void SetRemovalsFolderHooks(RemovalsFolder::Hooks hooks) { pHooks = std::move(hooks); }
    // The signatures' version written into the run's journal; 0 when not known.
    void SetSignaturesVersion(int version) { pSignaturesVersion = version; }

private:
    // One execution of a plan, step by step (RemovalRun.cpp).
    class Execution;

    SpecialFolders pFolders;
    UserInterface* pUi;
    HelperScripts* pScripts;
    LogLine pLog;
    StopLog pStopLog;
    RemovalsFolder::Hooks pHooks;
    int pSignaturesVersion = 0;
    // The adware name of each finding of the plan being run, for its journal.
    QStringList pFamilies;
};
