#pragma once

#include <QString>

// One command line run synchronously through /bin/sh as the current user.
struct ShellResult {
    QString output; // standard output and standard error together, as the command wrote them
    int exitCode = -1;
};

class Shell {
public:
    static ShellResult Run(const QString& commandLine);
};
