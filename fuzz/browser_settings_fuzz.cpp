// SPDX-License-Identifier: GPL-3.0-or-later
// What the browsers are told to do, read from a profile's or the machine's files: Chromium's
// Preferences and policies (JSON, or a property list on the Mac), Firefox's policies.json and
// prefs.js, Safari's preferences. Each reader gets the same bytes, as any of these files may hold
// anything.
#include "FuzzInput.h"
#include "extensions/BrowserPolicies.h"
#include "extensions/BrowserSettings.h"
#include "extensions/ExtensionSupport.h"
#include "extensions/FirefoxPrefs.h"
#include "platform/Console.h"
#include "platform/PropertyList.h"

#include <exception>

namespace {

void ReadAsJson(const QByteArray& bytes) {
    QJsonObject json;
    try {
        json = ExtensionSupport::ParseJsonObject(bytes, QStringLiteral("Preferences"));
    } catch (const std::exception&) {
        return;
    }
    const QString file = QStringLiteral("/fuzz/Preferences");
    BrowserSettings::ChromeAddresses(json, file);
    BrowserSettings::ChromeRegisteredExtensions(json, file);
    BrowserPolicies::ChromePolicy(json, file);
    BrowserPolicies::FirefoxPolicy(json, file);
}

void ReadAsPropertyList(const QByteArray& bytes) {
    const std::optional<QVariant> plist = PropertyList::Parse(bytes);
    if (!plist) {
        return;
    }
    const QVariantMap map = plist->toMap();
    const QString file = QStringLiteral("/fuzz/com.google.Chrome.plist");
    BrowserPolicies::ChromePolicy(map, SettingSource::Format::ChromePolicyPlist, file);
    BrowserSettings::SafariAddresses(map, file);
}

// The preferences file is cut and rewritten by these spans when an entry is removed.
void ReadAsPrefsJs(const QByteArray& bytes) {
    for (const FirefoxPref& pref : FirefoxPrefs::Parse(bytes)) {
        if (pref.begin < 0 || pref.begin >= pref.end || pref.end > bytes.size() ||
            bytes.at(pref.end - 1) != ';') {
            FuzzInput::Broken("a prefs.js statement's span is not its bytes up to its ';'");
        }
    }
    BrowserSettings::FirefoxAddresses(bytes, QStringLiteral("/fuzz/prefs.js"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ConsoleCapture console;
    const QByteArray bytes = FuzzInput::Bytes(data, size);
    ReadAsJson(bytes);
    ReadAsPropertyList(bytes);
    ReadAsPrefsJs(bytes);
    return 0;
}
