// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileItem.h"
#include "platform/SpecialFolders.h"

#include <QList>

// The profiles of the user's Firefox. Each Firefox folder of the home (the Mac's, then Linux's:
// the configuration folder's "mozilla/firefox", ".mozilla/firefox", the snap's and the flatpak's)
// gives the folders that its "profiles.ini" names ("Path=", relative to the Firefox folder when
// "IsRelative=1", else absolute on the scanned system), in its order, then the folders it does
// not name: those under "Profiles" (the Mac's layout) and those beside "profiles.ini" that hold a
// "prefs.js" (Linux's). Profiles have any name, and each existing one comes once however it is
// reached. A profile is used only where its real location lies inside the home: a link or a
// "Path=" that leads out of it names no profile.
namespace FirefoxProfiles {
// The user's Firefox folder on the Mac ("Application Support/Firefox" in the user's Library).
FileItem FirefoxFolder(const SpecialFolders& folders);
// Every Firefox folder of the home that exists, the Mac's first.
QList<FileItem> FirefoxFolders(const SpecialFolders& folders);
// Every profile folder that exists, in the order above.
QList<FileItem> List(const SpecialFolders& folders);
// The profile folders that the text of a profiles.ini names, in its order, whether they exist or
// not.
QList<FileItem> FromProfilesIni(const QByteArray& ini, const FileItem& firefoxFolder,
                                const SpecialFolders& folders);
} // namespace FirefoxProfiles
