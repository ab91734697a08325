// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

class ContentSearch;

// Reads the files below a folder the way "grep -r" does: the folder itself is followed if it is a
// link, but below it links are skipped, as are pipes, devices and sockets; hidden files count; a
// file or folder that cannot be opened or read is noted as a read error and the walk goes on. The
// walk stops as soon as the search has nothing left to find.
// A file holding more than kFileCap bytes is searched up to it and the cut noted on the search.
namespace FolderContents {
constexpr qint64 kFileCap = 256LL * 1024 * 1024;
void Search(const QString& folder, ContentSearch& search);
}
