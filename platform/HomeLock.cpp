// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/HomeLock.h"

#include "platform/Console.h"
#include "platform/Processes.h"
#include "platform/Text.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#if __has_include(<sys/sysmacros.h>)
#include <sys/sysmacros.h> // major() and minor() on Linux
#endif
#include <unistd.h>

QString HomeLock::LockFileName() {
    return QStringLiteral("Purgewell.lock");
}

QString HomeLock::BusyMessage() {
    return QStringLiteral("Another Purgewell is working on this home folder.") + Text::Gap() +
           QStringLiteral("It is removing adware or updating the adware signatures. Wait until "
                          "it has finished, then try again.");
}

QString HomeLock::HeldByOtherProgramMessage(qint64 pid, const QString& executable) {
    const QString program =
        executable.isEmpty() ? QStringLiteral("a program that cannot be read")
                             : Text::EscapeControls(executable);
    return QStringLiteral("Another program is holding this home folder: process %1 (%2).")
               .arg(pid)
               .arg(program) +
           Text::Gap() +
           QStringLiteral("Purgewell removes adware and updates the adware signatures only while "
                          "no other program holds the home folder. This one is not Purgewell, "
                          "and may be adware keeping itself from being removed. Quit it or end "
                          "that process, then try again.");
}

namespace {
// The lock files this process holds.
QSet<QString>& HeldLockFiles() {
    static QSet<QString> held;
    return held;
}

// A record is a process id and an executable path, one a line: a few hundred bytes at most.
constexpr qint64 kMaxRecordBytes = 8192;

// Process id and executable of the holder, written into the lock file once the lock is held.
QByteArray RecordOfThisProcess() {
    const qint64 pid = ::getpid();
    return QByteArray::number(pid) + '\n' + QFile::encodeName(Processes::ExecutableOf(pid)) + '\n';
}

void WriteRecord(int descriptor, const QByteArray& record) {
    if (::ftruncate(descriptor, 0) == 0 && !record.isEmpty()) {
        // A lock file that will not take the record only leaves the holder unnamed.
        [[maybe_unused]] const ssize_t written =
            ::pwrite(descriptor, record.constData(), size_t(record.size()), 0);
    }
}

struct Record {
    qint64 pid = 0;
    QString executable;
};

Record ReadRecord(int descriptor) {
    QByteArray bytes(kMaxRecordBytes, Qt::Uninitialized);
    const ssize_t length = ::pread(descriptor, bytes.data(), size_t(bytes.size()), 0);
    bytes.truncate(length > 0 ? qsizetype(length) : 0);
    const QList<QByteArray> lines = bytes.split('\n');
    Record record;
    bool isNumber = false;
    record.pid = lines.value(0).toLongLong(&isNumber);
    if (!isNumber || lines.size() < 2) {
        return {};
    }
    record.executable = QFile::decodeName(lines.at(1));
    return record;
}

// The process that the system says holds a lock on the file open as `descriptor`, from
// /proc/locks ("1: FLOCK  ADVISORY  WRITE 4242 08:01:131074 0 EOF", the device's numbers in
// hexadecimal; a waiter's line carries "->"); 0 when none is listed.
qint64 HolderOf(int descriptor) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        return 0;
    }
    const QByteArray file = QByteArray::number(major(info.st_dev), 16).rightJustified(2, '0') +
                            ':' + QByteArray::number(minor(info.st_dev), 16).rightJustified(2, '0') +
                            ':' + QByteArray::number(quint64(info.st_ino));
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // The list of a busy machine is a few thousand lines; it is never read past a cap.
    const QList<QByteArray> lines = locks.read(4 * 1024 * 1024).split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields.at(1) != "->" && fields.at(5) == file) {
            return fields.at(4).toLongLong();
        }
    }
    return 0;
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
            pBusyText.clear();
            HeldLockFiles().insert(pFile.NativePath());
            WriteRecord(pDescriptor, RecordOfThisProcess());
            return Outcome::Held;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return Outcome::NoLockFile;
        }
        if (waited.elapsed() >= qint64(timeoutSeconds) * 1000) {
            pBusyText = DescribeHolder();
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
            WriteRecord(pDescriptor, {});
            ::flock(pDescriptor, LOCK_UN);
        }
        ::close(pDescriptor);
    }
    pDescriptor = -1;
    pHeld = false;
}

QString HomeLock::DescribeHolder() const {
    const qint64 holder = HolderOf(pDescriptor);
    if (holder <= 0) {
        return BusyMessage(); // the system does not say (or the holder has just let go)
    }
    const QString executable = Processes::ExecutableOf(holder);
    // A Purgewell wrote its own record once it held the lock: the record names the holder and the
    // executable it runs. Anything else holding the file is named.
    const Record record = ReadRecord(pDescriptor);
    const bool purgewell = holder == ::getpid() ||
                           (record.pid == holder && !executable.isEmpty() &&
                            record.executable == executable);
    if (purgewell) {
        return BusyMessage();
    }
    Console::Write(QStringLiteral("Error in HomeLock.Acquire : %1 is held by process %2 (%3)")
                       .arg(Text::EscapeControls(pFile.NativePath()))
                       .arg(holder)
                       .arg(Text::EscapeControls(executable)));
    return HeldByOtherProgramMessage(holder, executable);
}
