// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileItem.h"

#include <QString>
#include <functional>

// The exclusive hold of one Purgewell on a home folder while it changes things there (a removal,
// an update of the signatures): a lock on a file in the application's folder. A second Purgewell
// that wants it waits, and gives up after the time-out. The hold ends with the object, or with the
// process however it ends.
//
// Any process of the user can lock that file too, adware included. So the holder writes its
// process id and executable into the file once it holds the lock, and a Purgewell that gives up
// names the real holder (the process the system says holds the lock) unless that process is the
// Purgewell its record names. An elevated run on another user's home never reaches this file:
// the application's folder there is not its own, so it works in a private folder of its own
// (SpecialFolders::ApplicationFolder).
class HomeLock {
public:
    static constexpr int kDefaultTimeoutSeconds = 30;
    // The lock file's name in the application's folder.
    static QString LockFileName();
    // What the user is told when another Purgewell kept the lock for the whole time-out.
    static QString BusyMessage();
    // What the user is told when another program (process `pid`, running `executable`, empty
    // when it cannot be read) kept the lock for the whole time-out.
    static QString HeldByOtherProgramMessage(qint64 pid, const QString& executable);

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
    // After Acquire answered Busy: what the user is told, naming the holder when it is not a
    // Purgewell.
    QString BusyText() const { return pBusyText.isEmpty() ? BusyMessage() : pBusyText; }
    // Whether a holder in this process already has the home of `applicationFolder`, so that work
    // started under it (an update run by the update command) does not wait on its own process.
    static bool HeldInThisProcess(const FileItem& applicationFolder);
    void Release();

private:
    // Who holds the lock, as the user is to be told.
    QString DescribeHolder() const;

    FileItem pFile;
    int pDescriptor = -1;
    bool pHeld = false;
    QString pBusyText;
};
