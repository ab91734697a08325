// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/BrowserPolicies.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QRegularExpression>
#include <optional>

namespace {

using Setting = BrowserAddress::Setting;
using Format = SettingSource::Format;

// The only two installation modes that force an extension.
const QString kForceInstalled = QStringLiteral("force_installed");
const QString kNormalInstalled = QStringLiteral("normal_installed");

// An index of -1 means the value is not an element of a list.
SettingSource Source(Format format, const QString& file, const QStringList& keyPath,
                     int index = -1) {
    return SettingSource{.format = format, .file = file, .keyPath = keyPath, .index = index};
}

// The comparison is exact and case-sensitive. Any other mode produces no forced entry.
bool IsForcingMode(const QString& mode) {
    return mode == kForceInstalled || mode == kNormalInstalled;
}

// ---- Chromium: values of a map read from JSON or from a property list ----

std::optional<QString> StringOf(const QVariant& value) {
    // A number or a boolean is not turned into text. A missing key gives an invalid variant, and
    // so nothing.
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

// A missing value or one of another type gives an empty list, so the caller's loop does not run.
QVariantList ListOf(const QVariant& value) {
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList{};
}

// Same as ListOf: a value that is not a map gives an empty map.
QVariantMap MapOf(const QVariant& value) {
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap{};
}

// Reads a policy map that came from either JSON or a property list. pPolicy is a reference, so the
// reader is built and read within one expression while the map lives.
class ChromePolicyReader {
public:
    ChromePolicyReader(const QVariantMap& policy, Format format, const QString& file)
        : pPolicy(policy), pFormat(format), pFile(file) {}

    // The order of these calls is the order of the results: forcelist entries before
    // ExtensionSettings ones, then the addresses. Both the new tab location and the search
    // provider's new tab URL count as NewTabPage. pSettings is moved out, so a reader is read
    // once.
    PolicySettings Read() {
        ReadForcelist();
        ReadExtensionSettings();
        ReadAddress(QStringLiteral("HomepageLocation"), Setting::HomePage);
        ReadStartupUrls();
        ReadAddress(QStringLiteral("NewTabPageLocation"), Setting::NewTabPage);
        ReadAddress(QStringLiteral("DefaultSearchProviderSearchURL"), Setting::SearchEngine);
        ReadAddress(QStringLiteral("DefaultSearchProviderNewTabURL"), Setting::NewTabPage);
        return std::move(pSettings);
    }

private:
    // "<id>" (from the browser's own store) or "<id>;<update URL>": the browser cuts at the
    // first ';' and refuses a line whose address is empty.
    void ReadForcelist() {
        const QString key = QStringLiteral("ExtensionInstallForcelist");
        const QVariantList lines = ListOf(pPolicy.value(key));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const std::optional<QString> line = StringOf(lines.at(i));
            if (!line) {
                continue;
            }
            const qsizetype cut = line->indexOf(u';');
            const QString id = cut < 0 ? *line : line->left(cut);
            const QString url = cut < 0 ? QString() : line->mid(cut + 1);
            if (BrowserSettings::IsChromiumId(id) && (cut < 0 || !url.isEmpty())) {
                pSettings.extensions.push_back(
                    {id, url, kForceInstalled, Source(pFormat, pFile, {key}, static_cast<int>(i))});
            }
        }
    }

    // An entry names one id or several separated by commas; the "*" entry (the default for every
    // extension) and the "update_url:<address>" ones (for every extension from there) name none
    // and install nothing. An entry forcing an installation needs its update URL, or the browser
    // refuses it.
    void ReadExtensionSettings() {
        const QString key = QStringLiteral("ExtensionSettings");
        // The mode and update_url must both be strings. "id1, id2" yields two entries that share
        // the keyPath {ExtensionSettings, "id1, id2"}. The mode is kept as read, so each entry is
        // force_installed or normal_installed.
        const QVariantMap settings = MapOf(pPolicy.value(key));
        for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
            const QVariantMap entry = MapOf(it.value());
            const std::optional<QString> mode =
                StringOf(entry.value(QStringLiteral("installation_mode")));
            const std::optional<QString> url = StringOf(entry.value(QStringLiteral("update_url")));
            if (!mode || !IsForcingMode(*mode) || !url) {
                continue;
            }
            for (const QString& part : it.key().split(u',', Qt::SkipEmptyParts)) {
                const QString id = part.trimmed();
                if (BrowserSettings::IsChromiumId(id)) {
                    pSettings.extensions.push_back(
                        {id, *url, *mode, Source(pFormat, pFile, {key, it.key()})});
                }
            }
        }
    }

    void ReadAddress(const QString& key, Setting setting) {
        const std::optional<QString> address = StringOf(pPolicy.value(key));
        // Only a non-empty string counts; any other type is ignored.
        if (address && !address->isEmpty()) {
            pSettings.addresses.push_back({setting, *address, Source(pFormat, pFile, {key})});
        }
    }

    void ReadStartupUrls() {
        const QString key = QStringLiteral("RestoreOnStartupURLs");
        const QVariantList urls = ListOf(pPolicy.value(key));
        // Each address keeps its position in the list, including positions after skipped
        // non-strings.
        for (qsizetype i = 0; i < urls.size(); ++i) {
            const std::optional<QString> address = StringOf(urls.at(i));
            if (address && !address->isEmpty()) {
                pSettings.addresses.push_back({Setting::StartupPage, *address,
                                               Source(pFormat, pFile, {key}, static_cast<int>(i))});
            }
        }
    }

    const QVariantMap& pPolicy;
    Format pFormat;
    QString pFile;
    PolicySettings pSettings;
};

// ---- Firefox: policies.json ----

// A string's text; empty for any other value.
QString TextOf(const QJsonValue& value) {
    return value.isString() ? value.toString() : QString();
}

// Unlike the Chromium reader, this holds its own copy of the inner "policies" object.
class FirefoxPolicyReader {
public:
    FirefoxPolicyReader(const QJsonObject& policies, const QString& file)
        : pPolicies(policies), pFile(file) {}

    // The results are produced in the order of these calls, as in the Chromium reader, and
    // pSettings is moved out at the end.
    PolicySettings Read() {
        ReadExtensionSettings();
        ReadExtensions();
        ReadHomepage();
        ReadAddress(QStringLiteral("OverrideFirstRunPage"), Setting::StartupPage);
        ReadAddress(QStringLiteral("OverridePostUpdatePage"), Setting::StartupPage);
        ReadSearchEngines();
        // The browser's own "NewTabPage" is a switch; an address there is someone else's.
        const QString newTab = QStringLiteral("NewTabPage");
        // A boolean switch gives empty text and is not a web address, so it is skipped.
        if (BrowserSettings::IsWebAddress(TextOf(pPolicies.value(newTab)))) {
            ReadAddress(newTab, Setting::NewTabPage);
        }
        return std::move(pSettings);
    }

private:
    // The reader holds the object inside "policies", so every keyPath is given from the file's
    // root. At({"Homepage", "URL"}) gives ["policies", "Homepage", "URL"].
    SettingSource At(const QStringList& keys, int index = -1) const {
        return Source(Format::FirefoxPolicyJson, pFile,
                      QStringList{QStringLiteral("policies")} + keys, index);
    }

    // "*" holds the defaults for every add-on; an entry forcing an installation needs the
    // address it installs from.
    void ReadExtensionSettings() {
        // The key is used whole and must be a Firefox id, so "*" (which has no '@' and no braces)
        // is rejected. The mode and install_url must be strings.
        const QString key = QStringLiteral("ExtensionSettings");
        const QJsonObject settings = pPolicies.value(key).toObject();
        for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
            const QJsonObject entry = it.value().toObject();
            const QJsonValue mode = entry.value(QStringLiteral("installation_mode"));
            const QJsonValue url = entry.value(QStringLiteral("install_url"));
            if (BrowserPolicies::IsFirefoxId(it.key()) && mode.isString() &&
                IsForcingMode(mode.toString()) && url.isString()) {
                pSettings.extensions.push_back(
                    {it.key(), url.toString(), mode.toString(), At({key, it.key()})});
            }
        }
    }

    // Install entries have a URL and no id; Locked entries have an id and no URL. Neither mode is
    // a forcing mode, but both are recorded.
    void ReadExtensions() {
        const QString key = QStringLiteral("Extensions");
        const QJsonObject extensions = pPolicies.value(key).toObject();
        const QString install = QStringLiteral("Install");
        const QJsonArray urls = extensions.value(install).toArray();
        for (qsizetype i = 0; i < urls.size(); ++i) {
            const QString url = TextOf(urls.at(i));
            if (!url.isEmpty()) {
                pSettings.extensions.push_back({QString(), url, QStringLiteral("install"),
                                                At({key, install}, static_cast<int>(i))});
            }
        }
        const QString locked = QStringLiteral("Locked");
        const QJsonArray ids = extensions.value(locked).toArray();
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const QString id = TextOf(ids.at(i));
            if (BrowserPolicies::IsFirefoxId(id)) {
                pSettings.extensions.push_back({id, QString(), QStringLiteral("locked"),
                                                At({key, locked}, static_cast<int>(i))});
            }
        }
    }

    // The URL becomes the home page. Each "Additional" page becomes a startup page with its index.
    void ReadHomepage() {
        const QString key = QStringLiteral("Homepage");
        const QJsonObject homepage = pPolicies.value(key).toObject();
        const QString url = QStringLiteral("URL");
        const QString address = TextOf(homepage.value(url));
        if (!address.isEmpty()) {
            pSettings.addresses.push_back({Setting::HomePage, address, At({key, url})});
        }
        const QString additional = QStringLiteral("Additional");
        const QJsonArray pages = homepage.value(additional).toArray();
        for (qsizetype i = 0; i < pages.size(); ++i) {
            const QString page = TextOf(pages.at(i));
            if (!page.isEmpty()) {
                pSettings.addresses.push_back(
                    {Setting::StartupPage, page, At({key, additional}, static_cast<int>(i))});
            }
        }
    }

    // An added engine is removed whole: its address is its "URLTemplate".
    void ReadSearchEngines() {
        const QString key = QStringLiteral("SearchEngines");
        const QString add = QStringLiteral("Add");
        const QJsonArray engines = pPolicies.value(key).toObject().value(add).toArray();
        // An element that is not an object, or has no string URLTemplate, gives empty text and is
        // skipped but keeps its index.
        for (qsizetype i = 0; i < engines.size(); ++i) {
            const QString address =
                TextOf(engines.at(i).toObject().value(QStringLiteral("URLTemplate")));
            if (!address.isEmpty()) {
                pSettings.addresses.push_back(
                    {Setting::SearchEngine, address, At({key, add}, static_cast<int>(i))});
            }
        }
    }

    void ReadAddress(const QString& key, Setting setting) {
        const QString address = TextOf(pPolicies.value(key));
        // A missing key or a value that is not a string gives empty text and adds nothing.
        if (!address.isEmpty()) {
            pSettings.addresses.push_back({setting, address, At({key})});
        }
    }

    QJsonObject pPolicies;
    QString pFile;
    PolicySettings pSettings;
};

} // namespace

PolicySettings BrowserPolicies::ChromePolicy(const QVariantMap& policy, Format format,
                                             const QString& file) {
    return ChromePolicyReader(policy, format, file).Read();
}

// The JSON object is turned into a variant map and tagged as a JSON source, so one reader serves
// both forms.
PolicySettings BrowserPolicies::ChromePolicy(const QJsonObject& policy, const QString& file) {
    return ChromePolicy(policy.toVariantMap(), Format::ChromePolicyJson, file);
}

PolicySettings BrowserPolicies::FirefoxPolicy(const QJsonObject& policiesJson,
                                              const QString& file) {
    const QJsonValue policies = policiesJson.value(QStringLiteral("policies"));
    // A file without a "policies" object yields empty settings.
    if (!policies.isObject()) {
        return {};
    }
    return FirefoxPolicyReader(policies.toObject(), file).Read();
}

bool BrowserPolicies::IsFirefoxId(const QString& id) {
    static const QRegularExpression kId(
        QRegularExpression::anchoredPattern(
            QStringLiteral("\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}"
                           "|[a-z0-9._-]*@[a-z0-9._-]+")),
        QRegularExpression::CaseInsensitiveOption);
    return kId.match(id).hasMatch();
}
