#include "logging/CLogger.h"

#include "logging/MErrorLib.h"
#include "platform/Clock.h"
#include "platform/Console.h"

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
    auto stream = std::make_unique<QFile>(pLogFile.NativePath());
    // Append to what earlier scans and runs wrote; create the file on the first line ever.
    if (!stream->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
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

int CLogger::Log(const QString& text) {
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
