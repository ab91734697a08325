// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

// The running processes of this machine, told apart by the executable each one runs. An
// application found on the disk is asked to quit through the processes that run a file inside it,
// never by a name: a name is anyone's to take, and a disk of another machine may carry an
// "sshd.app" as easily as an adware's.
namespace Processes {

// The executable that process `pid` runs, as the system names it (its real location); empty when
// it cannot be read: the process has ended, belongs to another user, or the system does not say.
QString ExecutableOf(qint64 pid);

// The processes of the user in use (the effective user) whose executable is the item at `path`
// or lies inside it (an application's folder), both by real location. A link in place of the item
// is not followed: nothing runs from inside a link's name. Empty where the system does not say.
std::vector<qint64> RunningFrom(const QString& path);

// Asks each process of RunningFrom(path) to quit with SIGTERM, the polite request. Each process is
// checked again once it is held (a pidfd on Linux), so that a process id freed and taken by
// another program meanwhile is never signalled. Gives how many were asked.
int AskToQuit(const QString& path);

} // namespace Processes
