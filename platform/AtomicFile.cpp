// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AtomicFile.h"

#include "platform/Clock.h"
#include "platform/Descriptor.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Names tried before giving up, for a copy or a temporary file whose name is already taken.
constexpr int kMaxAttempts = 100;
// The longest name a folder entry may have, in bytes.
constexpr qsizetype kMaxNameBytes = 255;

QString SystemReason(int number) {
    return QString::fromLocal8Bit(std::strerror(number));
}

#ifdef __APPLE__
const timespec& Modified(const struct stat& info) {
    return info.st_mtimespec;
}
const timespec& Changed(const struct stat& info) {
    return info.st_ctimespec;
}
#else
const timespec& Modified(const struct stat& info) {
    return info.st_mtim;
}
const timespec& Changed(const struct stat& info) {
    return info.st_ctim;
}
#endif

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The same file with the same contents, as far as the system tells.
bool Unchanged(const struct stat& before, const struct stat& now) {
    return before.st_dev == now.st_dev && before.st_ino == now.st_ino &&
           before.st_size == now.st_size && SameTime(Modified(before), Modified(now)) &&
           SameTime(Changed(before), Changed(now));
}

// The system's error number of a failed write of all `bytes`, or 0.
int WriteAll(int descriptor, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            ::write(descriptor, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return written < 0 ? errno : EIO;
        }
        done += written;
    }
    return 0;
}

// Up to `cap` bytes of the open file, one more to show a file beyond the cap. The system's error
// number, or 0.
int ReadUpTo(int descriptor, qint64 cap, QByteArray& content) {
    content.clear();
    char buffer[64 * 1024];
    while (content.size() <= cap) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        content.append(buffer, got);
    }
    return 0;
}

// Gives a file just created and still open the owner and group of `like`. The reason it failed,
// or nothing. Another owner than the file's would hand the file to someone else, so that is a
// failure; a group we cannot give is left as the folder gave it.
QString KeepOwner(int descriptor, const struct stat& like) {
    struct stat made {};
    if (::fstat(descriptor, &made) != 0) {
        return SystemReason(errno);
    }
    if ((made.st_uid != like.st_uid || made.st_gid != like.st_gid) &&
        ::fchown(descriptor, like.st_uid, like.st_gid) != 0 && made.st_uid != like.st_uid) {
        return QStringLiteral("its owner could not be kept (%1)").arg(SystemReason(errno));
    }
    return {};
}

// The permissions and contents of a file just created and still open, made durable; set after
// the owner, whose change clears the set-id bits. The system's error number, or 0.
int Fill(int descriptor, const QByteArray& bytes, mode_t mode) {
    if (::fchmod(descriptor, mode) != 0) {
        return errno;
    }
    if (const int error = WriteAll(descriptor, bytes); error != 0) {
        return error;
    }
    return ::fsync(descriptor) == 0 ? 0 : errno;
}

void SyncDescriptor(int folder) {
    ::fsync(folder);
}
} // namespace

bool AtomicFile::WriteNew(int folder, const QByteArray& name, const QByteArray& bytes,
                          mode_t mode) {
    const int descriptor = ::openat(folder, name.constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return false;
    }
    Descriptor file(descriptor);
    int error = Fill(descriptor, bytes, mode);
    if (const int closed = file.Close(); error == 0) {
        error = closed;
    }
    if (error != 0) {
        ::unlinkat(folder, name.constData(), 0);
        errno = error;
        return false;
    }
    return true;
}

void AtomicFile::SyncFolder(const QString& folder) {
    const int descriptor =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        SyncDescriptor(descriptor);
        ::close(descriptor);
    }
}

AtomicFile::AtomicFile(const QString& path) : pPath(path) {
    const QByteArray native = QFile::encodeName(path);
    const qsizetype slash = native.lastIndexOf('/');
    pFolderPath = slash < 0 ? QByteArray(".") : (slash == 0 ? QByteArray("/") : native.left(slash));
    pName = slash < 0 ? native : native.mid(slash + 1);
}

AtomicFile::~AtomicFile() {
    if (pFolder >= 0) {
        ::close(pFolder);
    }
    ForgetCopy();
}

bool AtomicFile::Fail(const QString& reason) {
    pError = reason;
    return false;
}

bool AtomicFile::FailWith(int number) {
    return Fail(SystemReason(number));
}

bool AtomicFile::OpenFolder() {
    if (pFolder >= 0) {
        return true;
    }
    if (pName.isEmpty() || pName == "." || pName == "..") {
        return Fail(QStringLiteral("it is not a file"));
    }
    // Links in the folders above are followed, as any path is (the Mac's /etc is one); only the
    // file itself must not be one.
    pFolder = ::open(pFolderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return pFolder >= 0 || FailWith(errno);
}

bool AtomicFile::Read(qint64 cap, QByteArray& content) {
    content.clear();
    pRead = false;
    if (!OpenFolder()) {
        return false;
    }
    struct stat item {};
    if (::fstatat(pFolder, pName.constData(), &item, AT_SYMLINK_NOFOLLOW) != 0) {
        return FailWith(errno);
    }
    if (S_ISLNK(item.st_mode)) {
        return Fail(QStringLiteral("it is a symbolic link"));
    }
    // A pipe or a device is not even opened: opening some of them waits or has effects.
    if (!S_ISREG(item.st_mode)) {
        return Fail(QStringLiteral("it is not a regular file"));
    }
    if (item.st_size > cap) {
        return Fail(QStringLiteral("it is larger than %1 bytes").arg(cap));
    }
    const int descriptor = ::openat(pFolder, pName.constData(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return errno == ELOOP ? Fail(QStringLiteral("it is a symbolic link")) : FailWith(errno);
    }
    Descriptor file(descriptor);
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0) {
        return FailWith(errno);
    }
    if (!S_ISREG(opened.st_mode) || opened.st_dev != item.st_dev || opened.st_ino != item.st_ino) {
        return Fail(QStringLiteral("it changed while it was being read"));
    }
    QByteArray bytes;
    if (const int error = ReadUpTo(descriptor, cap, bytes); error != 0) {
        return FailWith(error);
    }
    struct stat after {};
    if (::fstat(descriptor, &after) != 0) {
        return FailWith(errno);
    }
    if (!Unchanged(opened, after) || bytes.size() != opened.st_size) {
        return Fail(QStringLiteral("it changed while it was being read"));
    }
    pSeen = opened;
    pContent = bytes;
    pRead = true;
    content = bytes;
    return true;
}

bool AtomicFile::CheckWritable() {
    if (!OpenFolder()) {
        return false;
    }
    // Asked of the effective user, as the rename would be; no file is opened for it, so nothing
    // watching the file sees a write.
    if (::faccessat(pFolder, pName.constData(), W_OK, AT_EACCESS) != 0) {
        return FailWith(errno);
    }
    // The new file is made in the folder and renamed there.
    if (::faccessat(pFolder, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        return FailWith(errno);
    }
    return true;
}

QString AtomicFile::CopyName(int attempt) const {
    QString base = QFile::decodeName(pName);
    QString suffix;
    if (const qsizetype dot = base.lastIndexOf(u'.'); dot > 0) {
        suffix = base.mid(dot);
        base.truncate(dot);
    }
    QString mark;
    if (const QDateTime now = Clock::Now(); now.isValid()) {
        mark = u' ' + now.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    }
    if (attempt > 1) {
        mark += u' ' + QString::number(attempt);
    }
    // A long name is shortened so that the mark still fits in a folder entry.
    while (QFile::encodeName(base + mark + suffix).size() > kMaxNameBytes && base.size() > 1) {
        base.chop(base.back().isLowSurrogate() && base.size() > 2 ? 2 : 1);
    }
    return base + mark + suffix;
}

bool AtomicFile::CopyInto(const QString& folder, QString& copy) {
    copy.clear();
    if (!pRead) {
        return Fail(QStringLiteral("it has not been read"));
    }
    ForgetCopy();
    // The folder of copies must itself be a folder, not a link to one elsewhere.
    const int target = ::open(QFile::encodeName(folder).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (target < 0) {
        return FailWith(errno);
    }
    Descriptor targetFolder(target);
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        const QString name = CopyName(attempt);
        const QByteArray native = QFile::encodeName(name);
        const int descriptor = ::openat(target, native.constData(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor < 0 && errno == EEXIST) {
            continue;
        }
        if (descriptor < 0) {
            return FailWith(errno);
        }
        Descriptor file(descriptor);
        // The copy is the user's as the file was: given its owner where we may (as the
        // administrator), and its permissions, so a private file stays private.
        struct stat made {};
        if (::geteuid() == 0 && ::fstat(descriptor, &made) == 0 && made.st_uid != pSeen.st_uid) {
            [[maybe_unused]] const int ignored = ::fchown(descriptor, pSeen.st_uid, pSeen.st_gid);
        }
        int error = Fill(descriptor, pContent, pSeen.st_mode & 0777);
        if (const int closed = file.Close(); error == 0) {
            error = closed;
        }
        if (error != 0) {
            ::unlinkat(target, native.constData(), 0);
            return FailWith(error);
        }
        SyncDescriptor(target);
        pCopyFolder = ::dup(target);
        pCopyName = native;
        copy = folder + u'/' + name;
        return true;
    }
    return FailWith(EEXIST);
}

bool AtomicFile::RemoveCopy() {
    if (pCopyFolder < 0) {
        return true;
    }
    const bool removed = ::unlinkat(pCopyFolder, pCopyName.constData(), 0) == 0;
    if (removed) {
        SyncDescriptor(pCopyFolder);
    }
    ForgetCopy();
    return removed;
}

void AtomicFile::ForgetCopy() {
    if (pCopyFolder >= 0) {
        ::close(pCopyFolder);
    }
    pCopyFolder = -1;
    pCopyName.clear();
}

bool AtomicFile::StillAsRead() const {
    struct stat now {};
    return ::fstatat(pFolder, pName.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(now.st_mode) && Unchanged(pSeen, now);
}

bool AtomicFile::Replace(const QByteArray& bytes) {
    if (!pRead) {
        return Fail(QStringLiteral("it has not been read"));
    }
    if (!CheckWritable()) {
        return false;
    }
    QByteArray temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < kMaxAttempts && descriptor < 0; ++attempt) {
        temporary = '.' + pName.left(200) + '.' +
                    QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".new";
        descriptor = ::openat(pFolder, temporary.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor < 0 && errno != EEXIST) {
            return FailWith(errno);
        }
    }
    if (descriptor < 0) {
        return FailWith(EEXIST);
    }
    Descriptor file(descriptor);
    QString error = KeepOwner(descriptor, pSeen);
    if (const int filled = error.isEmpty() ? Fill(descriptor, bytes, pSeen.st_mode & 07777) : 0;
        filled != 0) {
        error = SystemReason(filled);
    }
    if (const int closed = file.Close(); error.isEmpty() && closed != 0) {
        error = SystemReason(closed);
    }
    // Checked as late as can be: a change the browser or the user made since the read would be
    // lost by the rename.
    if (error.isEmpty() && !StillAsRead()) {
        error = QStringLiteral("it changed while it was being edited");
    }
    if (error.isEmpty() &&
        ::renameat(pFolder, temporary.constData(), pFolder, pName.constData()) != 0) {
        error = SystemReason(errno);
    }
    if (!error.isEmpty()) {
        ::unlinkat(pFolder, temporary.constData(), 0);
        return Fail(error);
    }
    SyncDescriptor(pFolder);
    // What is there now is what the next change starts from.
    struct stat now {};
    pRead = ::fstatat(pFolder, pName.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    pSeen = now;
    pContent = bytes;
    return true;
}
