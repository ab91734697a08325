#include "platform/Shell.h"

#include <QProcess>

ShellResult Shell::Run(const QString& commandLine) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine});
    ShellResult result;
    if (!process.waitForStarted(-1)) {
        result.exitCode = 127;
        return result;
    }
    process.waitForFinished(-1);
    result.output = QString::fromUtf8(process.readAll());
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}
