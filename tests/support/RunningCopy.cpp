// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunningCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <csignal>
#include <unistd.h>

RunningCopy::RunningCopy(const QString& path) {
    // Resolving links copies the real executable rather than a link to it. An empty result means
    // sleep was not found.
    const QString sleep =
        QFileInfo(QStandardPaths::findExecutable(QStringLiteral("sleep"))).canonicalFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path); // a stand-in planted there is replaced by the program that runs
    // With no sleep or a failed copy, nothing starts and Started() stays false.
    if (sleep.isEmpty() || !QFile::copy(sleep, path)) {
        return;
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ExeOwner);
    pProcess.start(path, {QStringLiteral("60")});
    pProcess.waitForStarted(10000);
}

RunningCopy::~RunningCopy() {
    // A copy still sleeping is killed and reaped, so no child outlives the test.
    if (pProcess.state() != QProcess::NotRunning) {
        pProcess.kill();
        pProcess.waitForFinished(10000);
    }
}

bool RunningCopy::EndsWithin(int milliseconds) {
    // The state check matters because waitForFinished answers false for a process that is not
    // running. A copy that already ended counts as ended.
    return pProcess.state() == QProcess::NotRunning || pProcess.waitForFinished(milliseconds);
}

QString FlockHolder::Executable() {
    return QFileInfo(QStandardPaths::findExecutable(QStringLiteral("flock"))).canonicalFilePath();
}

FlockHolder::FlockHolder(const QString& file) {
    // In the child, setpgid(0, 0) makes flock lead a group whose id is its own pid. sh and sleep
    // inherit that group.
    pProcess.setChildProcessModifier([] { ::setpgid(0, 0); });
    pProcess.start(Executable(), {file, QStringLiteral("sh"), QStringLiteral("-c"),
                                  QStringLiteral("echo held; exec sleep 60")});
    // flock starts its command only once it holds the lock.
    pHolding = pProcess.waitForReadyRead(10000) && pProcess.readAll().startsWith("held");
}

FlockHolder::~FlockHolder() {
    if (pProcess.state() != QProcess::NotRunning) {
        ::kill(-pid_t(pProcess.processId()), SIGKILL);
        pProcess.waitForFinished(10000);
    }
}
