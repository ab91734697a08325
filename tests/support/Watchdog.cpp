// SPDX-License-Identifier: GPL-3.0-or-later
#include "Watchdog.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// The processes whose parent is `parent`, read from /proc.
QList<pid_t> ChildrenOf(pid_t parent) {
    // Scans /proc for numeric entries, one per process. A process that ends between the listing
    // and the open of its stat file is skipped.
    QList<pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray line = stat.readAll();
        // The parent is the second field after the command name in parentheses.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toInt() == parent) {
            children << pid;
        }
    }
    return children;
}

// Each child is stopped first, so it cannot start new processes while its own children are
// gathered and killed depth-first. Only then is the child killed.
void KillDescendants(pid_t parent) {
    for (const pid_t child : ChildrenOf(parent)) {
        ::kill(child, SIGSTOP);
        KillDescendants(child);
        ::kill(child, SIGKILL);
    }
}
} // namespace

// Counts only the direct children of this process, not their descendants.
int ChildProcessCount() {
    return static_cast<int>(ChildrenOf(::getpid()).size());
}

// VmRSS is given in kB, so dividing by 1024 truncates to whole MB: "VmRSS:   204800 kB" gives 200.
// The result is 0 when the file cannot be read or has no such line.
long ResidentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
        }
    }
    return 0;
}

long PeakResidentMegabytes() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux, ru_maxrss is in kilobytes.
    return usage.ru_maxrss / 1024;
}

// Writing "5" to clear_refs asks the kernel to reset the peak resident size (VmHWM) to the current
// size. If the file cannot be opened, nothing changes.
void ResetPeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

// Reads VmHWM, the peak since the last reset. Without that line it falls back to the whole
// process's peak from getrusage.
long PeakResidentMegabytesSinceReset() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:")) {
                return line.mid(6).trimmed().split(' ').value(0).toLong() / 1024;
            }
        }
    }
    return PeakResidentMegabytes();
}

// RUSAGE_CHILDREN covers only descendants that have ended and been waited for, so a running child
// does not count yet.
long LargestChildMegabytes() {
    struct rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss / 1024;
}

// The limit is kept in kB, in a long, so the product does not overflow an int. The thread starts
// in the body, after every member has been initialised.
Watchdog::Watchdog(int seconds, int memoryLimitMb)
    : pSeconds(seconds), pMemoryLimitKb(long(memoryLimitMb) * 1024) {
    pThread = std::thread([this] { Watch(); });
}

Watchdog::~Watchdog() {
    {
        // Setting pStop under the mutex means Watch cannot check it and then begin waiting after
        // the notify, which would miss the notify.
        std::lock_guard<std::mutex> lock(pMutex);
        pStop = true;
    }
    // The notify wakes the thread at once instead of after up to 100 ms. The join must finish
    // before the members the thread uses are destroyed.
    pWake.notify_all();
    pThread.join();
}

void Watchdog::AddPipe(const QString& path) {
    // Watch reads pPipes while holding the same mutex.
    std::lock_guard<std::mutex> lock(pMutex);
    pPipes << path;
}

void Watchdog::Watch() {
    // The deadline counts from when the thread starts, not from when the test body begins.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(pSeconds);
    // The lock is held except while waiting, so AddPipe and the destructor get in only between
    // checks.
    std::unique_lock<std::mutex> lock(pMutex);
    while (!pStop) {
        // _Exit ends the process with code 3 without running destructors or atexit handlers.
        // Descendants are killed first so none outlive the test.
        if (ResidentMegabytes() * 1024 > pMemoryLimitKb) {
            std::fprintf(stderr, "Watchdog: the test grew past %ld MB; ending it\n",
                         pMemoryLimitKb / 1024);
            KillDescendants(::getpid());
            std::_Exit(3);
        }
        // Once past the deadline, every 100 ms pass kills any children started since and reopens
        // the pipes again. pFired keeps the message to a single print.
        if (std::chrono::steady_clock::now() >= deadline) {
            if (!pFired) {
                std::fprintf(stderr, "Watchdog: the test ran past %d seconds\n", pSeconds);
                pFired = true;
            }
            KillDescendants(::getpid());
            for (const QString& pipe : pPipes) {
                const int descriptor =
                    ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
                if (descriptor >= 0) {
                    ::close(descriptor);
                }
            }
        }
        // wait_for releases the mutex while waiting and returns after 100 ms or on the
        // destructor's notify.
        pWake.wait_for(lock, std::chrono::milliseconds(100));
    }
}
