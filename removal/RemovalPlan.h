// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/BrowserSetting.h"
#include "platform/FileIdentity.h"

#include <QString>
#include <memory>
#include <vector>

class CAdwareRemovalAction;

// One thing a removal does, settled from what the scan saw: it carries all that executing it
// needs, so nothing is looked up again in the scanner when it runs.
struct RemovalStep {
    enum class Kind {
        // Keeps the finding in place while launchd inserts the file at `path` into the programs it
        // starts (DYLD_INSERT_LIBRARIES): moving it would crash them. Refused when it does; the
        // finding's later steps are then not run.
        GuardInsertedLibrary,
        UnloadLaunchAgent, // "launchctl unload -w" the agent at `path`
        StopUserUnit,      // stop and disable the user unit `name`, while `path` is still `seen`
        QuitApplication,   // ask the application at `path` to quit, while it is still `seen`
        // The login item `name`: on the Mac through System Events; elsewhere the autostart entry
        // at `path` (one step per entry; none seen: no `path`), moved at once.
        RemoveLoginItem,
        Restart,         // the computer is to restart once the removal is done
        MoveItem,        // move the file or folder at `path`, only while it is still `seen`
        RemoveExtension, // the same, for a copy of an extension of `browser`
        ResetSetting,    // take the entry `source` out of its file while it holds `expected`
        EditPolicy,      // the same, for a policy's entry
    };

    Kind kind = Kind::MoveItem;
    QString path;        // the item, as the scan named it
    FileIdentity seen;   // what `path` was when the scan saw it
    QString name;        // the login item's or the user unit's name
    QString browser;     // as Browsers::Table names it; asked to quit before the step runs
    SettingSource source; // ResetSetting, EditPolicy
    QString expected;    // what the entry held at the scan, as its file writes it
    QString description; // the setting as the user is told it

    // Whether the step moves an item into the removals folder during the run's move.
    bool Moves() const { return kind == Kind::MoveItem || kind == Kind::RemoveExtension; }
    // Whether the step takes an entry out of a browser's settings or policies.
    bool Resets() const { return kind == Kind::ResetSetting || kind == Kind::EditPolicy; }

    static RemovalStep Move(const QString& path, const FileIdentity& seen);
    static RemovalStep Extension(const QString& browser, const QString& path,
                                 const FileIdentity& seen);
    static RemovalStep Setting(Kind kind, const QString& browser, const SettingSource& source,
                               const QString& expected, const QString& description);
};

// What became of one step.
struct StepOutcome {
    enum class Kind {
        Done,               // it was done; a reset gives the copy of its file in `to`
        Moved,              // the item is now at `to` (empty: it left its place, where to is unknown)
        Gone,               // nothing was at its path any more
        Refused,            // not done on purpose; `reason` says why
        Failed,             // the system would not; `reason` holds its words
        NeedsAdministrator, // the user has no right to move it, and it is still in its place
        NotRun,             // the run stopped or was declined before it; `reason` says why
        Skipped,            // an earlier step of its finding was refused; `reason` is that refusal
    };
    Kind kind = Kind::NotRun;
    QString to;
    QString reason;

    static StepOutcome Of(Kind kind, const QString& text = {});
};

// The chosen findings' steps, finding by finding, in the order the user's list gives them.
struct RemovalPlan {
    struct Finding {
        QString description; // as the detection list shows it
        std::vector<RemovalStep> steps;
    };
    std::vector<Finding> findings;

    // The plan of `chosen` (null entries skipped). What a finding raises while giving its steps
    // goes to the caller.
    static RemovalPlan Of(const std::vector<std::shared_ptr<CAdwareRemovalAction>>& chosen);
};
