// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line tool run in this process: only the cli tests link it (purgewell_test_support_cli),
// so that the other test programs stay clear of the front end.
#include "ProgramRun.h"

#include "cli/Commands.h"
#include "platform/Console.h"

#include <QFile>
#include <QTemporaryFile>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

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
