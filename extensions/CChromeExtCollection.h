// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/CBrowserExtCollection.h"
#include "extensions/CBrowserExtension.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

// One browser of the Chromium family: where it keeps its data on the Mac and on Linux, and how
// that is laid out. Every member names, packs and installs extensions as Chrome does.
struct ChromiumBrowser {
    QString name;         // as the user is told it, a row of Browsers::Table
    QString dataFolder;   // below "Application Support", in the user's and the machine's Library
    bool folderIsProfile; // the data folder is itself the one profile, not a folder of profiles
    // Its data folders on Linux, below the home; one starting with ".config/" lies below the
    // home's configuration folder (SpecialFolders::ConfigHome). Snap and flatpak places included.
    QStringList linuxFolders;
    // Its machine-wide folders of external extensions on Linux, absolute on the scanned system.
    QStringList machineExtensionFolders;
    // Its folder of policies on Linux (holding "managed" and "recommended"), absolute on the
    // scanned system; empty when it reads none.
    QString policyFolder;
    // Its bundle identifier on the Mac, which names its managed preferences.
    QString bundleId;
};

// One profile of a Chromium-family browser: its folder's name and the folder.
struct ChromiumProfile {
    QString name;
    FileItem folder;
};

// The installed extensions of one Chromium-family browser (Google Chrome unless another is
// given): the extension-id folders of each of its profiles (every data folder, the Mac's then
// Linux's, each profile in the order of the profiles' names), then the entries of the user's and
// the machine's "External Extensions" folders, then its machine-wide folders on Linux. A data
// folder or profile whose real location lies outside the home is not read.
class CChromeExtCollection : public CBrowserExtCollection {
public:
    explicit CChromeExtCollection(const SpecialFolders& folders);
    CChromeExtCollection(const SpecialFolders& folders, const ChromiumBrowser& browser);

    // Google Chrome first, then Chromium, Brave Browser, Microsoft Edge, Vivaldi, Arc, Yandex
    // and Opera.
    static const std::vector<ChromiumBrowser>& Family();
    const ChromiumBrowser& Browser() const { return pBrowser; }
    // Whether the browser has left a data folder in the home or the machine's Library.
    bool BrowserFound() const { return pBrowserFound; }
    // The profiles found, in the order their extensions are listed.
    const QList<ChromiumProfile>& Profiles() const { return pProfiles; }
    // Adds an extension that the browser registered from a folder outside the profile.
    void AddRegistered(const std::shared_ptr<CBrowserExtension>& extension);

protected:
    bool ShouldFileBeIgnored(const FileItem& item) const override;

private:
    // A folder whose entries are extensions, with the profile and the kind they get.
    struct Place {
        FileItem folder;
        QString profile;
        InstallKind kind;
    };

    // The steps of the constructor: the data folders and their profiles, the folders to list,
    // then their entries.
    QList<FileItem> DataFolders() const;
    void FindProfiles(const QList<FileItem>& dataFolders);
    QList<Place> PlacesToWalk() const;
    void ListExtensionsIn(const QList<Place>& places);

    ChromiumBrowser pBrowser;
    bool pBrowserFound = false;
    QList<ChromiumProfile> pProfiles;
};
