// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/BrowserSettings.h"
#include "platform/PropertyList.h"
#include "support/QtPrinters.h"
#include "support/SettingRows.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

using Format = SettingSource::Format;
using SettingRows::Json;

// The parsers get content, not files; these paths only label the rows, and ExpectFile checks that
// every row carries the right one.
const QString kPreferences = QStringLiteral("/home/u/.config/chromium/Default/Preferences");
const QString kPrefsJs = QStringLiteral("/home/u/.mozilla/firefox/p.default/prefs.js");
const QString kSafari = QStringLiteral("/Users/u/Library/Preferences/com.apple.Safari.plist");

// The shape of a profile's "Preferences" as the browser writes it (members it does not read
// here cut down): an extension loaded from the command line, which keeps no manifest; the PDF
// viewer, one of the browser's own; one installed from the store, as older versions write it;
// the home page, the start-up pages, the default search engine with the copy the browser keeps
// of it, and the signatures the browser keeps of them.
const QByteArray kRealShape = R"({
  "extensions": {
    "chrome_url_overrides": {},
    "settings": {
      "kpnlgniffbbehojiobhipncochmhfbob": {
        "account_extension_type": 0,
        "active_permissions": {"api": [], "explicit_host": [], "manifest_permissions": []},
        "creation_flags": 38, "disable_reasons": [], "first_install_time": "13441640460527427",
        "from_webstore": false, "location": 8, "newAllowFileAccess": true,
        "path": "/tmp/probe/ext", "preferences": {}, "was_installed_by_default": false
      },
      "mhjfbmdgcfjbbpaeojofohoefgiehjai": {
        "creation_flags": 1, "from_webstore": false, "location": 5,
        "manifest": {"manifest_version": 2, "name": "Chromium PDF Viewer", "version": "1"},
        "path": "/usr/lib/chromium/resources/pdf"
      },
      "abcdefghijklmnopabcdefghijklmnop": {
        "creation_flags": 9, "from_webstore": true, "location": 1,
        "manifest": {"manifest_version": 3, "name": "Search Helper", "version": "2.4.1"},
        "path": "abcdefghijklmnopabcdefghijklmnop/2.4.1_0", "state": 1
      }
    }
  },
  "homepage": "https://home.example/",
  "homepage_is_newtabpage": false,
  "session": {"restore_on_startup": 4,
              "startup_urls": ["https://one.example/", "https://two.example/"]},
  "default_search_provider": {"guid": "0c3b1c44-4f3e-4f3c-9d3c-0123456789ab"},
  "default_search_provider_data": {
    "mirrored_template_url_data": {"id": "18", "keyword": "probe.example",
      "new_tab_url": "https://probe.example/newtab", "short_name": "Probe",
      "suggestions_url": "", "url": "https://probe.example/search?q={searchTerms}"},
    "template_url_data": {"id": "18", "keyword": "probe.example",
      "new_tab_url": "https://probe.example/newtab", "short_name": "Probe",
      "suggestions_url": "", "url": "https://probe.example/search?q={searchTerms}"}
  },
  "protection": {"macs": {"homepage": "0F156BE8FFEDBF22",
                          "session": {"startup_urls": "B41DC391D323AEB2"}}}
})";

// template_url_data and its mirrored copy each give a search engine row and a new tab row, so each
// address appears twice with its own source. The guid, the protection signatures and
// homepage_is_newtabpage give no row.
TEST(ChromeSettings, ARealProfileGivesItsAddressesAndItsExtensions) {
    const QJsonObject preferences = Json(kRealShape);

    const std::vector<BrowserAddress> addresses =
        BrowserSettings::ChromeAddresses(preferences, kPreferences);
    EXPECT_EQ(SettingRows::Of(addresses),
              QStringList({
                  "home page https://home.example/ @ homepage",
                  "start-up page https://one.example/ @ session/startup_urls#0",
                  "start-up page https://two.example/ @ session/startup_urls#1",
                  "search engine https://probe.example/search?q={searchTerms} @ "
                  "default_search_provider_data/template_url_data",
                  "new tab page https://probe.example/newtab @ "
                  "default_search_provider_data/template_url_data/new_tab_url",
                  "search engine https://probe.example/search?q={searchTerms} @ "
                  "default_search_provider_data/mirrored_template_url_data",
                  "new tab page https://probe.example/newtab @ "
                  "default_search_provider_data/mirrored_template_url_data/new_tab_url",
              }));
    SettingRows::ExpectFile(addresses, Format::ChromePreferences, kPreferences);

    // The PDF viewer at location 5 is left out. The store extension is listed with its relative
    // path, location 1, and its manifest's name and version. The command-line one at location 8
    // has an empty name and version, hence the run of spaces before "@".
    const std::vector<RegisteredExtension> extensions =
        BrowserSettings::ChromeRegisteredExtensions(preferences, kPreferences);
    EXPECT_EQ(SettingRows::Of(extensions),
              QStringList({
                  "abcdefghijklmnopabcdefghijklmnop abcdefghijklmnopabcdefghijklmnop/2.4.1_0 1 "
                  "Search Helper 2.4.1 @ extensions/settings/abcdefghijklmnopabcdefghijklmnop",
                  "kpnlgniffbbehojiobhipncochmhfbob /tmp/probe/ext 8   @ "
                  "extensions/settings/kpnlgniffbbehojiobhipncochmhfbob",
              }));
    SettingRows::ExpectFile(extensions, Format::ChromePreferences, kPreferences);
}

TEST(ChromeSettings, AddressesOfTheWrongTypeOrNameGiveNothing) {
    const struct {
        const char* what;
        QByteArray json;
        QStringList rows;
    } cases[] = {
        {"elements that are no address keep their index for the others",
         R"({"session": {"startup_urls": [7, "https://a.example/", "", null, ["x"],
             {"url": "https://b.example/"}, "https://c.example/"]}})",
         {"start-up page https://a.example/ @ session/startup_urls#1",
          "start-up page https://c.example/ @ session/startup_urls#6"}},
        {"numbers, arrays and objects where a text or an object is read",
         R"({"homepage": 5, "session": ["https://a.example/"],
             "default_search_provider_data": {"template_url_data": "https://s.example/",
               "mirrored_template_url_data": {"url": ["https://s.example/"], "new_tab_url": 1}}})",
         {}},
        {"a list where the start-up pages are an object",
         R"({"session": {"startup_urls": {"0": "https://a.example/"}}, "homepage": ""})",
         {}},
        {"members spelt otherwise are not the browser's",
         R"({"HomePage": "https://a.example/", "Session": {"startup_urls": ["https://b.example/"]},
             "default_search_provider_data": {"Template_URL_Data": {"url": "https://c.example/"},
               "template_url_data": {"URL": "https://d.example/",
                                     "new_tab_url": "https://e.example/"}}})",
         {"new tab page https://e.example/ @ "
          "default_search_provider_data/template_url_data/new_tab_url"}},
        {"nothing", "{}", {}},
    };
    // Indices count every element of startup_urls, so in the first case only #1 and #6, the two
    // texts, survive. The members of template_url_data are read one by one: "URL" in other case
    // gives no search engine, yet the new_tab_url beside it still gives a row.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(SettingRows::Of(BrowserSettings::ChromeAddresses(Json(test.json), kPreferences)),
                  test.rows);
    }
}

// An entry is registered only under a 32-letter id (upper case passes; 'q', 31 or 33 letters, or a
// path do not). It must be an object with a non-empty text path and a whole-number location the
// browser knows, other than 5 and 10. A manifest that is not an object, or a name that is no text,
// still lets it through.
TEST(ChromeSettings, OnlyWholeEntriesOfExtensionsFromOutsideTheBrowserAreRegistered) {
    // One entry a row: the id, the entry, and whether it is listed.
    const struct {
        const char* id;
        const char* entry;
        bool listed;
    } cases[] = {
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", R"({"path": "/src/unpacked", "location": 4})", true},
        {"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
         R"({"path": "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb/1.0_0", "location": 6,
             "manifest": "not an object"})",
         true},
        {"CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC", R"({"path": "/src/upper", "location": 9})", true},
        {"dddddddddddddddddddddddddddddddd",
         R"({"path": "/src/named", "location": 8, "manifest": {"name": 3, "version": "1"}})", true},
        // The browser's own: component and external component.
        {"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee", R"({"path": "/usr/lib/x", "location": 5})", false},
        {"ffffffffffffffffffffffffffffffff", R"({"path": "/usr/lib/y", "location": 10})", false},
        // Locations the browser does not know, or not written as a whole number.
        {"gggggggggggggggggggggggggggggggg", R"({"path": "/a", "location": 0})", false},
        {"hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh", R"({"path": "/a", "location": 11})", false},
        {"iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii", R"({"path": "/a", "location": "4"})", false},
        {"jjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjj", R"({"path": "/a", "location": 4.5})", false},
        {"kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk", R"({"path": "/a", "location": 1e300})", false},
        {"llllllllllllllllllllllllllllllll", R"({"location": 4})", false},
        // No path, or one that is no text.
        {"mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm", R"({"path": ["/a"], "location": 4})", false},
        {"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", R"({"path": "", "location": 4})", false},
        {"oooooooooooooooooooooooooooooooo", R"(["/a", 4])", false},
        {"pppppppppppppppppppppppppppppppp", R"({"Path": "/a", "Location": 4})", false},
        // Names that are no extension id.
        {"qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq", R"({"path": "/a", "location": 4})", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", R"({"path": "/a", "location": 4})", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", R"({"path": "/a", "location": 4})", false},
        {"../../../../aaaaaaaaaaaaaaaaaaaaa", R"({"path": "/a", "location": 4})", false},
    };
    // All cases go into one settings object, joined by ", ", so a single call checks them all.
    QByteArray settings;
    QStringList expected;
    for (const auto& test : cases) {
        settings +=
            (settings.isEmpty() ? "" : ", ") + QByteArray("\"") + test.id + "\": " + test.entry;
        if (test.listed) {
            expected << QString::fromLatin1(test.id);
        }
    }
    const std::vector<RegisteredExtension> extensions = BrowserSettings::ChromeRegisteredExtensions(
        Json("{\"extensions\": {\"settings\": {" + settings + "}}}"), kPreferences);
    QStringList listed;
    for (const RegisteredExtension& extension : extensions) {
        listed << extension.id;
    }
    // Both lists are sorted, so only which ids are registered is compared, not the order they come
    // in.
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed, expected);
    // A name that is no text shows as empty while the version is kept, hence the two spaces before
    // "1".
    EXPECT_EQ(SettingRows::Of(extensions).filter(QStringLiteral("dddddddddd")),
              QStringList{"dddddddddddddddddddddddddddddddd /src/named 8  1 @ "
                          "extensions/settings/dddddddddddddddddddddddddddddddd"});

    // settings given as an array, extensions given as an array, or "Extensions" in other case each
    // give no entries.
    for (const char* json : {R"({"extensions": {"settings": []}})", R"({"extensions": [1]})",
                             R"({"Extensions": {"settings": {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa":
                                 {"path": "/a", "location": 4}}}})"}) {
        EXPECT_TRUE(BrowserSettings::ChromeRegisteredExtensions(Json(json), kPreferences).empty())
            << json;
    }
}

// Rows follow a fixed order of preferences rather than the file's: the override page comes first
// though written last. Several addresses in one preference are split on '|', with empty and blank
// pieces dropped, so "a||b| " gives a and b.
TEST(FirefoxSettings, TheAddressesFirefoxUsesFromPrefsJs) {
    const struct {
        const char* what;
        QByteArray prefs;
        QStringList rows;
    } cases[] = {
        {"a home page of several addresses, each one from the same preference",
         "user_pref(\"browser.startup.homepage\", \"https://a.example/||https://b.example/| \");",
         {"home page https://a.example/ @ browser.startup.homepage",
          "home page https://b.example/ @ browser.startup.homepage"}},
        {"start-up pages and the new tab",
         "user_pref(\"browser.newtab.url\", \"https://tab.example/\");\n"
         "user_pref(\"startup.homepage_welcome_url\", \"https://welcome.example/\");\n"
         "user_pref(\"startup.homepage_welcome_url.additional\", \"https://x.example/|y\");\n"
         "user_pref(\"startup.homepage_override_url\", \"https://update.example/\");",
         {"start-up page https://update.example/ @ startup.homepage_override_url",
          "start-up page https://welcome.example/ @ startup.homepage_welcome_url",
          "start-up page https://x.example/ @ startup.homepage_welcome_url.additional",
          "start-up page y @ startup.homepage_welcome_url.additional",
          "new tab page https://tab.example/ @ browser.newtab.url"}},
        {"search preferences only when they hold a web address",
         "user_pref(\"keyword.URL\", \"HTTP://search.example/?q=\");\n"
         "user_pref(\"browser.search.defaultenginename\", \"Google\");\n"
         "user_pref(\"browser.search.defaulturl\", "
         "\"chrome://browser-region/locale/region.properties\");",
         {"search engine HTTP://search.example/?q= @ keyword.URL"}},
        {"an engine name given as an address",
         "user_pref(\"browser.search.defaultenginename\", 'https://s.example/?q=\\u00e9');",
         {QStringLiteral("search engine https://s.example/?q=\u00e9 @ "
                         "browser.search.defaultenginename")}},
        {"the last value, a default's statement being refused",
         "user_pref(\"browser.startup.homepage\", \"https://old.example/\");\n"
         "pref(\"browser.startup.homepage\", \"https://default.example/\");\n"
         "user_pref(\"browser.startup.homepage\", \"https://new.example/\");",
         {"home page https://new.example/ @ browser.startup.homepage"}},
        {"values that are no text, names spelt otherwise, a broken statement",
         "user_pref(\"browser.startup.homepage\", 1);\n"
         "user_pref(\"Browser.Newtab.URL\", \"https://x.example/\");\n"
         "user_pref(\"keyword.URL\" \"https://y.example/\");\n"
         "user_pref(\"browser.newtab.url\", \"https://z.example/\");",
         {"new tab page https://z.example/ @ browser.newtab.url"}},
        {"what follows a NUL byte",
         QByteArray("\xff\xfe") + QByteArray(1, '\0') +
             "user_pref(\"browser.newtab.url\", \"https://x.example/\");",
         {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // The last user_pref wins and pref() lines are ignored. A broken statement is skipped
        // without losing the next one, and nothing after a NUL byte is read.
        const std::vector<BrowserAddress> addresses =
            BrowserSettings::FirefoxAddresses(test.prefs, kPrefsJs);
        EXPECT_EQ(SettingRows::Of(addresses), test.rows);
        SettingRows::ExpectFile(addresses, Format::FirefoxPrefs, kPrefsJs);
    }
}

// The dictionary is wrapped in a plist document and returned as a map. EXPECT is used because
// gtest's ASSERT cannot stand in a function returning a value; on a parse failure an empty map is
// returned.
QVariantMap Plist(const QByteArray& dictionary) {
    const std::optional<QVariant> top =
        PropertyList::Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" +
                            dictionary + "</plist>");
    EXPECT_TRUE(top.has_value()) << dictionary.toStdString();
    return top ? top->toMap() : QVariantMap{};
}

// Only a HomePage of non-empty text gives a row. An integer, an array, data, the key in other case
// or an empty string give nothing, and NewWindowBehavior is ignored.
TEST(SafariSettings, TheHomePageWhenItIsText) {
    const struct {
        QByteArray dictionary;
        QStringList rows;
    } cases[] = {
        {"<dict><key>HomePage</key><string>https://home.example/</string>"
         "<key>NewWindowBehavior</key><integer>0</integer></dict>",
         {"home page https://home.example/ @ HomePage"}},
        {"<dict><key>HomePage</key><integer>1</integer></dict>", {}},
        {"<dict><key>HomePage</key><array><string>https://a.example/</string></array></dict>", {}},
        {"<dict><key>HomePage</key><data>aHR0cHM6Ly9hLmV4YW1wbGUv</data></dict>", {}},
        {"<dict><key>homepage</key><string>https://a.example/</string></dict>", {}},
        {"<dict><key>HomePage</key><string></string></dict>", {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.dictionary.toStdString());
        const std::vector<BrowserAddress> addresses =
            BrowserSettings::SafariAddresses(Plist(test.dictionary), kSafari);
        EXPECT_EQ(SettingRows::Of(addresses), test.rows);
        SettingRows::ExpectFile(addresses, Format::SafariPlist, kSafari);
    }
}

TEST(ChromeSettings, DeepNestingAndHugeListsAreReadWithoutHarm) {
    // Nesting where an address or an entry is expected, beside entries that are still read.
    QByteArray deep;
    // Each pass opens an array and an object, so deep nests a single 1 in 1000 levels.
    for (int i = 0; i < 500; ++i) {
        deep += "[{\"a\": ";
    }
    deep += "1";
    for (int i = 0; i < 500; ++i) {
        deep += "}]";
    }
    // deep stands for the home page, the first start-up page, ID_A's path and ID_B's manifest. The
    // start-up page after it keeps #1, the entry with a nested path is dropped, and the one with a
    // nested manifest is still listed with an empty name and version.
    const QJsonObject nested =
        Json("{\"homepage\": " + deep + ", \"session\": {\"startup_urls\": [" + deep +
             ", \"https://kept.example/\"]}, \"extensions\": {\"settings\": {"
             "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\": {\"path\": " +
             deep +
             ", \"location\": 4},"
             "\"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\": {\"path\": \"/b\", \"location\": 4, "
             "\"manifest\": " +
             deep + "}}}}");
    EXPECT_EQ(SettingRows::Of(BrowserSettings::ChromeAddresses(nested, kPreferences)),
              QStringList{"start-up page https://kept.example/ @ session/startup_urls#1"});
    EXPECT_EQ(SettingRows::Of(BrowserSettings::ChromeRegisteredExtensions(nested, kPreferences)),
              QStringList{"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb /b 4   @ "
                          "extensions/settings/bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"});

    // A list of 200,000 start-up pages, every other one a number.
    QJsonArray urls;
    // Even i give numbers and odd i give addresses, so 100,000 rows result and the last one, for i
    // = 199999, keeps its own index.
    for (int i = 0; i < 200000; ++i) {
        urls.append(i % 2 == 0 ? QJsonValue(i) : QJsonValue(QStringLiteral("https://%1/").arg(i)));
    }
    const std::vector<BrowserAddress> many = BrowserSettings::ChromeAddresses(
        QJsonObject{{"session", QJsonObject{{"startup_urls", urls}}}}, kPreferences);
    // ASSERT before back(), which needs a non-empty vector.
    ASSERT_EQ(many.size(), 100000u);
    EXPECT_EQ(SettingRows::Of({many.back()}),
              QStringList{"start-up page https://199999/ @ session/startup_urls#199999"});
}

} // namespace
