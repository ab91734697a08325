// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileItem.h"

#include <QString>
#include <functional>

// The exclusive hold of one Purgewell on a home folder while it changes things there (a removal,
// an update of the signatures): a lock on a file in the application's folder. A second Purgewell
// that wants it waits, and gives up after the time-out. The hold ends with the object, or with the
// process however it ends.
class HomeLock {
public:
    static constexpr int kDefaultTimeoutSeconds = 30;
    // The lock file's name in the application's folder.
    static QString LockFileName();
    // What the user is told when another Purgewell kept the lock for the whole time-out.
    static QString BusyMessage();

    explicit HomeLock(const FileItem& applicationFolder);
    ~HomeLock();
    HomeLock(const HomeLock&) = delete;
    HomeLock& operator=(const HomeLock&) = delete;

    enum class Outcome {
        Held,      // this object holds the lock
        Busy,      // another holder kept it for the whole time-out
        NoLockFile // the lock file cannot be opened (no application folder, a link in its place)
    };

    // Takes the lock, waiting up to `timeoutSeconds` while another holder has it; `whileWaiting`
    // runs between tries (the desktop application keeps its windows painted there).
    Outcome Acquire(int timeoutSeconds = kDefaultTimeoutSeconds,
                    const std::function<void()>& whileWaiting = {});
    bool IsHeld() const { return pHeld; }
    // Whether a holder in this process already has the home of `applicationFolder`, so that work
    // started under it (an update run by the update command) does not wait on its own process.
    static bool HeldInThisProcess(const FileItem& applicationFolder);
    void Release();

private:
    FileItem pFile;
    int pDescriptor = -1;
    bool pHeld = false;
};
