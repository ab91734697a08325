// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Shell.h"

#include "platform/ChildProcess.h"

ShellResult Shell::Run(const QString& commandLine) {
    ChildProcess::Options options;
    options.arguments = {QStringLiteral("-c"), commandLine};
    options.mergeChannels = true;
    options.endGroupOnExit = true;
    const ChildProcess::Result child =
        ChildProcess::Run(QStringLiteral("/bin/sh"), options, commandLine);
    ShellResult result;
    if (!child.started) {
        // 127 is the shell's own status for a command it could not find, so a shell that did not
        // start reads the same way to the caller.
        result.exitCode = 127;
        return result;
    }
    // The output is decoded as UTF-8. Because the channels were merged, it also holds the
    // command's error text.
    result.output = QString::fromUtf8(child.standardOutput);
    result.exitCode = child.exitCode;
    result.timedOut = child.timedOut;
    return result;
}
