// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramRun.h"

#include "cli/Commands.h"
#include "platform/Console.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

ProgramRun RunProgram(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

ProgramRun RunCliProgram(const QStringList& arguments) {
    return RunProgram(QStringLiteral(PURGEWELL_BUNDLE_MACOS "/purgewell-cli"), arguments);
}

namespace {
// Points one of this process's descriptors elsewhere until destroyed.
class Redirection {
public:
    Redirection(int descriptor, int target) : pDescriptor(descriptor), pSaved(::dup(descriptor)) {
        ::dup2(target, descriptor);
    }
    ~Redirection() {
        ::dup2(pSaved, pDescriptor);
        ::close(pSaved);
    }
    Redirection(const Redirection&) = delete;
    Redirection& operator=(const Redirection&) = delete;

private:
    int pDescriptor;
    int pSaved;
};

QString ReadBack(QTemporaryFile& file) {
    file.seek(0);
    return QString::fromUtf8(file.readAll());
}
} // namespace

ProgramRun RunCli(const QStringList& arguments) {
    ProgramRun run;
    QTemporaryFile out;
    QTemporaryFile err;
    QFile input(QStringLiteral("/dev/null"));
    if (!out.open() || !err.open() || !input.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot capture the tool's output";
        return run;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    {
        const Redirection standardInput(STDIN_FILENO, input.handle());
        const Redirection standardOutput(STDOUT_FILENO, out.handle());
        const Redirection standardError(STDERR_FILENO, err.handle());
        run.exitCode = RunCommandLine(arguments, QStringLiteral(PURGEWELL_BUNDLE_RESOURCES));
        std::fflush(stdout);
        std::fflush(stderr);
    }
    // The commands keep their console lines off standard error; the tests' own go on showing.
    Console::SetEchoToStandardError(true);
    run.out = ReadBack(out);
    run.err = ReadBack(err);
    return run;
}
