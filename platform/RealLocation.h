// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/SpecialFolders.h"

#include <QString>

// Where a path really leads. Adware controls the folders it plants in: a folder on the way may be
// a symbolic link, and a path from outside may climb with "..". What the program shows, reads and
// moves is decided by the real location, never by how the path is spelled.
namespace RealLocation {
// The real location of an absolute path: every folder on the way resolved (links and ".."), the
// last component kept as it is, so that a link there stays the link. A last component of "." or
// ".." is resolved too. Empty when a folder on the way does not exist.
QString Of(const QString& path);
// The folder's own real path, links followed; empty when it does not exist.
QString OfFolder(const QString& folderPath);
// True when the real location `realPath` lies strictly inside the real folder `realFolder`.
bool IsInside(const QString& realPath, const QString& realFolder);
// True for the folders that no finding may ever name, since moving one would take the user's
// whole home or system with it: the root folder, the home and every folder above it, the home's
// Library and the Trash. A link elsewhere that leads to one of them is not one of them.
bool IsProtectedFolder(const SpecialFolders& folders, const QString& path);
} // namespace RealLocation
