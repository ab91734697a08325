// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QString>

// The pictures of the application's Resources folder. Each is read on first use and kept for the
// rest of the run; a missing or unreadable file gives a null picture.
namespace ResourcePicture {
QPixmap Get(const QString& fileName);
// "icon256.png", the application icon that several windows show.
QPixmap AppIcon();
} // namespace ResourcePicture
