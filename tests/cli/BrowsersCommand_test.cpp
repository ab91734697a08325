// SPDX-License-Identifier: GPL-3.0-or-later
// purgewell-cli browsers, and a scan with removal over every browser in every place.
#include "support/InventoryHome.h"
#include "support/ProgramRun.h"
#include "support/QtPrinters.h"
#include "support/ScannerHarness.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {
using namespace InventoryHome;


// Each test gets its own harness, and Plant fills its home from the constructor. The removal test
// can therefore change the planted files without affecting the listing test.
class EveryBrowser : public ::testing::Test {
protected:
    EveryBrowser() { Plant(harness.home); }

    QString Home() const { return harness.home.folders.home.NativePath(); }
    // The browsers and scan commands both take these four arguments after the subcommand, so they
    // read the same home and the same machine root that Plant wrote into.
    QStringList Places() const {
        return {QStringLiteral("--home"), Home(), QStringLiteral("--system-root"),
                Machine(harness.home)};
    }

    ScannerHarness harness;
};

TEST_F(EveryBrowser, BrowsersListsEachBrowsersProfilesExtensionsAndPolicies) {
    // The JSON form is checked field by field. The text form is checked further down for the exact
    // indentation of its lines.
    const ProgramRun json = RunCli(QStringList{QStringLiteral("browsers"), QStringLiteral("--json")} +
                                   Places());
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(root.value("home").toString(), Home());
    QStringList browsers;
    QJsonObject chromium;
    // Names are collected in the order the command prints them, and the Chromium object is kept.
    // If Chromium is missing, `chromium` stays empty, and the size check on its extensions fails
    // instead of crashing.
    for (const QJsonValue& browser : root.value("browsers").toArray()) {
        browsers << browser.toObject().value("name").toString();
        if (browsers.last() == u"Chromium") {
            chromium = browser.toObject();
        }
    }
    // The order is fixed. A browser that is listed twice, or moved, fails here even when every
    // name is present.
    EXPECT_EQ(browsers, (QStringList{"Google Chrome", "Firefox", "Chromium", "Brave Browser",
                                     "Microsoft Edge"}));
    const QJsonArray extensions = chromium.value("extensions").toArray();
    ASSERT_EQ(extensions.size(), 4);
    // The sideloaded extension comes fourth in Chromium's list. Its place is a folder under the
    // home, not a profile's Extensions folder, and its `installed` value says how it got there.
    EXPECT_EQ(extensions.at(3).toObject(),
              (QJsonObject{{"id", kSideloaded},
                           {"name", "Search Helper"},
                           {"version", "0.3"},
                           {"profile", "Default"},
                           {"place", Home() + QStringLiteral("/dev/helper")},
                           {"installed", "sideloaded"}}));
    EXPECT_EQ(chromium.value("profiles").toArray().at(0).toObject().value("folder").toString(),
              Home() + u'/' + kChromiumSnap + QStringLiteral("Default"));

    const ProgramRun text = RunCli(QStringList{QStringLiteral("browsers")} + Places());
    EXPECT_EQ(text.exitCode, 0);
    // In the text form, an extension line is indented four spaces. The folder it lives in follows
    // on its own line, indented eight.
    EXPECT_TRUE(text.out.contains(QStringLiteral("    Extension %1 \"Search Helper\" 0.3, profile "
                                                 "Default, sideloaded\n        %2/dev/helper\n")
                                      .arg(kSideloaded, Home())))
        << text.out.toStdString();
    // The machine policy is read from the system root. Its home page and search engine are both
    // printed, including the address that the scan test later treats as a hijack.
    EXPECT_TRUE(text.out.contains(
        QStringLiteral("    Policy %1/%2\n        home page: https://intranet.example/\n"
                       "        search engine: https://policy.hijack.example/?q={searchTerms}\n")
            .arg(Machine(harness.home), kChromePolicy)))
        << text.out.toStdString();
}

TEST_F(EveryBrowser, ScanFindsAnIdEverywhereAndRemovalResetsOnlyWhatWasFound) {
    // The `extId` items match extension ids. The `browserUrl` item is a pattern with its dot
    // escaped, so it matches any address that contains "hijack.example".
    harness.WriteSignatures(QStringLiteral(R"(<signatures version="5">
  <adware name="Coupon Buddy"><item type="extId">%1</item><item type="extId">%2</item></adware>
  <adware name="Hijackers"><item type="browserUrl">hijack\.example</item></adware>
</signatures>)")
                                .arg(kAdware, kForced)
                                .toUtf8());
    // The same scan arguments serve three runs: a JSON listing, a removal, and a final check. Only
    // the trailing options differ between them.
    const QStringList scan = QStringList{QStringLiteral("scan"), QStringLiteral("--public-key"),
                                         harness.Keys().PublicKey(), QStringLiteral("--offline")} +
                             Places();
    const ProgramRun found = RunCli(scan + QStringList{QStringLiteral("--json")});
    // The scan exits with 1 when it finds something. The same scan exits with 0 at the end, once
    // removal has cleaned up.
    ASSERT_EQ(found.exitCode, 1) << found.err.toStdString();
    const QJsonArray families =
        QJsonDocument::fromJson(found.out.toUtf8()).object().value("families").toArray();
    // Both signature families are hit. The kinds list below then checks every finding across both
    // of them in order.
    ASSERT_EQ(families.size(), 2);
    QStringList kinds;
    for (const QJsonValue& family : families) {
        for (const QJsonValue& finding : family.toObject().value("findings").toArray()) {
            kinds << finding.toObject().value("kind").toString();
        }
    }
    // kAdware in Chrome, Chromium (profile and machine), Edge; kForced by policy; four addresses.
    EXPECT_EQ(kinds, (QStringList{"extension", "extension", "extension", "extension", "setting",
                                  "setting", "setting", "setting", "setting"}));

    // These three files are the ones removal must rewrite rather than delete. Their paths are
    // built before the run so they can be read afterwards.
    const QString preferences = Home() + u'/' + kChromeMac + QStringLiteral("Default/Preferences");
    const QString prefsJs = Home() + u'/' + kFirefoxEsr + QStringLiteral("ab12.default-esr/prefs.js");
    const QString policy = Machine(harness.home) + u'/' + kChromePolicy;
    const ProgramRun removed =
        RunCli(scan + QStringList{QStringLiteral("--remove"), QStringLiteral("--yes")});
    EXPECT_EQ(removed.exitCode, 0) << removed.out.toStdString() << removed.err.toStdString();
    // A finding made by policy is reported as a reset of that policy file. The report also names
    // where the earlier copy of each file is kept.
    EXPECT_TRUE(removed.out.contains(
        QStringLiteral("Reset (each file as it was is kept in %1/.Trash/Purgewell Removals/):\n"
                       "  Google Chrome policy, forced extension in %2/%3: %4\n")
            .arg(Home(), Machine(harness.home), kChromePolicy, kForced)))
        << removed.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Home() + u'/' + kEdgeFlatpak + QStringLiteral("Default/Extensions/") +
                                   kAdware));
    EXPECT_FALSE(QFileInfo::exists(Machine(harness.home) + u'/' + kChromiumExternal));
    // Only the hijacked address is gone from Chrome's preferences. The home page that matched no
    // signature is still there.
    EXPECT_FALSE(ReadWholeFile(preferences).contains("hijack"));
    EXPECT_TRUE(ReadWholeFile(preferences).contains("https://www.example.org/"));
    // The Firefox ESR prefs.js is reduced to exactly its header and the one preference that
    // matched nothing.
    EXPECT_EQ(ReadWholeFile(prefsJs), "// Mozilla User Preferences\n"
                             "user_pref(\"browser.tabs.warnOnClose\", false);\n");
    EXPECT_FALSE(ReadWholeFile(policy).contains(kForced.toUtf8()));
    EXPECT_FALSE(ReadWholeFile(policy).contains("hijack"));
    // Removal edits the policy in place: the forced extension and the hijack address go, but the
    // intranet home page stays.
    EXPECT_TRUE(ReadWholeFile(policy).contains("https://intranet.example/"));
    // The clean extension is where it was, and a second scan finds nothing.
    EXPECT_TRUE(QFileInfo::exists(Home() + u'/' + kChromeMac + QStringLiteral("Default/Extensions/") + kClean));
    EXPECT_EQ(RunCli(scan).exitCode, 0);
}
} // namespace
