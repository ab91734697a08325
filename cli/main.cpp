// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Commands.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("purgewell-cli"));
    // mid(1) drops the program's own name, so the commands see only the user's arguments.
    return RunCommandLine(QCoreApplication::arguments().mid(1));
}
