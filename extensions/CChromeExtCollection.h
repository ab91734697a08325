// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/CBrowserExtCollection.h"

#include <QList>
#include <QString>
#include <vector>

// One browser of the Chromium family: where it keeps its data on the Mac and how that is laid
// out. Every member names, packs and installs extensions as Chrome does.
struct ChromiumBrowser {
    QString name;         // as the user is told it, a row of Browsers::Table
    QString dataFolder;   // below "Application Support", in the user's and the machine's Library
    bool folderIsProfile; // the data folder is itself the one profile, not a folder of profiles
};

// The installed extensions of one Chromium-family browser (Google Chrome unless another is
// given): the extension-id folders of each of its profiles, in the order of the profiles'
// names, then the entries of the user's and the machine's "External Extensions" folders.
class CChromeExtCollection : public CBrowserExtCollection {
public:
    explicit CChromeExtCollection(const SpecialFolders& folders);
    CChromeExtCollection(const SpecialFolders& folders, const ChromiumBrowser& browser);

    // Google Chrome first, then Chromium, Brave Browser, Microsoft Edge, Vivaldi, Arc, Yandex
    // and Opera.
    static const std::vector<ChromiumBrowser>& Family();
    const ChromiumBrowser& Browser() const { return pBrowser; }
    // Whether the browser has left its data folder in the user's or the machine's Library.
    bool BrowserFound() const { return pBrowserFound; }

protected:
    bool ShouldFileBeIgnored(const FileItem& item) const override;

private:
    // The steps of the constructor: the folders to list, then their entries.
    QList<FileItem> FoldersToWalk() const;
    // Stage 1: the profiles' extension folders; 2: the user's "External Extensions"; 3: the
    // machine's.
    QList<FileItem> StageFolders(int stage) const;
    // The "Extensions" folders of the browser's profiles in the user's Library.
    QList<FileItem> ProfileExtensionFolders() const;
    void ListExtensionsIn(const QList<FileItem>& foldersToWalk);

    ChromiumBrowser pBrowser;
    bool pBrowserFound = false;
};
