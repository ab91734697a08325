// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TestHome.h"

#include <QString>

// Extensions of the Chromium family planted in a test home: Chrome's "Default", "Profile 2" and
// "System Profile" (the browser's own, never listed), Brave's and Edge's profiles, Opera's single
// profile, and a packed extension that the machine's "External Extensions" of Vivaldi names.
// Four carry a family the shipped signatures know: Yontoo by name (Chrome "Profile 2", Opera),
// InstallCore by content (Brave, Vivaldi) and ChatZum by content (Edge).
struct ChromiumFamilyHome {
    explicit ChromiumFamilyHome(TestHome& home);

    // Absolute paths of the entries each collection lists.
    QString chromeDefault;  // "Default Helper"
    QString chromeProfile2; // "Free Twit Tube", named through its English messages
    QString chromeSystem;   // in "System Profile": never listed
    QString brave;          // "Search Tool", InstallCore's script inside
    QString edge;           // "Chat Helper", ChatZum's identifier inside
    QString opera;          // "Twit Tube"
    QString vivaldiJson;    // machine "External Extensions" entry naming `vivaldiCrx`
    QString vivaldiCrx;     // "Packed Tool", InstallCore's script inside
};
