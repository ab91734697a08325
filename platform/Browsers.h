// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The browsers whose extensions Purgewell removes, and how each one shows in the process list of
// each system, for the question to quit them and for quitting them.
namespace Browsers {
enum class System { Mac, Linux };

struct Browser {
    QString name;             // as the user is told it: "Safari", "Google Chrome", "Brave Browser"
    QStringList processNames; // its processes' names; each is quit through the QuitApp script
};

// Safari, Google Chrome and Firefox, then the rest of the Chromium family (Chromium, Brave
// Browser, Microsoft Edge, Vivaldi, Arc, Yandex, Opera), in this order, as `system` names their
// processes. On the Mac these are the applications' names; Linux has no Safari and no Arc.
std::vector<Browser> Table(System system);
System ThisSystem();
// The command that lists the running processes' names, one a line.
QString ProcessListCommand();
// The names of `browser` that run, given the lines of the process list. On the Mac a line holds
// the executable's whole path, so a name counts when it stands in the path as the application
// (".../Opera.app/...") or the executable ("/Opera"); on Linux a line is the process name, cut by
// the kernel to 15 bytes, and must be that name exactly.
QStringList RunningProcessNames(const Browser& browser, const QStringList& processList,
                                System system);
} // namespace Browsers
