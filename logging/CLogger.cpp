// SPDX-License-Identifier: GPL-3.0-or-later
#include "logging/CLogger.h"

#include "logging/MErrorLib.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Text.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int OpenForAppending(const QByteArray& path) {
    // Never through a link, and never waiting on a pipe that nobody reads.
    return ::open(path.constData(),
                  O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
}

// Opens the log for appending. Something that is not a plain file in its place (a link that
// would carry the lines to another file, a pipe, a device) is put aside and a new file made.
int OpenLogFile(const FileItem& logFile) {
    const QByteArray path = QFile::encodeName(logFile.NativePath());
    int descriptor = OpenForAppending(path);
    struct stat info {};
    if (descriptor >= 0 && ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)) {
        return descriptor;
    }
    if (descriptor >= 0) {
        ::close(descriptor);
    } else if (errno != ELOOP && errno != ENXIO && errno != ENODEV && errno != EWOULDBLOCK) {
        return -1;
    }
    if (::lstat(path.constData(), &info) != 0 || S_ISDIR(info.st_mode) ||
        ::unlink(path.constData()) != 0) {
        return -1;
    }
    Console::Write(QStringLiteral("Warning in CLogger.StartLogging : the scan log was not a plain "
                                  "file; a new file replaces it: ") +
                   Text::EscapeControls(logFile.NativePath()));
    descriptor = ::open(path.constData(),
                        O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return descriptor;
}
} // namespace

CLogger::CLogger(const FileItem& logFile) {
    if (!logFile) {
        MErrorLib::MErrRaiseException(
            QStringLiteral("Bad parameter passed to CLogger.Constructor : logFile = nil"));
    }
    pLogFile = logFile;
}

CLogger::CLogger(const QString& path) : pLogFile(path) {}

CLogger::~CLogger() {
    StopLogging();
}

int CLogger::StartLogging() {
    if (!pLogFile) {
        Console::Write(QStringLiteral("Error in CLogger.StartLogging : pLogFile = nil"));
        return 1;
    }
    auto stream = std::make_unique<QFile>();
    // Append to what earlier scans and runs wrote; create the file on the first line ever.
    const int descriptor = OpenLogFile(pLogFile);
    if (descriptor < 0 || !stream->open(descriptor, QIODevice::WriteOnly | QIODevice::Append,
                                        QFileDevice::AutoCloseHandle)) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        pLogOutputStream.reset();
        Console::Write(QStringLiteral("Error in CLogger.StartLogging : error opening stream"));
        return 2;
    }
    pLogOutputStream = std::move(stream);
    return 0;
}

void CLogger::StopLogging() {
    if (pLogOutputStream) {
        pLogOutputStream->close();
        pLogOutputStream.reset();
    }
}

int CLogger::Log(const QString& original) {
    if (!pLogOutputStream) {
        const int code = StartLogging();
        if (code != 0) {
            Console::Write(
                QStringLiteral("Error (%1) in CLogger.Log : unable to start logging").arg(code));
            return code;
        }
    }
    if (!pLogOutputStream) {
        Console::Write(
            QStringLiteral("Error in CLogger.Log : unknown error creating output stream"));
        return 3;
    }
    // One call, one line: a file name holding a line break must not write a line of its own.
    const QString text = Text::EscapeControls(original);
    const QDateTime now = Clock::Now();
    QByteArray line;
    int result = 0;
    if (!now.isValid()) {
        Console::Write(QStringLiteral("Error in CLogger.Log : unable to get Date object"));
        line = text.toUtf8();
        result = 4;
    } else {
        line = (now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(": ") + text)
                   .toUtf8();
    }
    line += '\n';
    // Each line goes to the file as it is written, so the order holds and nothing is lost if the
    // application ends without closing the log.
    if (pLogOutputStream->write(line) != line.size() || !pLogOutputStream->flush()) {
        Console::Write(
            QStringLiteral("Error (5) in CLogger.Log : %1").arg(pLogOutputStream->errorString()));
        return 5;
    }
    return result;
}

bool CLogger::LogFileExists() const {
    return pLogFile && pLogFile.Exists();
}
