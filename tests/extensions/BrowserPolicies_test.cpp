// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/BrowserPolicies.h"
#include "platform/PropertyList.h"
#include "support/QtPrinters.h"
#include "support/SettingRows.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

using Format = SettingSource::Format;
using SettingRows::Json;

// The parsers get content, not files; these paths only label the rows, and ExpectFile checks that
// every row carries them.
const QString kChromeJson = QStringLiteral("/etc/opt/chrome/policies/managed/planted.json");
const QString kChromePlist = QStringLiteral("/Library/Managed Preferences/com.google.Chrome.plist");
const QString kFirefoxJson = QStringLiteral("/etc/firefox/policies/policies.json");

// Ids: letters a to p, 32 of them.
#define ID_A "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
#define ID_B "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
#define ID_C "cccccccccccccccccccccccccccccccc"
#define ID_D "dddddddddddddddddddddddddddddddd"
#define ID_E "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"
#define ID_F "ffffffffffffffffffffffffffffffff"

// One case: a label, the policy as JSON, and the extension rows and address rows expected, each in
// order.
struct PolicyCase {
    const char* what;
    QByteArray json;
    QStringList extensions;
    QStringList addresses;
};

// Rows are compared in order; then each row's format and source file are checked against the ones
// given.
void ExpectPolicy(const PolicySettings& settings, const PolicyCase& test, Format format,
                  const QString& file) {
    EXPECT_EQ(SettingRows::Of(settings.extensions), test.extensions);
    EXPECT_EQ(SettingRows::Of(settings.addresses), test.addresses);
    SettingRows::ExpectFile(settings.extensions, format, file);
    SettingRows::ExpectFile(settings.addresses, format, file);
}

// In ExtensionSettings the "*" entry and any key that is not an id give no row. The key "ID_B,
// ID_C,,bad" gives one row per valid id, each naming the whole key. An entry needs an installing
// mode and a text update_url, so "allowed", a missing address and a bare string all drop out.
TEST(ChromePolicies, ForcedExtensionsAndImposedAddresses) {
    // In the force list, the number after "#" is the element's place in the array, counted across
    // skipped elements. "not-an-id" (#2), the number 5 (#3), an id with nothing after ';' (#4) and
    // one with a leading space (#6) give no row. ID_D keeps "a;b" because only the first ';'
    // splits, and ID_B alone gets an empty address.
    const PolicyCase cases[] = {
        {"the force list: an id alone or with its update address, each line its element",
         R"({"ExtensionInstallForcelist": [")" ID_A R"(;https://u.example/crx", ")" ID_B R"(",
             "not-an-id;https://x.example/", 5, ")" ID_C R"(;", ")" ID_D R"(;a;b",
             " )" ID_E R"(;https://x.example/"]})",
         {ID_A " https://u.example/crx force_installed @ ExtensionInstallForcelist#0",
          ID_B "  force_installed @ ExtensionInstallForcelist#1",
          ID_D " a;b force_installed @ ExtensionInstallForcelist#5"},
         {}},
        {"extension settings: only entries that install an extension, with their address",
         R"({"ExtensionSettings": {
             "*": {"installation_mode": "force_installed", "update_url": "https://all/"},
             ")" ID_A R"(": {"installation_mode": "force_installed", "update_url": "https://a/"},
             ")" ID_B R"(, )" ID_C R"(,,bad": {"installation_mode": "normal_installed",
                                              "update_url": "https://bc/"},
             ")" ID_D R"(": {"installation_mode": "allowed", "update_url": "https://d/"},
             ")" ID_E R"(": {"installation_mode": "force_installed"},
             ")" ID_F R"(": "force_installed",
             "update_url:https://store.example/": {"installation_mode": "force_installed",
                                                   "update_url": "https://e/"},
             "not-an-id": {"installation_mode": "force_installed", "update_url": "https://n/"}}})",
         {ID_A " https://a/ force_installed @ ExtensionSettings/" ID_A,
          ID_B " https://bc/ normal_installed @ ExtensionSettings/" ID_B ", " ID_C ",,bad",
          ID_C " https://bc/ normal_installed @ ExtensionSettings/" ID_B ", " ID_C ",,bad"},
         {}},
        {"extension settings of the wrong types, or spelt otherwise",
         R"({"ExtensionSettings": {
             ")" ID_A R"(": {"installation_mode": 1, "update_url": "https://a/"},
             ")" ID_B R"(": {"installation_mode": "force_installed", "update_url": ["https://b/"]},
             ")" ID_C R"(": {"Installation_Mode": "force_installed", "update_url": "https://c/"},
             ")" ID_D R"(": {"installation_mode": "Force_Installed", "update_url": "https://d/"}},
            "extensionsettings": {")" ID_E R"(": {"installation_mode": "force_installed",
                                                 "update_url": "https://e/"}},
            "ExtensionInstallForcelist": ")" ID_F R"("})",
         {},
         {}},
        {"every address policy",
         R"({"HomepageLocation": "https://home.example/",
             "RestoreOnStartupURLs": ["https://one.example/", 2, "", "https://two.example/"],
             "NewTabPageLocation": "https://tab.example/",
             "DefaultSearchProviderSearchURL": "https://s.example/?q={searchTerms}",
             "DefaultSearchProviderNewTabURL": "https://s.example/tab"})",
         {},
         {"home page https://home.example/ @ HomepageLocation",
          "start-up page https://one.example/ @ RestoreOnStartupURLs#0",
          "start-up page https://two.example/ @ RestoreOnStartupURLs#3",
          "new tab page https://tab.example/ @ NewTabPageLocation",
          "search engine https://s.example/?q={searchTerms} @ DefaultSearchProviderSearchURL",
          "new tab page https://s.example/tab @ DefaultSearchProviderNewTabURL"}},
        {"address policies of the wrong types, or spelt otherwise",
         R"({"HomepageLocation": ["https://home.example/"], "RestoreOnStartupURLs":
             "https://one.example/", "NewTabPageLocation": {"url": "https://tab.example/"},
             "DefaultSearchProviderSearchURL": 7, "homepagelocation": "https://x.example/"})",
         {},
         {}},
        {"nothing", "{}", {}, {}},
    };
    // Rows follow a fixed order of policies, not the object's. QJsonObject keeps its keys sorted,
    // yet HomepageLocation comes before DefaultSearchProviderSearchURL. RestoreOnStartupURLs keeps
    // each element's index, so the number at #1 and the empty text at #2 leave #0 and #3.
    for (const PolicyCase& test : cases) {
        SCOPED_TRACE(test.what);
        // A mode given as a number, an address given as an array, names in other letter case, or a
        // force list given as a string give no rows at all, and neither does an empty policy.
        ExpectPolicy(BrowserPolicies::ChromePolicy(Json(test.json), kChromeJson), test,
                     Format::ChromePolicyJson, kChromeJson);
    }
}

// In the property list, an integer and a data element are skipped but still counted, so the kept
// entries are #1. A NewTabPageLocation of <true/> gives nothing. The format is passed explicitly
// here because the source is not JSON.
TEST(ChromePolicies, TheMacsManagedPreferencesAreReadAlike) {
    const std::optional<QVariant> plist = PropertyList::Parse(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>ExtensionInstallForcelist</key><array><integer>3</integer>"
        "<string>" ID_A ";https://u.example/crx</string></array>"
        "<key>ExtensionSettings</key><dict><key>" ID_B "</key><dict>"
        "<key>installation_mode</key><string>force_installed</string>"
        "<key>update_url</key><string>https://b/</string></dict></dict>"
        "<key>HomepageLocation</key><string>https://home.example/</string>"
        "<key>NewTabPageLocation</key><true/>"
        "<key>RestoreOnStartupURLs</key><array><data>aHR0cHM6Ly94Lw==</data>"
        "<string>https://one.example/</string></array>"
        "</dict></plist>");
    // ASSERT so the map is never taken from an empty optional.
    ASSERT_TRUE(plist.has_value());
    const PolicyCase expected{
        "plist",
        {},
        {ID_A " https://u.example/crx force_installed @ ExtensionInstallForcelist#1",
         ID_B " https://b/ force_installed @ ExtensionSettings/" ID_B},
        {"home page https://home.example/ @ HomepageLocation",
         "start-up page https://one.example/ @ RestoreOnStartupURLs#1"}};
    ExpectPolicy(
        BrowserPolicies::ChromePolicy(plist->toMap(), Format::ChromePolicyPlist, kChromePlist),
        expected, Format::ChromePolicyPlist, kChromePlist);
}

TEST(FirefoxPolicies, ForcedExtensionsAndImposedAddresses) {
    const PolicyCase cases[] = {
        {"extension settings: only entries that install an add-on, with their address",
         R"({"policies": {"ExtensionSettings": {
             "*": {"installation_mode": "force_installed", "install_url": "https://all/"},
             "helper@adware.example": {"installation_mode": "force_installed",
                                       "install_url": "https://a.example/h.xpi"},
             "{01234567-89ab-cdef-0123-456789ABCDEF}": {"installation_mode": "normal_installed",
                                                       "install_url": "file:///tmp/g.xpi"},
             "blocked@adware.example": {"installation_mode": "blocked"},
             "nourl@adware.example": {"installation_mode": "force_installed"},
             "typed@adware.example": {"installation_mode": "force_installed", "install_url": 4},
             "listed@adware.example": ["force_installed"],
             "not an id": {"installation_mode": "force_installed", "install_url": "https://n/"},
             "line@adware.example\n": {"installation_mode": "force_installed",
                                       "install_url": "https://n/"}}}})",
         {"helper@adware.example https://a.example/h.xpi force_installed @ "
          "policies/ExtensionSettings/helper@adware.example",
          "{01234567-89ab-cdef-0123-456789ABCDEF} file:///tmp/g.xpi normal_installed @ "
          "policies/ExtensionSettings/{01234567-89ab-cdef-0123-456789ABCDEF}"},
         {}},
        {"the extensions policy: what it installs, and the ids it locks",
         R"({"policies": {"Extensions": {
             "Install": ["https://a.example/x.xpi", 3, "", "/opt/adware/y.xpi"],
             "Locked": ["helper@adware.example", "not an id", 7],
             "Uninstall": ["gone@example.org"]}}})",
         {" https://a.example/x.xpi install @ policies/Extensions/Install#0",
          " /opt/adware/y.xpi install @ policies/Extensions/Install#3",
          "helper@adware.example  locked @ policies/Extensions/Locked#0"},
         {}},
        {"every address policy",
         R"({"policies": {
             "Homepage": {"URL": "https://home.example/", "Locked": true,
                          "Additional": ["https://one.example/", {}, "https://two.example/"]},
             "OverrideFirstRunPage": "https://first.example/",
             "OverridePostUpdatePage": "https://update.example/",
             "SearchEngines": {"Default": "Planted", "Add": [
                 {"Name": "Planted", "URLTemplate": "https://s.example/?q={searchTerms}"},
                 {"Name": "No address"}, "Planted", {"URLTemplate": 5},
                 {"Name": "Other", "URLTemplate": "https://t.example/?q={searchTerms}"}]},
             "NewTabPage": "https://tab.example/"}})",
         {},
         {"home page https://home.example/ @ policies/Homepage/URL",
          "start-up page https://one.example/ @ policies/Homepage/Additional#0",
          "start-up page https://two.example/ @ policies/Homepage/Additional#2",
          "start-up page https://first.example/ @ policies/OverrideFirstRunPage",
          "start-up page https://update.example/ @ policies/OverridePostUpdatePage",
          "search engine https://s.example/?q={searchTerms} @ policies/SearchEngines/Add#0",
          "search engine https://t.example/?q={searchTerms} @ policies/SearchEngines/Add#4",
          "new tab page https://tab.example/ @ policies/NewTabPage"}},
        {"the browser's own switches and values of the wrong types",
         R"({"policies": {"NewTabPage": false, "Homepage": "https://home.example/",
             "SearchEngines": {"Add": {"URLTemplate": "https://s.example/"}},
             "Extensions": ["https://a.example/x.xpi"], "ExtensionSettings": [],
             "OverrideFirstRunPage": ""}})",
         {},
         {}},
        {"a new tab that is no web address",
         R"({"policies": {"NewTabPage": "about:blank"}})",
         {},
         {}},
        {"names spelt otherwise",
         R"({"policies": {"homepage": {"URL": "https://home.example/"},
             "Homepage": {"url": "https://x.example/"}},
             "Policies": {"NewTabPage": "https://tab.example/"}})",
         {},
         {}},
        {"no policies", R"({"policies": ["Homepage"]})", {}, {}},
    };
    // Each Extensions/Install address gives a row with an empty id, and each valid Locked id gives
    // one with an empty address; Uninstall gives none. Indices count skipped elements. Every Add
    // entry with a text URLTemplate gives a search engine whichever one is Default, hence #0 and
    // #4.
    for (const PolicyCase& test : cases) {
        // Only the lower-case "policies" object is read, and names must match exactly. A false new
        // tab page, an empty first-run page, "about:blank", or a Homepage or Add of the wrong
        // shape give no row.
        SCOPED_TRACE(test.what);
        ExpectPolicy(BrowserPolicies::FirefoxPolicy(Json(test.json), kFirefoxJson), test,
                     Format::FirefoxPolicyJson, kFirefoxJson);
    }
}

// Each loop pass opens an object and an array, so deep nests a single 1 in 1000 levels.
TEST(BrowserPolicies, DeepNestingAndHugeListsAreReadWithoutHarm) {
    QByteArray deep;
    for (int i = 0; i < 500; ++i) {
        deep += "{\"a\": [";
    }
    deep += "1";
    for (int i = 0; i < 500; ++i) {
        deep += "]}";
    }
    // deep stands where ID_A's entry, ID_B's update_url and the home page are expected. Only
    // ID_C's well-formed entry beside them gives a row.
    const PolicySettings chrome = BrowserPolicies::ChromePolicy(
        Json(
            "{\"ExtensionSettings\": {\"" ID_A "\": " + deep +
            ", \"" ID_B "\": {\"installation_mode\": \"force_installed\", \"update_url\": " + deep +
            "}, \"" ID_C "\": {\"installation_mode\": \"force_installed\", \"update_url\": "
            "\"https://c/\"}}, \"HomepageLocation\": " +
            deep + "}"),
        kChromeJson);
    EXPECT_EQ(SettingRows::Of(chrome.extensions),
              QStringList{ID_C " https://c/ force_installed @ ExtensionSettings/" ID_C});
    EXPECT_TRUE(chrome.addresses.empty());

    // The nested Homepage URL and the first Additional element are dropped; the address after them
    // keeps index 1.
    const PolicySettings firefox = BrowserPolicies::FirefoxPolicy(
        Json("{\"policies\": {\"Homepage\": {\"URL\": " + deep + ", \"Additional\": [" + deep +
             ", \"https://kept.example/\"]}}}"),
        kFirefoxJson);
    EXPECT_EQ(SettingRows::Of(firefox.addresses),
              QStringList{"start-up page https://kept.example/ @ policies/Homepage/Additional#1"});

    // 100,000 force-list lines, every other one no id.
    QJsonArray lines;
    // Even indices hold "bad" and odd ones a valid line, so 50,000 rows result and the last keeps
    // its index, 99999.
    for (int i = 0; i < 100000; ++i) {
        lines.append(i % 2 == 0 ? QStringLiteral("bad") : QStringLiteral(ID_A ";https://u/"));
    }
    const PolicySettings many = BrowserPolicies::ChromePolicy(
        QJsonObject{{"ExtensionInstallForcelist", lines}}, kChromeJson);
    // ASSERT before back(), which needs a non-empty vector.
    ASSERT_EQ(many.extensions.size(), 50000u);
    EXPECT_EQ(SettingRows::Of({many.extensions.back()}),
              QStringList{ID_A " https://u/ force_installed @ ExtensionInstallForcelist#99999"});
}

// Accepted here are a name, or nothing, before '@' with a domain after it, and a braced GUID in
// either letter case. Rejected are empty text, "*", no '@' or nothing after it, a space, a
// trailing newline, a path, a short GUID and a GUID without braces.
TEST(BrowserPolicies, FirefoxIdsAreGuidsOrNamesAtADomain) {
    for (const char* id : {"helper@adware.example", "@adware.example", "a.b-c_d@x",
                           "{01234567-89AB-cdef-0123-456789abcdef}"}) {
        EXPECT_TRUE(BrowserPolicies::IsFirefoxId(QString::fromLatin1(id))) << id;
    }
    for (const char* id : {"", "*", "helper", "helper@", "a b@x", "{01234567-89ab}",
                           "01234567-89ab-cdef-0123-456789abcdef", "a@x\n", "a@x/../y"}) {
        EXPECT_FALSE(BrowserPolicies::IsFirefoxId(QString::fromLatin1(id))) << id;
    }
}

} // namespace
