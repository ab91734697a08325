// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/CBrowserExtCollection.h"

#include <QList>
#include <memory>

class FirefoxAddonNames;

// The installed Firefox extensions of the user: the entries of the user's Mozilla extension folder
// for Firefox, of the "extensions" folder of the first default profile, then of the "extensions"
// folders of every other profile (see FirefoxProfiles).
class CFirefoxExtCollection : public CBrowserExtCollection {
public:
    explicit CFirefoxExtCollection(const SpecialFolders& folders);

private:
    // A folder of extensions, with the add-on names of the profile it belongs to (none for the
    // Mozilla folder).
    struct Place {
        FileItem folder;
        std::shared_ptr<FirefoxAddonNames> addonNames;
    };

    // The steps of the constructor: the folders to list, then their entries.
    static void AddMozillaExtensionsFolder(const FileItem& library, QList<Place>& foldersToWalk);
    static void AddDefaultProfileExtensionsFolder(const FileItem& library,
                                                  QList<Place>& foldersToWalk);
    // Every profile but the default one taken before, each once.
    void AddOtherProfilesExtensionsFolders(QList<Place>& foldersToWalk) const;
    // The extensions listed before an error stay listed.
    void ListExtensionsIn(const QList<Place>& foldersToWalk);
};
