// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileIdentity.h"
#include "platform/SpecialFolders.h"

#include <QByteArray>
#include <QString>
#include <vector>

// The login items of a Linux home: the XDG autostart entries, the ".desktop" files of the
// "autostart" folder of the home's configuration folder, each under the name it is shown by (as
// GetLoginItems.sh lists them).
namespace AutostartEntries {
struct Entry {
    QString path;          // the entry file itself (a link stays the link)
    QString name;          // the name it is shown by
    FileIdentity identity; // the file that was read, to move only that one
};

// The entries shown as login items, in the order of their file names' bytes. An entry marked
// Hidden=true is switched off and not shown. An entry is read only as a regular file of at most
// 64 KiB; a link only where its target lies inside the home or below the system root.
std::vector<Entry> Of(const SpecialFolders& folders);

// The name an entry with `contents` and file name `fileName` is shown by: the Name= value of its
// [Desktop Entry] group with its escapes undone (line breaks and tabs become blanks), else the file
// name less ".desktop". Empty for a Hidden=true entry.
QString NameOf(const QByteArray& contents, const QString& fileName);
} // namespace AutostartEntries
