// SPDX-License-Identifier: GPL-3.0-or-later
// Items that name extensions by id, hijacked addresses and shapes of paths, over a home with every
// browser in every place.
#include "platform/Console.h"
#include "removal/CAdwareRemovalAction.h"
#include "removal/CAdwareSettingRemovalAction.h"
#include "scanner/CAdwareDetectionGroup.h"
#include "support/InventoryHome.h"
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


class InventoryScan : public ::testing::Test {
protected:
    InventoryScan() {
        Plant(harness.home);
        // The harness takes the planted home's folder layout, so Plant must run first; the scanner
        // built later by Make looks in these folders, machine-wide ones included.
        harness.folders = harness.home.folders;
        // The %1 to %4 slots are filled by arg below. The Coupon Buddy id is written as an
        // upper-cased copy of kAdware and the Firefox id padded with spaces, yet the first test
        // expects findings for both, so matching must get past case and surrounding spaces.
        harness.WriteSignatures(QStringLiteral(R"(<?xml version="1.0"?>
<signatures version="3">
  <adware name="Coupon Buddy">
    <item type="extId">%1</item>
    <item type="extId"> %2 </item>
    <item type="extId">%3</item>
  </adware>
  <adware name="Hijackers">
    <item type="browserUrl">^https?://([^/?#]*\.)?hijack\.example([:/?#]|$)</item>
  </adware>
  <adware name="Agents">
    <item type="path" relativeTo="home" glob="true" unload="true" havingContent="/tmp/\.updater">Library/LaunchAgents/com.adload.*.plist</item>
  </adware>
  <adware name="Compromised">
    <item type="extId" havingContent="bad-c2\.example">%4</item>
  </adware>
  <adware name="Twice">
    <item type="extContent">api\.bad-c2\.example</item>
    <item type="extId">%4</item>
  </adware>
</signatures>)")
                                   .arg(kAdware.toUpper(), kFirefoxAdware, kForced, kBadC2)
                                   .toUtf8());
    }

    // Each family's findings' descriptions, home and machine written as "~" and "@".
    QStringList Found(const ScanResult& result) const {
        // Walks groups in order and each group's findings by index, so the list's order is the
        // scan's own order.
        QStringList found;
        for (const auto& group : result.groups) {
            for (int i = 0; i < group->AdwareCount(); ++i) {
                QString description = group->Adware(i)->Description();
                // The home is swapped for "~" and the machine folder for "@", so expected strings
                // do not depend on where the test home was made.
                description.replace(harness.home.folders.home.NativePath(), QStringLiteral("~"));
                description.replace(Machine(harness.home), QStringLiteral("@"));
                found << group->AdwareName() + QStringLiteral(": ") + description;
            }
        }
        return found;
    }

    // Returns the first finding, over all groups, whose description contains part, or nullptr when
    // none does.
    std::shared_ptr<CAdwareRemovalAction> FindingOf(const ScanResult& result,
                                                    const QString& part) const {
        for (const auto& group : result.groups) {
            for (int i = 0; i < group->AdwareCount(); ++i) {
                if (group->Adware(i)->Description().contains(part)) {
                    return group->Adware(i);
                }
            }
        }
        return nullptr;
    }

    ScannerHarness harness;
};

// One scan over the planted inventory home must produce exactly the listed findings, in exactly
// this order.
TEST_F(InventoryScan, EachCopyOfAnIdEachHijackedAddressAndEachMatchOfAGlobIsAFinding) {
    ExposedScanner& scanner = harness.Make();
    const ScanResult result = scanner.Scan();
    const QString ext = QStringLiteral("/Extensions/");
    // QStringList equality is order-sensitive, so this pins the order of families and of findings
    // within each family as well as their text. The kBadC2 copy under Chromium is absent from
    // Compromised because that item also needs its code to match havingContent.
    EXPECT_EQ(Found(result),
              (QStringList{
                  "Coupon Buddy: Google Chrome, profile Profile 1, profile folder: ~/" +
                      kChromeLinux + "Profile 1" + ext + kAdware,
                  "Coupon Buddy: Chromium, profile Default, profile folder: ~/" + kChromiumSnap +
                      "Default" + ext + kAdware,
                  "Coupon Buddy: Chromium, machine-wide folder: @/" + kChromiumExternal,
                  "Coupon Buddy: Microsoft Edge, profile Default, profile folder: ~/" +
                      kEdgeFlatpak + "Default" + ext + kAdware,
                  "Coupon Buddy: Firefox, profile ab12.default-esr, profile folder: ~/" +
                      kFirefoxEsr + "ab12.default-esr/extensions/" + kFirefoxAdware,
                  "Coupon Buddy: Firefox, profile cd34.default-release, sideloaded: ~/dev/coupons , ~/" +
                      kFirefoxFlatpak + "cd34.default-release/extensions/" + kFirefoxAdware,
                  "Coupon Buddy: Google Chrome policy, forced extension in @/" + kChromePolicy +
                      ": " + kForced,
                  "Hijackers: Google Chrome, profile Default, search engine in ~/" + kChromeMac +
                      "Default/Preferences: https://find.hijack.example/q?s={searchTerms}",
                  "Hijackers: Firefox, profile ab12.default-esr, home page in ~/" + kFirefoxEsr +
                      "ab12.default-esr/prefs.js: https://start.hijack.example/",
                  "Hijackers: Google Chrome policy, search engine in @/" + kChromePolicy +
                      ": https://policy.hijack.example/?q={searchTerms}",
                  "Hijackers: Firefox policy, home page in @/" + kFirefoxPolicy +
                      ": https://ff.hijack.example/",
                  "Agents: ~/Library/LaunchAgents/com.adload.one.plist",
                  "Agents: ~/Library/LaunchAgents/com.adload.two.plist",
                  // Only the copy whose code names the campaign's domain.
                  "Compromised: Google Chrome, profile Default, profile folder: ~/" + kChromeMac +
                      "Default" + ext + kBadC2,
                  // Found by its code, then by its id: the copy shown once, the clean one added.
                  "Twice: ~/" + kChromeMac + "Default" + ext + kBadC2,
                  "Twice: Chromium, profile Default, profile folder: ~/" + kChromiumSnap +
                      "Default" + ext + kBadC2,
              }));
    // The glob item's flags hold for each of its findings.
    EXPECT_TRUE(FindingOf(result, QStringLiteral("com.adload.one"))->NeedsUnloading());
}

// Removing two findings resets one key in a profile's Preferences and one element of a policy's
// force list, and backs up both whole files.
TEST_F(InventoryScan, RemovalResetsExactlyOneSettingAndOnePolicyEntryKeepingTheOriginals) {
    ExposedScanner& scanner = harness.Make();
    const ScanResult result = scanner.Scan();
    const QString preferences = harness.home.PathOf(kChromeMac + QStringLiteral("Default/Preferences"));
    const QString policy = Machine(harness.home) + u'/' + kChromePolicy;
    // The files are read before removal so that the backups can be compared against them byte for
    // byte.
    const QByteArray preferencesBefore = ReadWholeFile(preferences);
    const QByteArray policyBefore = ReadWholeFile(policy);
    const auto engine = FindingOf(result, QStringLiteral("find.hijack.example"));
    const auto forced = FindingOf(result, QStringLiteral(": ") + kForced);
    // Both findings must exist before they are handed to removal; FindingOf gives nullptr
    // otherwise.
    ASSERT_TRUE(engine && forced);

    const RemovalResult removal = harness.Removal().Run({engine, forced});

    EXPECT_TRUE(removal.Complete()) << removal.error.toStdString();
    // One reset entry for each finding passed in: the search engine and the forced extension.
    ASSERT_EQ(removal.reset.size(), 2U);
    // The hijacked engine is gone (the browser falls back to its own); everything else of the
    // file is as it was.
    const QJsonObject after = QJsonDocument::fromJson(ReadWholeFile(preferences)).object();
    // Only template_url_data is removed; the enclosing default_search_provider_data object stays.
    EXPECT_TRUE(after.contains(QStringLiteral("default_search_provider_data")));
    EXPECT_FALSE(after[QStringLiteral("default_search_provider_data")].toObject().contains(
        QStringLiteral("template_url_data")));
    EXPECT_FALSE(ReadWholeFile(preferences).contains("hijack"));
    EXPECT_EQ(after[QStringLiteral("homepage")].toString(), QStringLiteral("https://www.example.org/"));
    EXPECT_EQ(after[QStringLiteral("browser")].toObject()[QStringLiteral("window")].toInt(), 1);
    // The raw bytes are searched rather than the parsed object. This value is above 2^53, where a
    // double cannot hold every integer, so finding the exact digits shows the number was kept
    // unchanged.
    EXPECT_TRUE(ReadWholeFile(preferences).contains("13370000000000001"));
    // One element of the force list is gone; the other and the other policies stay.
    const QJsonObject policyAfter = QJsonDocument::fromJson(ReadWholeFile(policy)).object();
    // The force list had two entries: the flagged one is dropped, the other is kept.
    EXPECT_EQ(policyAfter[QStringLiteral("ExtensionInstallForcelist")].toArray().size(), 1);
    EXPECT_FALSE(ReadWholeFile(policy).contains(kForced.toUtf8()));
    EXPECT_TRUE(policyAfter.contains(QStringLiteral("DefaultSearchProviderSearchURL")));
    // The files as they were are in the removals folder.
    QList<QByteArray> backups;
    // Every backup must lie under the removal's destination folder.
    for (const auto& reset : removal.reset) {
        EXPECT_TRUE(reset.backup.startsWith(removal.destination)) << reset.backup.toStdString();
        backups << ReadWholeFile(reset.backup);
    }
    // Order-free check: each original file appears among the backups, whatever order the resets
    // come in.
    EXPECT_TRUE(backups.contains(preferencesBefore));
    EXPECT_TRUE(backups.contains(policyBefore));
}

// The signatures are rewritten before Make, so the scanner built here sees only the Prefs family.
TEST_F(InventoryScan, AnFfprofileItemIsLookedForInEveryFirefoxProfile) {
    harness.WriteSignatures(R"(<?xml version="1.0"?>
<signatures version="4"><adware name="Prefs">
  <item type="path" relativeTo="ffprofile">prefs.js</item>
</adware></signatures>)");
    const ScanResult result = harness.Make().Scan();
    // One finding for each Firefox profile in the home, the ESR one and the Flatpak one, each
    // resolved to that profile's own prefs.js.
    EXPECT_EQ(Found(result), (QStringList{"Prefs: ~/" + kFirefoxEsr + "ab12.default-esr/prefs.js",
                                         "Prefs: ~/" + kFirefoxFlatpak + "cd34.default-release/prefs.js"}));
}
} // namespace
