// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Every external program runs through here. A child has no terminal (it leads a session of its
// own and reads /dev/null or the bytes it is given), so a tool that would ask something on the
// terminal (unzip wanting a password) fails at once instead of waiting for an answer nobody sees.
// It gets a time-out, after which its whole process group is ended, so neither a tool that never
// finishes (a catastrophic pattern in egrep, an unpacker that loops) nor anything it started
// outlives the run.
namespace ChildProcess {

struct Result {
    QByteArray standardOutput; // with standard error as well when the channels were merged
    QByteArray standardError;
    int exitCode = -1;     // -1 when the child crashed, was ended or could not start
    bool started = false;  // false when the program could not be started at all
    bool timedOut = false; // true when the time-out ended it
    QString errorText;     // what went wrong when it could not start
};

struct Options {
    QStringList arguments;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    bool mergeChannels = false;
    // Seconds; 0 takes CommandTimeoutSeconds().
    int timeoutSeconds = 0;
    // Ends what is left of the child's process group when the child itself has finished (for
    // commands that never mean to leave anything running behind them).
    bool endGroupOnExit = false;
    // What the child reads on its standard input; /dev/null when null.
    QByteArray standardInput;
};

// The time-out of ordinary commands: PURGEWELL_COMMAND_TIMEOUT seconds when that is set to a
// positive number, 10 otherwise (unpacking or searching one extension takes a second or two).
int CommandTimeoutSeconds();
// The time-out of the helper scripts that may wait for the user (an administrator prompt, a mail
// application): PURGEWELL_PROMPT_TIMEOUT seconds when set, 600 otherwise.
int PromptTimeoutSeconds();

// The most output kept of one child; the rest is read and dropped so the child never blocks.
constexpr qsizetype kOutputCap = 8 * 1024 * 1024;

// Runs `program` synchronously. A time-out writes a console line naming `description` (the
// command line, or the program when empty).
Result Run(const QString& program, const Options& options, const QString& description = {});

} // namespace ChildProcess
