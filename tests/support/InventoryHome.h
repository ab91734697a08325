// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TestHome.h"

#include <QString>

// A home with real-shaped profiles of every browser in the Mac's and Linux's places, and a
// machine (the test home's machine folder, used as the system root) with browser policies,
// built at run time:
// - Google Chrome on the Mac ("Default": the clean extension kClean and the compromised kBadC2
//   whose code names bad-c2.example; Preferences with a hijacked search engine and a clean home
//   page) and on Linux (~/.config/google-chrome/"Profile 1": kAdware).
// - Chromium from the snap ("Default": kAdware and a clean copy of kBadC2; its Preferences
//   register kSideloaded, unpacked in ~/dev/helper outside the profile); the machine's
//   /usr/share/chromium/extensions names kAdware by an external JSON file.
// - Brave ("Default": kClean) and Edge from flatpak ("Default": kAdware).
// - Firefox ESR in ~/.mozilla/firefox (profiles.ini names "ab12.default-esr": the add-on
//   kFirefoxAdware as a folder, prefs.js with a hijacked home page) and Firefox from flatpak
//   (an unlisted "cd34.default-release" with a proxy file naming kFirefoxAdware's twin in ~/dev).
// - Policies: Chrome's managed JSON forces kForced and a search engine; Firefox's policies.json
//   forces the add-on kFirefoxForced and a home page.
// - Three launch agents com.adload.one, .two, .three: the first two run a "/tmp/.updater".
namespace InventoryHome {
inline const QString kClean = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
inline const QString kAdware = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
inline const QString kSideloaded = QStringLiteral("cccccccccccccccccccccccccccccccc");
inline const QString kForced = QStringLiteral("dddddddddddddddddddddddddddddddd");
inline const QString kBadC2 = QStringLiteral("eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee");
inline const QString kFirefoxAdware = QStringLiteral("coupons@adware.example");
inline const QString kFirefoxForced = QStringLiteral("forced@adware.example");

inline const QString kChromeMac = QStringLiteral("Library/Application Support/Google/Chrome/");
inline const QString kChromeLinux = QStringLiteral(".config/google-chrome/");
inline const QString kChromiumSnap = QStringLiteral("snap/chromium/common/chromium/");
inline const QString kBrave = QStringLiteral(".config/BraveSoftware/Brave-Browser/");
inline const QString kEdgeFlatpak =
    QStringLiteral(".var/app/com.microsoft.Edge/config/microsoft-edge/");
inline const QString kFirefoxEsr = QStringLiteral(".mozilla/firefox/");
inline const QString kFirefoxFlatpak = QStringLiteral(".var/app/org.mozilla.firefox/.mozilla/firefox/");
// Below the machine folder.
inline const QString kChromePolicy = QStringLiteral("etc/opt/chrome/policies/managed/adware.json");
inline const QString kFirefoxPolicy = QStringLiteral("etc/firefox/policies/policies.json");
inline const QString kChromiumExternal =
    QStringLiteral("usr/share/chromium/extensions/bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.json");

// The home as the machine sees it: below the machine folder.
inline const QString kSystemHome = QStringLiteral("/home/ann");

// Moves the home to kSystemHome below the machine folder, makes the machine folder the system
// root of `home.folders`, and plants everything.
void Plant(TestHome& home);
// The machine folder: the system root after Plant.
QString Machine(const TestHome& home);
} // namespace InventoryHome
