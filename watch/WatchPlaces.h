// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/SpecialFolders.h"

#include <QString>
#include <pugixml.hpp>
#include <vector>

// One place the watch looks at, and what a change there asks to check again.
struct WatchPlace {
    QString path; // absolute; it may not exist yet
    // The part of the signatures a change here concerns: WatchPlaces::kBrowsers, the login
    // items (kLoginItems) or a persistence folder's own path.
    QString area;
    // Folders below it watched too, level by level (an extension's id, then its version).
    int depth = 0;
    // Its regular files are watched too: a file written in place changes no folder.
    bool files = false;
};

// Where adware installs: the browsers' data, profile, extension and policy folders and their
// settings files, profiles.ini, the launch agents and daemons of the home and the machine, the
// autostart entries and the user's systemd units. A browser's profiles are listed as they are
// now, so the list is taken again after every change.
namespace WatchPlaces {
inline const QString kBrowsers = QStringLiteral("browsers");
inline const QString kLoginItems = QStringLiteral("login items");

std::vector<WatchPlace> Of(const SpecialFolders& folders);
// The area of one signature item among `places`; empty when no watched place holds it (it is
// then left to the scans).
QString AreaOf(const pugi::xml_node& item, const SpecialFolders& folders,
               const std::vector<WatchPlace>& places);
} // namespace WatchPlaces
