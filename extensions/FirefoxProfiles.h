// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileItem.h"
#include "platform/SpecialFolders.h"

#include <QList>

// The profiles of the user's Firefox: the folders that "profiles.ini" in the Firefox folder names
// ("Path=", relative to the Firefox folder when "IsRelative=1", else absolute on the scanned
// system), in its order, then the folders under "Profiles" that it does not name, in listing
// order. Profiles have any name, and each existing one comes once however it is reached.
namespace FirefoxProfiles {
// The user's Firefox folder ("Application Support/Firefox" in the user's Library).
FileItem FirefoxFolder(const SpecialFolders& folders);
// Every profile folder that exists, in the order above.
QList<FileItem> List(const SpecialFolders& folders);
// The profile folders that the text of a profiles.ini names, in its order, whether they exist or
// not.
QList<FileItem> FromProfilesIni(const QByteArray& ini, const FileItem& firefoxFolder,
                                const SpecialFolders& folders);
} // namespace FirefoxProfiles
