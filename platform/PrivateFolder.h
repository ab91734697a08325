// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileItem.h"

#include <QString>

// The program writes its own files (the signatures, the home lock, the scan log) only into a folder
// of the user in use. A folder that adware (or another user) controls is never used: a symbolic
// link there would turn those writes into writes wherever the link points.
namespace PrivateFolder {

// The folder `relative` below `home` when every folder from `home` down to it is a real folder
// (never a symbolic link) owned by the user in use; any mode is accepted, a missing folder is made
// (the last with mode 0700). Otherwise the fresh private folder of this run, with a console line
// naming the folder by `role` ("The application folder").
FileItem OwnBelow(const FileItem& home, const QString& relative, const QString& role);
// OwnBelow for a run that only reads the home: nothing is made. A missing folder on the way gives
// the path as it would be, in which nothing exists.
FileItem OwnBelowIfThere(const FileItem& home, const QString& relative, const QString& role);

// The fresh private folder of this run (mkdtemp in the system's temporary folder), made on first
// use and removed, with whatever is left in it, when the program ends. Writes a console line
// that gives `reason` and names the folder, once a run for each reason. Nil when it cannot be made.
FileItem FreshForThisRun(const QString& reason);

} // namespace PrivateFolder
