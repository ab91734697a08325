// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>
#include <QtGlobal>

// A copy of the system's `sleep` placed at `path` and started from there: a process whose
// executable lies exactly at that path and whose name is the file's name (cut to 15 bytes as the
// kernel does), as an application's process would; a file already there is replaced. Ended, if it
// still runs, with the object.
class RunningCopy {
public:
    explicit RunningCopy(const QString& path);
    ~RunningCopy();
    RunningCopy(const RunningCopy&) = delete;
    RunningCopy& operator=(const RunningCopy&) = delete;

    bool Started() const { return pProcess.state() == QProcess::Running; }
    qint64 Pid() const { return pProcess.processId(); }
    // Whether it ends within `milliseconds`. A process that was asked to quit ends at once; one
    // that was not keeps sleeping for a minute, far longer than any wait here.
    bool EndsWithin(int milliseconds);

private:
    QProcess pProcess;
};

// The util-linux `flock` holding the lock on `file` (as any program of the user could), with its
// command in a process group of their own that ends with the object. Pid() is flock's own process,
// the one the system names as the holder.
class FlockHolder {
public:
    explicit FlockHolder(const QString& file);
    ~FlockHolder();
    FlockHolder(const FlockHolder&) = delete;
    FlockHolder& operator=(const FlockHolder&) = delete;

    bool Holding() const { return pHolding; }
    qint64 Pid() const { return pProcess.processId(); }
    // flock's executable, by its real location.
    static QString Executable();

private:
    QProcess pProcess;
    bool pHolding = false;
};
