// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/CBrowserExtCollection.h"
#include "extensions/CBrowserExtension.h"

#include <QList>
#include <memory>

class FirefoxAddonNames;

// The installed Firefox extensions: the entries of the user's Mozilla extension folders for
// Firefox (the Mac's and Linux's), of the "extensions" folder of the first default profile, then
// of the "extensions" folders of every other profile (see FirefoxProfiles), then of the machine's
// folders of Firefox add-ons. A proxy file (a text file in an extensions folder naming the folder
// of an add-on elsewhere) stands for the folder it names, read within the same bounds.
class CFirefoxExtCollection : public CBrowserExtCollection {
public:
    explicit CFirefoxExtCollection(const SpecialFolders& folders);

    // The profiles found (see FirefoxProfiles::List), read once with the extensions.
    const QList<FileItem>& Profiles() const { return pProfiles; }

private:
    // A folder of extensions, with the add-on names of the profile it belongs to (none for the
    // Mozilla folders), the profile's name and how its entries came to be there.
    struct Place {
        FileItem folder;
        std::shared_ptr<FirefoxAddonNames> addonNames;
        QString profile;
        InstallKind kind = InstallKind::ProfileFolder;
    };

    // The steps of the constructor: the folders to list, then their entries.
    void AddMozillaExtensionsFolders(QList<Place>& foldersToWalk) const;
    static void AddDefaultProfileExtensionsFolder(const FileItem& library,
                                                  QList<Place>& foldersToWalk);
    // Every profile but the default one taken before, each once.
    void AddOtherProfilesExtensionsFolders(QList<Place>& foldersToWalk);
    void AddMachineFolders(QList<Place>& foldersToWalk) const;
    // The extensions listed before an error stay listed.
    void ListExtensionsIn(const QList<Place>& foldersToWalk);
    // The add-on folder that a proxy file names, where it may be read; nil otherwise.
    FileItem ProxyTarget(const FileItem& proxy, const Place& place) const;

    QList<FileItem> pProfiles;
};
