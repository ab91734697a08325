// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// Where one browser setting is written down: a profile's preferences or a policy. A finding on a
// setting names this, so that removing it takes out exactly that entry and keeps the rest of the
// file.
struct SettingSource {
    enum class Format {
        ChromePreferences,  // a Chromium profile's "Preferences" or "Secure Preferences" (JSON)
        FirefoxPrefs,       // a Firefox profile's "prefs.js" or "user.js" (user_pref lines)
        SafariPlist,        // Safari's preferences (a property list, XML or binary)
        ChromePolicyJson,   // a Chromium policy file (JSON, Linux)
        ChromePolicyPlist,  // a Chromium managed-preferences file (a property list, Mac)
        FirefoxPolicyJson,  // Firefox's "policies.json"
    };

    Format format = Format::ChromePreferences;
    QString file; // the native path of the file
    // The members from the top of the file down to the entry: JSON members ("session",
    // "startup_urls"), one preference name for prefs.js, property-list keys, or a policy's keys
    // ("policies", "ExtensionSettings", "<id>" in policies.json).
    QStringList keyPath;
    // The element of the array at keyPath that is the entry (one URL of a list, one line of a
    // force list); -1 when the entry is the whole value at keyPath.
    int index = -1;

    bool operator==(const SettingSource& other) const {
        return format == other.format && file == other.file && keyPath == other.keyPath &&
               index == other.index;
    }
};
