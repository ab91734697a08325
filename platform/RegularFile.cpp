// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RegularFile.h"

#include "platform/Console.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The system's message for the error number, decoded from the local 8-bit encoding.
QString SystemError(int number) {
    return QString::fromLocal8Bit(std::strerror(number));
}
} // namespace

RegularFile::RegularFile(const QString& path, qint64 cap, LastLink lastLink, Oversize oversize)
    : pPath(path), pCap(cap) {
    const QByteArray native = QFile::encodeName(path);
    const bool refuseLink = lastLink == LastLink::Refused;
    // A device is not even opened when the path already shows it is no regular file: opening
    // some devices has effects of its own.
    struct stat info {};
    // lstat when links are refused, so a link at the end shows as not regular. A failed stat
    // settles nothing; the open below then reports the system's reason.
    const int found =
        refuseLink ? ::lstat(native.constData(), &info) : ::stat(native.constData(), &info);
    if (found == 0 && !S_ISREG(info.st_mode)) {
        Skip(QStringLiteral("not a regular file"));
        return;
    }
    // O_NOFOLLOW: a link put there since the check is refused too (ELOOP).
    const int descriptor = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                                          (refuseLink ? O_NOFOLLOW : 0));
    // With O_NOFOLLOW, ELOOP means the last component is a link, which counts as a skip, not an
    // error.
    if (descriptor < 0 && refuseLink && errno == ELOOP) {
        Skip(QStringLiteral("not a regular file"));
        return;
    }
    if (descriptor < 0) {
        pError = SystemError(errno);
        return;
    }
    // The descriptor's own type and size decide, since the path may have been swapped between the
    // stat and the open.
    if (::fstat(descriptor, &info) != 0) {
        pError = SystemError(errno);
        ::close(descriptor);
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(descriptor);
        Skip(QStringLiteral("not a regular file"));
        return;
    }
    // With ReadToCap an oversize file stays open; Read stops at the cap and sets TooLong.
    if (info.st_size > pCap && oversize == Oversize::Skipped) {
        ::close(descriptor);
        Skip(QStringLiteral("larger than %1 bytes").arg(pCap));
        return;
    }
    // Only a descriptor that passed every check is kept; each earlier return closed it or never
    // had one, so IsOpen stays false.
    pDescriptor = descriptor;
    pSize = info.st_size;
}

RegularFile::~RegularFile() {
    if (pDescriptor >= 0) {
        ::close(pDescriptor);
    }
}

void RegularFile::Skip(const QString& reason) {
    pSkipped = true;
    pError = reason;
    Console::Write(QStringLiteral("Skipped %1: %2").arg(pPath, reason));
}

QByteArray RegularFile::Read(qint64 count) {
    QByteArray bytes;
    if (pDescriptor < 0 || pAtEnd || count <= 0) {
        return bytes;
    }
    // One byte past the cap shows a file that grew beyond it.
    const qint64 wanted = qMin(count, pCap + 1 - pRead);
    // Example: cap 10, nothing read yet, count 1 MiB gives wanted 11.
    bytes.resize(wanted);
    qint64 got = 0;
    while (got < wanted) {
        const ssize_t n = ::read(pDescriptor, bytes.data() + got, size_t(wanted - got));
        // A read interrupted by a signal is simply retried.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero is the end of the file, a negative value an error whose reason is kept; either ends
        // reading for good.
        if (n <= 0) {
            if (n < 0) {
                pError = SystemError(errno);
            }
            pAtEnd = true;
            break;
        }
        got += n;
    }
    bytes.truncate(got);
    pRead += got;
    // Continuing the example: 11 bytes read leave pRead 11, so one byte is cut, pRead becomes 10
    // and the file is marked too long.
    if (pRead > pCap) {
        bytes.truncate(bytes.size() - (pRead - pCap));
        pRead = pCap;
        pTooLong = true;
        pAtEnd = true;
    }
    return bytes;
}

bool RegularFile::ReadAll(QByteArray& content) {
    content.clear();
    if (pDescriptor < 0) {
        return false;
    }
    // The size seen at open is only a hint; the file may have grown or shrunk since.
    content.reserve(pSize);
    // This ends, since Read sets pAtEnd at end of file, on an error, or at the cap.
    while (!pAtEnd) {
        content += Read(1024 * 1024);
    }
    // This can happen even when oversize files are skipped, if the file grew after the size check.
    if (pTooLong) {
        content.clear();
        Skip(QStringLiteral("larger than %1 bytes").arg(pCap));
        return false;
    }
    if (!pError.isEmpty()) {
        content.clear();
        return false;
    }
    return true;
}

bool RegularFile::ReadWhole(const QString& path, qint64 cap, QByteArray& content, QString& error,
                            LastLink lastLink) {
    // The default Oversize::Skipped applies, so a file larger than the cap is refused before any
    // read.
    RegularFile file(path, cap, lastLink);
    const bool ok = file.ReadAll(content);
    error = file.Error();
    return ok;
}
