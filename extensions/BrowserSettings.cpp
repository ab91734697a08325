// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/BrowserSettings.h"

#include "extensions/FirefoxPrefs.h"
#include "platform/Text.h"

#include <QJsonArray>
#include <QJsonValue>
#include <cmath>
#include <limits>
#include <optional>

namespace {

using Setting = BrowserAddress::Setting;
using Format = SettingSource::Format;

// Builds the SettingSource that a finding carries; the default index of -1 makes the whole value
// at keyPath the entry, and only list elements pass their position.
SettingSource Source(Format format, const QString& file, const QStringList& keyPath,
                     int index = -1) {
    return SettingSource{.format = format, .file = file, .keyPath = keyPath, .index = index};
}

// The object at `keyPath` below `top`; empty when a member on the way is missing or no object.
QJsonObject ObjectAt(const QJsonObject& top, const QStringList& keyPath) {
    // Walks down one member at a time; an empty keyPath gives `top` itself. If a member on the way
    // holds a string, array or null, the empty object that comes back makes every later value()
    // undefined, and the callers' type checks then add nothing.
    QJsonObject object = top;
    for (const QString& key : keyPath) {
        const QJsonValue value = object.value(key);
        if (!value.isObject()) {
            return {};
        }
        object = value.toObject();
    }
    return object;
}

// A whole number held by a JSON number (JSON knows no integers).
std::optional<int> WholeNumber(const QJsonValue& value) {
    // A string such as "5" is not a number here, so a location written as text gives no entry.
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    // Rejects 4.5 (fraction), 1e10 (beyond int) and NaN (trunc(NaN) never equals NaN) before the
    // cast, which would be undefined for a value out of range.
    if (std::trunc(number) != number || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(number);
}

void AddChromeAddress(std::vector<BrowserAddress>& addresses, Setting setting,
                      const QJsonValue& value, const SettingSource& source) {
    // A missing member is undefined, not a string, so absent and empty addresses alike give
    // nothing.
    if (value.isString() && !value.toString().isEmpty()) {
        addresses.push_back({setting, value.toString(), source});
    }
}

// The default search engine, and the copy the browser keeps beside it: the engine is removed
// whole (its address is "url"); its new tab page is a setting of its own.
void AddChromeSearchEngine(std::vector<BrowserAddress>& addresses, const QJsonObject& preferences,
                           const QString& file, const QString& member) {
    // The engine's source stops at the engine object (index -1), so removing it takes out the
    // whole engine; only its new tab page goes down to "new_tab_url".
    const QString top = QStringLiteral("default_search_provider_data");
    const QJsonObject engine = ObjectAt(preferences, {top, member});
    AddChromeAddress(addresses, Setting::SearchEngine, engine.value(QStringLiteral("url")),
                     Source(Format::ChromePreferences, file, {top, member}));
    AddChromeAddress(
        addresses, Setting::NewTabPage, engine.value(QStringLiteral("new_tab_url")),
        Source(Format::ChromePreferences, file, {top, member, QStringLiteral("new_tab_url")}));
}

// Chromium's numbers for where an extension came from that name the browser's own parts.
constexpr int kComponent = 5;
constexpr int kExternalComponent = 10;
constexpr int kLastLocation = 10;

// Accepts 1 through 10 except 5 and 10: 4 (kUnpacked) and 8 (kCommandLine) pass, 5, 0 and 11 do
// not.
bool IsRegisteredLocation(int location) {
    return location >= RegisteredExtension::kInternal && location <= kLastLocation &&
           location != kComponent && location != kExternalComponent;
}

std::optional<RegisteredExtension> RegisteredEntry(const QString& id, const QJsonValue& value,
                                                   const QString& file) {
    // The id is the member's key, checked before anything else; a key that is not 32 letters a to
    // p is never an extension.
    if (!BrowserSettings::IsChromiumId(id) || !value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject entry = value.toObject();
    const QJsonValue path = entry.value(QStringLiteral("path"));
    const std::optional<int> location = WholeNumber(entry.value(QStringLiteral("location")));
    // Path and location are both required; an entry lacking either, or with a location outside the
    // registered range, is skipped entirely.
    if (!path.isString() || path.toString().isEmpty() || !location ||
        !IsRegisteredLocation(*location)) {
        return std::nullopt;
    }
    // A missing or non-object "manifest" reads as an empty object, so name and version come out
    // empty rather than dropping the entry.
    const QJsonObject manifest = entry.value(QStringLiteral("manifest")).toObject();
    return RegisteredExtension{
        .id = id,
        .path = path.toString(),
        .location = *location,
        .name = manifest.value(QStringLiteral("name")).toString(),
        .version = manifest.value(QStringLiteral("version")).toString(),
        .source = Source(Format::ChromePreferences, file,
                         {QStringLiteral("extensions"), QStringLiteral("settings"), id})};
}

// The address preferences Firefox opens by itself. A list holds several addresses separated by
// '|'; a search preference counts only when it holds a web address, as it may hold an engine's
// name instead (or a reference to a localized default).
struct FirefoxAddressPref {
    // The exact preference name, compared as written.
    const char* name;
    Setting setting;
    // Whether the value is split on '|' into several addresses.
    bool list;
    // Whether the value counts only as a whole web address, never split or trimmed.
    bool webAddressOnly;
};

// Entries are read in this order, which is the order of the addresses returned.
constexpr FirefoxAddressPref kFirefoxAddressPrefs[] = {
    {"browser.startup.homepage", Setting::HomePage, true, false},
    {"startup.homepage_override_url", Setting::StartupPage, true, false},
    {"startup.homepage_welcome_url", Setting::StartupPage, true, false},
    {"startup.homepage_welcome_url.additional", Setting::StartupPage, true, false},
    {"browser.newtab.url", Setting::NewTabPage, false, false},
    {"keyword.URL", Setting::SearchEngine, false, true},
    {"browser.search.defaulturl", Setting::SearchEngine, false, true},
    {"browser.search.defaultenginename", Setting::SearchEngine, false, true},
};

QStringList FirefoxAddressesIn(const FirefoxAddressPref& pref, const QString& value) {
    if (pref.webAddressOnly) {
        return BrowserSettings::IsWebAddress(value) ? QStringList{value} : QStringList{};
    }
    QStringList addresses;
    for (const QString& part : pref.list ? value.split(u'|') : QStringList{value}) {
        if (!part.trimmed().isEmpty()) {
            addresses << part;
        }
    }
    return addresses;
}

} // namespace

// The return after the switch covers a value outside the four enumerators.
QString BrowserAddress::NameOf(Setting setting) {
    switch (setting) {
    case Setting::HomePage:
        return QStringLiteral("home page");
    case Setting::StartupPage:
        return QStringLiteral("start-up page");
    case Setting::NewTabPage:
        return QStringLiteral("new tab page");
    case Setting::SearchEngine:
        return QStringLiteral("search engine");
    }
    return {};
}

bool BrowserSettings::IsChromiumId(const QString& id) {
    constexpr qsizetype kIdLength = 32;
    // A 31- or 33-character id fails here before any letter is looked at.
    if (id.size() != kIdLength) {
        return false;
    }
    for (const QChar c : id) {
        // Lower-casing first lets "ABC…" pass as "abc…"; any character outside a to p after that,
        // such as 'q' or a digit, fails.
        const char16_t letter = c.toLower().unicode();
        if (letter < u'a' || letter > u'p') {
            return false;
        }
    }
    return true;
}

bool BrowserSettings::IsWebAddress(const QString& text) {
    // Only these two schemes count; a bare engine name or any other scheme does not.
    return Text::StartsWith(text, QStringLiteral("http://")) ||
           Text::StartsWith(text, QStringLiteral("https://"));
}

std::vector<BrowserAddress> BrowserSettings::ChromeAddresses(const QJsonObject& preferences,
                                                             const QString& file) {
    std::vector<BrowserAddress> addresses;
    const QString homepage = QStringLiteral("homepage");
    AddChromeAddress(addresses, Setting::HomePage, preferences.value(homepage),
                     Source(Format::ChromePreferences, file, {homepage}));

    const QStringList startupKey{QStringLiteral("session"), QStringLiteral("startup_urls")};
    // Only "session" is walked as an object, because "startup_urls" holds an array and ObjectAt
    // would turn it into an empty object.
    const QJsonValue startup = ObjectAt(preferences, {startupKey.first()}).value(startupKey.last());
    if (startup.isArray()) {
        const QJsonArray urls = startup.toArray();
        for (qsizetype i = 0; i < urls.size(); ++i) {
            AddChromeAddress(
                addresses, Setting::StartupPage, urls.at(i),
                Source(Format::ChromePreferences, file, startupKey, static_cast<int>(i)));
        }
    }

    // Both the engine and its mirrored copy are reported, each with its own source, so each can be
    // removed.
    AddChromeSearchEngine(addresses, preferences, file, QStringLiteral("template_url_data"));
    AddChromeSearchEngine(addresses, preferences, file,
                          QStringLiteral("mirrored_template_url_data"));
    return addresses;
}

std::vector<RegisteredExtension>
BrowserSettings::ChromeRegisteredExtensions(const QJsonObject& preferences, const QString& file) {
    std::vector<RegisteredExtension> extensions;
    const QJsonObject settings =
        ObjectAt(preferences, {QStringLiteral("extensions"), QStringLiteral("settings")});
    // An entry that fails any check is skipped and the loop goes on with the rest.
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
        if (std::optional<RegisteredExtension> extension =
                RegisteredEntry(it.key(), it.value(), file)) {
            extensions.push_back(std::move(*extension));
        }
    }
    return extensions;
}

std::vector<BrowserAddress> BrowserSettings::FirefoxAddresses(const QByteArray& prefsJs,
                                                              const QString& file) {
    std::vector<BrowserAddress> addresses;
    const std::vector<FirefoxPref> prefs = FirefoxPrefs::Parse(prefsJs);
    for (const FirefoxAddressPref& wanted : kFirefoxAddressPrefs) {
        const QString name = QString::fromLatin1(wanted.name);
        // Effective chooses, among the parsed lines, the one that counts for this name; a missing
        // pref gives null.
        const FirefoxPref* pref = FirefoxPrefs::Effective(prefs, name);
        // Integer and boolean prefs are skipped, since only a string holds an address.
        if (pref == nullptr || pref->type != FirefoxPref::Type::String) {
            continue;
        }
        for (const QString& address : FirefoxAddressesIn(wanted, pref->text)) {
            // Every address split from one list shares the same source (the pref name, index -1),
            // so removing any of them takes out the whole preference line.
            addresses.push_back(
                {wanted.setting, address, Source(Format::FirefoxPrefs, file, {name})});
        }
    }
    return addresses;
}

std::vector<BrowserAddress> BrowserSettings::SafariAddresses(const QVariantMap& preferences,
                                                             const QString& file) {
    const QString homePage = QStringLiteral("HomePage");
    const QVariant value = preferences.value(homePage);
    // The type must be exactly a string; data, a number or an empty string give no home page.
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty()) {
        return {};
    }
    return {{Setting::HomePage, value.toString(), Source(Format::SafariPlist, file, {homePage})}};
}
