// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "removal/RemovalPlan.h"

#include <QString>
#include <vector>

// One finding of a scan: a file or folder, a login item or a set of browser extensions. Whether
// its target exists is settled when it is made; its flags say how it is to be removed, and its
// steps what removing it does.
class CAdwareRemovalAction {
public:
    // What a finding is, for front ends that show or count findings by kind.
    enum class Kind { File, Login, Extension, Setting };

    virtual ~CAdwareRemovalAction() = default;

    virtual Kind kind() const = 0;
    // The kind as the front ends' JSON and the watch's lines name it: "file", "login",
    // "extension" or "setting".
    static QString KindName(Kind kind);

    bool CheckLaunchd() const { return pCheckLaunchd; }
    void CheckLaunchd(bool value) { pCheckLaunchd = value; }
    bool NeedsRestart() const { return pNeedsRestart; }
    void NeedsRestart(bool value) { pNeedsRestart = value; }
    bool NeedsUnloading() const { return pNeedsUnloading; }
    void NeedsUnloading(bool value) { pNeedsUnloading = value; }
    bool IsOptional() const { return pIsOptional; }
    void IsOptional(bool value) { pIsOptional = value; }
    // Set when the test that confirms the finding could not read all it had to (a file past the
    // content cap, or past the scan's byte budget): the finding is shown for the user to review,
    // never taken for clean, and never removed unless the user picks it.
    bool NeedsReview() const { return pNeedsReview; }
    void NeedsReview(bool value) { pNeedsReview = value; }
    // The name of the application that the signature says is to quit before its item moves. The
    // name only says that it runs: its processes are found by where their executables lie (inside
    // the item found), never by this name.
    QString QuitProcess() const { return pQuitProcess; }
    void QuitProcess(const QString& value) { pQuitProcess = value; }

    virtual bool Exists() const { return false; }
    // One line naming the finding, for the detection list and the scan log.
    virtual QString Description() const { return {}; }
    // What removing it does, from what the scan saw (see RemovalRun). Empty: nothing to do.
    virtual std::vector<RemovalStep> Steps() const = 0;

    QString AdwareName() const { return pAdwareName; }

protected:
    explicit CAdwareRemovalAction(const QString& adwareName);

    QString pAdwareName;
    bool pCheckLaunchd = false;
    bool pNeedsUnloading = false;
    bool pNeedsRestart = false;
    bool pIsOptional = false;
    bool pNeedsReview = false;
    QString pQuitProcess;
};
