// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileIdentity.h"
#include "platform/FileItem.h"

#include <QString>

class RemovalContext;

// One finding of a scan: a file or folder, a login item or a set of browser extensions. Whether
// its target exists is settled when it is made; its flags say how it is to be removed.
class CAdwareRemovalAction {
public:
    // What a finding is, for front ends that show or count findings by kind.
    enum class Kind { File, Login, Extension, Setting };

    virtual ~CAdwareRemovalAction() = default;

    virtual Kind kind() const = 0;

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
    // Prepares the removal and hands what is to be moved to the removal list.
    virtual void Remove() {}
    // Why the last Remove() left the finding where it is, as told to the user; empty when it
    // went ahead.
    QString Problem() const { return pProblem; }
    // Whether the last Remove() asked for a restart once the removal is done.
    bool RestartRequested() const { return pRestartRequested; }

    QString AdwareName() const { return pAdwareName; }

protected:
    CAdwareRemovalAction(RemovalContext& context, const QString& adwareName);
    // Hands a file to the scanner's list of files to remove.
    void RemoveFile(const FileItem& file);
    // The same, for a file that is to move only while it is still the item `seen` by the scan.
    void RemoveFile(const FileItem& file, const FileIdentity& seen);
    // Asks the processes running from `application` (an application's folder, or a program file)
    // to quit, while it is still the item `seen` by the scan. Only processes of this machine whose
    // executable lies inside it are asked, never a process by its name; and none at all when the
    // scan looks at a disk of another machine (--system-root), whose programs do not run here.
    void QuitApplication(const FileItem& application, const FileIdentity& seen);

    RemovalContext& pContext;
    QString pAdwareName;
    bool pCheckLaunchd = false;
    bool pNeedsUnloading = false;
    bool pNeedsRestart = false;
    bool pIsOptional = false;
    bool pNeedsReview = false;
    QString pQuitProcess;
    QString pProblem;
    bool pRestartRequested = false;
};
