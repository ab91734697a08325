// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Processes.h"

#include "platform/RealLocation.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#if defined(Q_OS_LINUX)
#include <sys/syscall.h>
#elif defined(Q_OS_MACOS)
#include <libproc.h>
#endif

namespace {
// Whether `executable` (a real location) is the item `realItem` or lies inside it.
bool RunsFrom(const QString& executable, const QString& realItem) {
    // An empty executable, which is what an unreadable process gives, never matches, so a process
    // whose executable cannot be read is never counted as running from the item.
    return !executable.isEmpty() &&
           (executable == realItem || RealLocation::IsInside(executable, realItem));
}

#if defined(Q_OS_LINUX)
// Every entry of /proc whose name reads as a positive number is taken as a process id; names such
// as "self" fail the conversion and are skipped.
std::vector<qint64> AllProcesses() {
    std::vector<qint64> pids;
    const QStringList names =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool isNumber = false;
        const qint64 pid = name.toLongLong(&isNumber);
        if (isNumber && pid > 0) {
            pids.push_back(pid);
        }
    }
    return pids;
}

// /proc/PID belongs to the process's effective user.
bool OfUserInUse(qint64 pid) {
    struct stat info {};
    const QByteArray folder = "/proc/" + QByteArray::number(pid);
    return ::stat(folder.constData(), &info) == 0 && info.st_uid == ::geteuid();
}

QString ExecutableOnThisSystem(qint64 pid) {
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    // readlink writes no terminating null, so the length it returns is the whole name; a name that
    // fills the buffer may have been cut short and is rejected.
    char target[4096];
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    if (length <= 0 || length >= ssize_t(sizeof target)) {
        return {};
    }
    return QFile::decodeName(QByteArray(target, int(length)));
}

// The process is held by a pidfd first, then checked: once held, its id cannot name another.
// (Called through syscall: the C library's own declarations are not usable from C++ everywhere.)
bool SignalIfStillFrom(qint64 pid, const QString& realItem) {
    // Failing to get a handle (the process has ended, or the kernel has no pidfd) signals nothing.
    const int handle = int(::syscall(SYS_pidfd_open, pid_t(pid), 0U));
    if (handle < 0) {
        return false;
    }
    // The owner and executable are checked only after the handle is held, so the checks and the
    // signal concern the same process.
    const bool still = OfUserInUse(pid) && RunsFrom(ExecutableOnThisSystem(pid), realItem);
    const bool asked =
        still && ::syscall(SYS_pidfd_send_signal, handle, SIGTERM, nullptr, 0U) == 0;
    ::close(handle);
    return asked;
}
#elif defined(Q_OS_MACOS)
std::vector<qint64> AllProcesses() {
    // Called without a buffer, proc_listallpids gives how many processes there are; the second
    // call gets 64 spare slots for processes started in between.
    const int room = ::proc_listallpids(nullptr, 0);
    if (room <= 0) {
        return {};
    }
    std::vector<pid_t> found(size_t(room) + 64);
    const int count = ::proc_listallpids(found.data(), int(found.size() * sizeof(pid_t)));
    std::vector<qint64> pids;
    // The count is also held to the buffer's size, in case the call reports more than it wrote.
    for (int index = 0; index < count && size_t(index) < found.size(); ++index) {
        if (found[size_t(index)] > 0) {
            pids.push_back(found[size_t(index)]);
        }
    }
    return pids;
}

bool OfUserInUse(qint64 pid) {
    struct proc_bsdshortinfo info {};
    return ::proc_pidinfo(pid_t(pid), PROC_PIDT_SHORTBSDINFO, 0, &info,
                          PROC_PIDT_SHORTBSDINFO_SIZE) == PROC_PIDT_SHORTBSDINFO_SIZE &&
           info.pbsi_uid == ::geteuid();
}

QString ExecutableOnThisSystem(qint64 pid) {
    char path[PROC_PIDPATHINFO_MAXSIZE];
    const int length = ::proc_pidpath(pid_t(pid), path, sizeof path);
    return length > 0 ? QFile::decodeName(QByteArray(path, length)) : QString();
}

bool SignalIfStillFrom(qint64 pid, const QString& realItem) {
    // Without a pidfd, the checks are repeated just before kill.
    return OfUserInUse(pid) && RunsFrom(ExecutableOnThisSystem(pid), realItem) &&
           ::kill(pid_t(pid), SIGTERM) == 0;
}
#else
// On other systems no process is ever found, so RunningFrom gives nothing and AskToQuit gives 0.
std::vector<qint64> AllProcesses() {
    return {};
}
bool OfUserInUse(qint64) {
    return false;
}
QString ExecutableOnThisSystem(qint64) {
    return {};
}
bool SignalIfStillFrom(qint64, const QString&) {
    return false;
}
#endif
} // namespace

QString Processes::ExecutableOf(qint64 pid) {
    // Ids of zero or below are answered with an empty string without asking the system.
    return pid > 0 ? ExecutableOnThisSystem(pid) : QString();
}

std::vector<qint64> Processes::RunningFrom(const QString& path) {
    const QString realItem = path.isEmpty() ? QString() : RealLocation::Of(path);
    std::vector<qint64> running;
    // The root is refused: every executable lies inside it, so it would match every process of the
    // user.
    if (realItem.isEmpty() || realItem == u"/") {
        return running;
    }
    // The program's own process is left out, so it never asks itself to quit.
    const qint64 self = ::getpid();
    for (const qint64 pid : AllProcesses()) {
        if (pid != self && OfUserInUse(pid) && RunsFrom(ExecutableOf(pid), realItem)) {
            running.push_back(pid);
        }
    }
    return running;
}

int Processes::AskToQuit(const QString& path) {
    // The same real location RunningFrom resolved is worked out again here, so that each process
    // can be checked again at the moment it is signalled.
    const QString realItem = path.isEmpty() ? QString() : RealLocation::Of(path);
    int asked = 0;
    for (const qint64 pid : RunningFrom(path)) {
        if (SignalIfStillFrom(pid, realItem)) {
            ++asked;
        }
    }
    return asked;
}
