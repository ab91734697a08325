// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramRun.h"

#include <QProcess>
#include <gtest/gtest.h>

ProgramRun RunProgram(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    // Standard input comes from the null device, so the program sees no terminal and reads end of
    // file at once rather than waiting at a prompt.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    ProgramRun run;
    // 120000 ms is the two-minute limit. On timeout the process is killed and reaped, and the run
    // keeps exitCode -1 with empty out and err.
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash gives -1, not the exit code Qt reports.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

ProgramRun RunCliProgram(const QStringList& arguments) {
    return RunProgram(QStringLiteral(PURGEWELL_BUNDLE_MACOS "/purgewell-cli"), arguments);
}
