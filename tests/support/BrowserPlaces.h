// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TestHome.h"

#include <QString>
#include <QStringList>

// A home with an extension in each place that Firefox's profiles, its WebExtensions and Safari's
// app extensions add, built at run time:
// - Firefox: a default profile "q0.default" (not in profiles.ini) with an install.rdf add-on;
//   profiles.ini naming an absolute profile elsewhere in the home first, then a relative
//   "r7.default-release"; and "zz9.unlisted" under Profiles that profiles.ini does not name. Their
//   WebExtensions are named by a "__MSG_" name of the default locale, by one only "en" has, and by
//   extensions.json alone (the .xpi is named by the id that its manifest lacks).
// - Safari: a binary AppExtensions/Extensions.plist and an XML WebExtensions/Extensions.plist
//   naming an app extension in the home's Applications (display name), one in the machine's
//   Applications (bundle name only) and one that no application carries; an app extension that
//   Safari does not list.
namespace BrowserPlaces {
// Relative to the test home's folder: the absolute Firefox profile's folder, outside the Firefox
// folder but inside the home (a profile is read only there).
inline const QString kAbsoluteProfile = QStringLiteral("Documents/Firefox profile");
inline const QString kFirefox = QStringLiteral("Library/Application Support/Firefox/");
inline const QString kTabSearchApp = QStringLiteral("Applications/Tab Search.app");
inline const QString kTabSearchAppex =
    kTabSearchApp + QStringLiteral("/Contents/PlugIns/TabSearch Extension.appex");
// Below the machine folder of the test home (beside its Library and System).
inline const QString kWeatherAppex =
    QStringLiteral("Applications/Weather.app/Contents/PlugIns/Weather Web.appex");

void Plant(TestHome& home);
// The machine folder of the test home: the parent of its stand-in for /System.
QString MachineFolder(const TestHome& home);
} // namespace BrowserPlaces
