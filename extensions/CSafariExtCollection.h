// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/CBrowserExtCollection.h"

#include <QStringList>

// The installed Safari extensions of the user: the ".safariextz" archives of
// ~/Library/Safari/Extensions, then the app extensions that Safari's Extensions.plist files name
// (see CSafariAppExtension), found in the applications of the machine's and the user's
// Applications folders.
class CSafariExtCollection : public CBrowserExtCollection {
public:
    explicit CSafariExtCollection(const SpecialFolders& folders);

    // The bundle identifiers in the text of one Extensions.plist (XML or binary): the keys of its
    // dictionary, each less the " (TEAM ID)" that follows the identifier. Empty when the text is
    // not such a list.
    static QStringList AppExtensionIdentifiers(const QByteArray& plist);

protected:
    bool ShouldFileBeIgnored(const FileItem& item) const override;

private:
    void AddArchives();
    // The app extensions, after the archives; an error here leaves the archives listed.
    void AddAppExtensions();
    // The identifiers of both Extensions.plist files, each once, in their order.
    QStringList ListedAppExtensionIdentifiers() const;
};
