// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileItem.h"

#include <QString>

// The folder where archives are unpacked is one that only the user in use can reach, so nothing
// else can slip a link into it or read what is unpacked there. A folder that adware (or another
// user) controls is never used: a symbolic link there would turn the unpacking and the clean-up
// into writes and deletions wherever the link points.
namespace PrivateFolder {

// The folder `relative` below `home` when every folder from `home` down to it is a real folder
// (never a symbolic link) owned by the user in use and the last one has mode 0700; missing ones
// are made so. Otherwise a fresh private folder of this run, with a console line saying why.
FileItem Below(const FileItem& home, const QString& relative);

// The same walk for a folder of the program's own that others may read (the application's folder):
// any mode is accepted, a missing last folder is made with mode 0700. Otherwise the fresh private
// folder of this run, with a console line naming the folder by `role` ("The application folder").
FileItem OwnBelow(const FileItem& home, const QString& relative, const QString& role);
// OwnBelow for a run that only reads the home: nothing is made. A missing folder on the way gives
// the path as it would be, in which nothing exists.
FileItem OwnBelowIfThere(const FileItem& home, const QString& relative, const QString& role);

// `folder` again, checked as it stands now: made (mode 0700) when it has gone missing, and
// replaced by the fresh folder of this run when it is no longer a real folder of the user in use
// with mode 0700. Nil when neither can be had.
FileItem Checked(const FileItem& folder);

// The fresh private folder of this run (mkdtemp in the system's temporary folder), made on first
// use and removed, with whatever is left in it, when the program ends. Writes a console line
// that gives `reason` and names the folder, once a run for each reason. Nil when it cannot be made.
FileItem FreshForThisRun(const QString& reason);

// A new, empty folder inside `parent` whose name begins with `prefix` and ends in a suffix no
// other run or object uses (mode 0700). Nil when it cannot be made.
FileItem MakeUniqueFolder(const FileItem& parent, const QString& prefix);
// A new, empty file inside `parent` named `prefix` + a unique part + `suffix`, created
// exclusively (never an existing file or a link). Nil when it cannot be made.
FileItem MakeUniqueFile(const FileItem& parent, const QString& prefix, const QString& suffix);

} // namespace PrivateFolder
