// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// One command line run synchronously through /bin/sh as the current user, with no terminal and
// within the command time-out (see ChildProcess).
struct ShellResult {
    QString output;    // standard output and standard error together, as the command wrote them
    int exitCode = -1; // -1 when the command crashed or was ended by the time-out
    bool timedOut = false;
};

class Shell {
public:
    static ShellResult Run(const QString& commandLine);
};
