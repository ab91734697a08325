// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ChildProcess.h"

#include "platform/Console.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <cerrno>
#include <csignal>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {
int SecondsFromEnvironment(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// Appends what the channel holds, up to the cap; the rest is dropped.
void Drain(QProcess& process, QProcess::ProcessChannel channel, QByteArray& into) {
    process.setReadChannel(channel);
    const QByteArray bytes = process.readAll();
    const qsizetype room = ChildProcess::kOutputCap - into.size();
    if (room > 0) {
        into.append(bytes.left(room));
    }
}

void DrainBoth(QProcess& process, const ChildProcess::Options& options,
               ChildProcess::Result& result) {
    if (!options.mergeChannels) {
        Drain(process, QProcess::StandardError, result.standardError);
    }
    // Standard output last, so that the next wait wakes up as soon as it has more.
    Drain(process, QProcess::StandardOutput, result.standardOutput);
}

void EndGroup(qint64 groupId) {
    if (groupId > 1) {
        ::kill(static_cast<pid_t>(-groupId), SIGKILL);
    }
}
} // namespace

int ChildProcess::CommandTimeoutSeconds() {
    return SecondsFromEnvironment("PURGEWELL_COMMAND_TIMEOUT", 10);
}

int ChildProcess::PromptTimeoutSeconds() {
    return SecondsFromEnvironment("PURGEWELL_PROMPT_TIMEOUT", 600);
}

ChildProcess::Result ChildProcess::Run(const QString& program, const Options& options,
                                       const QString& description) {
    Result result;
    const int seconds =
        options.timeoutSeconds > 0 ? options.timeoutSeconds : CommandTimeoutSeconds();

    QProcess process;
    process.setProcessEnvironment(options.environment);
    if (options.standardInput.isNull()) {
        process.setStandardInputFile(QProcess::nullDevice());
    }
    if (options.mergeChannels) {
        process.setProcessChannelMode(QProcess::MergedChannels);
    }
    process.setChildProcessModifier([] {
        // A session of its own: no controlling terminal, and a process group that can be ended
        // as a whole.
        ::setsid();
#ifdef __linux__
        // Ended with us should we be killed while it runs.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    });
    process.start(program, options.arguments);
    if (!process.waitForStarted(-1)) {
        result.errorText = process.errorString();
        return result;
    }
    result.started = true;
    const qint64 groupId = process.processId();
    if (!options.standardInput.isNull()) {
        // Written while the output is read below; a child that stops reading early just ends.
        process.write(options.standardInput);
        process.closeWriteChannel();
    }

    const QDeadlineTimer deadline(qint64(seconds) * 1000);
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            result.timedOut = true;
            break;
        }
        process.waitForReadyRead(int(qBound(qint64(1), deadline.remainingTime(), qint64(100))));
        DrainBoth(process, options, result);
    }
    if (result.timedOut) {
        EndGroup(groupId);
        process.waitForFinished(5000);
        Console::Write(
            QStringLiteral("Ended after %1 seconds without finishing: %2")
                .arg(QString::number(seconds), description.isEmpty() ? program : description));
    } else if (options.endGroupOnExit) {
        EndGroup(groupId);
    }
    DrainBoth(process, options, result);
    if (!result.timedOut && process.exitStatus() == QProcess::NormalExit) {
        result.exitCode = process.exitCode();
    }
    return result;
}
