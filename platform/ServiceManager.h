// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileItem.h"

#include <QString>

// The user's own service manager (systemd's instance for the user). A unit file planted in the
// home keeps its service running after the file has gone, and an enabled unit whose file moved
// leaves its links and a failed unit behind, so the unit is stopped and disabled before its file
// moves, as a launch agent is unloaded.
namespace ServiceManager {

// The folder of `home` where the user's own unit files lie.
QString UserUnitFolder(const FileItem& home);

// Whether `home` is the home of the user running the program: the same real folder as the home
// the program cleans when given none, and owned by the effective user. `systemctl --user` reaches
// the running user's units only, so another user's home, or a disk read with --home, has none of
// its units running here; and a program started as root with a user's HOME must not reach root's
// own units in that user's name.
bool IsRunningUsersHome(const FileItem& home);

// The unit that `file` is when it really lies directly in the unit folder of `home` (by its real
// location, a link on the way decides) and `home` is the running user's own. Empty otherwise.
QString UserUnitOf(const FileItem& home, const FileItem& file);

// Stops and disables the running user's unit `unitName` with
// "systemctl --user disable --now -- NAME". Only a plain file name is taken (no '/', no leading
// '-'). False, with a console line, when the name is refused or systemctl fails (no systemd, no
// user instance running): the file moves all the same.
bool DisableUserUnit(const QString& unitName);

// Enables and starts the running user's unit `unitName` ("systemctl --user enable --now -- NAME");
// false, with a console line, when refused or when systemctl fails. The Mac build: false (its
// LaunchAgent is the platform's own).
bool EnableUserUnit(const QString& unitName);
// Whether the running user's unit `unitName` is enabled ("systemctl --user is-enabled").
bool IsUserUnitEnabled(const QString& unitName);

} // namespace ServiceManager
