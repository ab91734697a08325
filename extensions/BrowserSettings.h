// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/BrowserSetting.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <vector>

// One address a browser opens by itself: where it starts, its home page, its new tab, the search
// engine it sends what is typed to.
struct BrowserAddress {
    enum class Setting { HomePage, StartupPage, NewTabPage, SearchEngine };

    Setting setting = Setting::HomePage;
    QString address; // as written
    SettingSource source;

    // "home page", "start-up page", "new tab page" or "search engine".
    static QString NameOf(Setting setting);
    QString SettingName() const { return NameOf(setting); }

    bool operator==(const BrowserAddress& other) const = default;
};

// An extension a Chromium profile lists in its preferences ("extensions"."settings"."<id>").
struct RegisteredExtension {
    QString id;
    // As written: relative to the profile's "Extensions" folder for an installed extension
    // ("<id>/<version>"), absolute for one loaded from a folder (unpacked, command line).
    QString path;
    int location = 0; // the browser's number for where it came from; kUnpacked, kCommandLine...
    QString name;     // "manifest"."name" when the entry holds a manifest, else empty
    QString version;  // "manifest"."version" likewise
    SettingSource source;

    static constexpr int kInternal = 1;
    static constexpr int kUnpacked = 4;
    static constexpr int kCommandLine = 8;

    bool operator==(const RegisteredExtension& other) const = default;
};

// Readers of a browser profile's settings, over contents already read and parsed. Each answers
// every entry that holds what it should, with the SettingSource that removal takes out; an entry
// of the wrong type or shape gives nothing and the rest is still read. Names are compared exactly,
// as the browsers compare them: a member spelt otherwise is one the browser never reads.
namespace BrowserSettings {

// Whether `id` is a Chromium extension id: 32 letters from a to p, in either case as the browser
// accepts them.
bool IsChromiumId(const QString& id);
// Whether `text` is a web address (http or https): how a search engine name is told from a URL.
bool IsWebAddress(const QString& text);

// A Chromium "Preferences" or "Secure Preferences": "homepage" (home page), every element of
// "session"."startup_urls" (start-up page), "default_search_provider_data"."template_url_data"
// and its copy "mirrored_template_url_data": the whole engine (search engine, its "url") and its
// "new_tab_url" (new tab page).
std::vector<BrowserAddress> ChromeAddresses(const QJsonObject& preferences, const QString& file);
// The extensions of "extensions"."settings" with an id, a path and a location of an extension
// the user or another program installed: the browser's own (component) ones are left out.
std::vector<RegisteredExtension> ChromeRegisteredExtensions(const QJsonObject& preferences,
                                                            const QString& file);

// A Firefox "prefs.js" or "user.js": the value Firefox takes for each of
// "browser.startup.homepage" (home page; several addresses separated by '|'),
// "startup.homepage_override_url", "startup.homepage_welcome_url" and
// "startup.homepage_welcome_url.additional" (start-up page, likewise), "browser.newtab.url" (new
// tab page), and "keyword.URL", "browser.search.defaulturl" and
// "browser.search.defaultenginename" when they hold a web address (search engine).
std::vector<BrowserAddress> FirefoxAddresses(const QByteArray& prefsJs, const QString& file);

// Safari's preferences (com.apple.Safari, parsed by PropertyList): "HomePage" (home page).
std::vector<BrowserAddress> SafariAddresses(const QVariantMap& preferences, const QString& file);

} // namespace BrowserSettings
