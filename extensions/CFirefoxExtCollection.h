// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/CBrowserExtCollection.h"

#include <QList>

// The installed Firefox extensions of the user: the entries of the user's Mozilla extension folder
// for Firefox and of the "extensions" folder of the first default profile.
class CFirefoxExtCollection : public CBrowserExtCollection {
public:
    explicit CFirefoxExtCollection(const SpecialFolders& folders);

private:
    // The steps of the constructor: the folders to list, then their entries.
    static void AddMozillaExtensionsFolder(const FileItem& library, QList<FileItem>& foldersToWalk);
    static void AddDefaultProfileExtensionsFolder(const FileItem& library,
                                                  QList<FileItem>& foldersToWalk);
    // The extensions listed before an error stay listed.
    void ListExtensionsIn(const QList<FileItem>& foldersToWalk);
};
