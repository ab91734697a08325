// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/HomeLock.h"

#include "platform/Console.h"
#include "platform/Text.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString HomeLock::LockFileName() {
    return QStringLiteral("Purgewell.lock");
}

QString HomeLock::BusyMessage() {
    return QStringLiteral("Another Purgewell is working on this home folder.") + Text::Gap() +
           QStringLiteral("It is removing adware or updating the adware signatures. Wait until "
                          "it has finished, then try again.");
}

namespace {
// The lock files this process holds.
QSet<QString>& HeldLockFiles() {
    static QSet<QString> held;
    return held;
}
} // namespace

HomeLock::HomeLock(const FileItem& applicationFolder)
    : pFile(applicationFolder ? applicationFolder.Child(LockFileName()) : FileItem()) {}

bool HomeLock::HeldInThisProcess(const FileItem& applicationFolder) {
    return applicationFolder &&
           HeldLockFiles().contains(applicationFolder.Child(LockFileName()).NativePath());
}

HomeLock::~HomeLock() {
    Release();
}

HomeLock::Outcome HomeLock::Acquire(int timeoutSeconds, const std::function<void()>& whileWaiting) {
    if (IsHeld()) {
        return Outcome::Held;
    }
    if (!pFile) {
        Console::Write(QStringLiteral("Error in HomeLock.Acquire : no application folder to lock"));
        return Outcome::NoLockFile;
    }
    if (pDescriptor < 0) {
        // Never through a link: the lock file is this program's own, in its own folder.
        pDescriptor = ::open(QFile::encodeName(pFile.NativePath()).constData(),
                             O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
        if (pDescriptor < 0) {
            Console::Write(
                QStringLiteral("Error in HomeLock.Acquire : cannot open the lock file ") +
                Text::EscapeControls(pFile.NativePath()));
            return Outcome::NoLockFile;
        }
    }
    QElapsedTimer waited;
    waited.start();
    while (true) {
        if (::flock(pDescriptor, LOCK_EX | LOCK_NB) == 0) {
            pHeld = true;
            HeldLockFiles().insert(pFile.NativePath());
            return Outcome::Held;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return Outcome::NoLockFile;
        }
        if (waited.elapsed() >= qint64(timeoutSeconds) * 1000) {
            return Outcome::Busy;
        }
        if (whileWaiting) {
            whileWaiting();
        }
        QThread::msleep(100);
    }
}

void HomeLock::Release() {
    if (pHeld) {
        HeldLockFiles().remove(pFile.NativePath());
    }
    if (pDescriptor >= 0) {
        if (pHeld) {
            ::flock(pDescriptor, LOCK_UN);
        }
        ::close(pDescriptor);
    }
    pDescriptor = -1;
    pHeld = false;
}
