// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/BrowserSetting.h"
#include "extensions/BrowserSettings.h"

#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <vector>

// An extension that a browser policy installs, or keeps the user from removing.
struct ForcedExtension {
    // The extension's id; empty for an entry of Firefox's "Extensions"."Install", which names
    // only where the extension comes from.
    QString id;
    // Where it is installed from, as written: Chromium's update URL (empty for a force-list entry
    // without one, which the browser takes from its own store), Firefox's install URL or path
    // (empty for a locked id).
    QString url;
    // "force_installed" or "normal_installed" for an "ExtensionSettings" entry or a force-list
    // line (always "force_installed"); for Firefox's "Extensions" policy, "install" for an
    // "Install" element and "locked" for a "Locked" id.
    QString mode;
    SettingSource source;

    bool operator==(const ForcedExtension& other) const = default;
};

// What one policy file sets: the extensions it forces and the addresses it imposes.
struct PolicySettings {
    std::vector<ForcedExtension> extensions;
    std::vector<BrowserAddress> addresses;
};

// Readers of the browsers' policies, over contents already read and parsed. An entry of the wrong
// type or shape gives nothing and the rest is still read. Policy names and their members are
// compared exactly: the browsers match them so, and one spelt otherwise is never applied.
namespace BrowserPolicies {

// A Chromium policy: a JSON file of a "policies/managed" (or "recommended") folder, read as a map,
// or the managed-preferences property list of a Mac (`format` says which). Extensions:
// "ExtensionInstallForcelist" ("<id>" or "<id>;<update URL>", each element) and
// "ExtensionSettings" (each id, or each of a comma-separated list of ids, whose
// "installation_mode" is "force_installed" or "normal_installed", with its "update_url").
// Addresses: "HomepageLocation" (home page), "RestoreOnStartupURLs" (start-up page, each
// element), "NewTabPageLocation" and "DefaultSearchProviderNewTabURL" (new tab page),
// "DefaultSearchProviderSearchURL" (search engine).
PolicySettings ChromePolicy(const QVariantMap& policy, SettingSource::Format format,
                            const QString& file);
// The same for a JSON policy file (SettingSource::Format::ChromePolicyJson).
PolicySettings ChromePolicy(const QJsonObject& policy, const QString& file);

// Firefox's "policies.json" ({"policies": {...}}). Extensions: "ExtensionSettings" (each id whose
// "installation_mode" is "force_installed" or "normal_installed", with its "install_url"),
// "Extensions"."Install" (each element, no id) and "Extensions"."Locked" (each id). Addresses:
// "Homepage"."URL" (home page), "Homepage"."Additional", "OverrideFirstRunPage" and
// "OverridePostUpdatePage" (start-up page), "SearchEngines"."Add" (each engine with a
// "URLTemplate": search engine), "NewTabPage" when it holds a web address (new tab page).
PolicySettings FirefoxPolicy(const QJsonObject& policiesJson, const QString& file);

// Whether `id` is a Firefox add-on id: a {GUID} or a name@domain.
bool IsFirefoxId(const QString& id);

} // namespace BrowserPolicies
