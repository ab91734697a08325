// SPDX-License-Identifier: GPL-3.0-or-later
// A check of part of the home (what the watch runs after a change): only the items it asks for,
// the same findings a scan makes of them, nothing in the scan log, the inventory kept or taken anew
// as asked.
#include "support/ScannerHarness.h"

#include "removal/CAdwareRemovalAction.h"
#include "scanner/CAdwareDetectionGroup.h"

#include <gtest/gtest.h>

namespace {
QStringList Found(const ScanResult& result) {
    QStringList found;
    for (const auto& group : result.groups) {
        for (int i = 0; i < group->AdwareCount(); ++i) {
            found << group->AdwareName() + QStringLiteral(": ") + group->Adware(i)->Description();
        }
    }
    return found;
}

bool InAgents(const pugi::xml_node& item) {
    return QString::fromUtf8(item.first_child().value())
        .startsWith(QStringLiteral("Library/LaunchAgents/"));
}

TEST(ScanPart, ChecksOnlyTheItemsAskedForAndLeavesTheLogAlone) {
    ScannerHarness harness;
    const QString agent = harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/a.plist"));
    const QString other = harness.home.WriteFile(QStringLiteral("Library/Other/b"));
    harness.home.WriteFile(QStringLiteral(".config/google-chrome/Default/Extensions/"
                                          "abcdefghijklmnopabcdefghijklmnop/1.0_0/manifest.json"),
                           R"({"manifest_version": 3, "name": "Deals", "version": "1.0"})");
    harness.WriteSignatures(R"(<signatures version="4">
  <adware name="Agents"><item type="path" relativeTo="home">Library/LaunchAgents/a.plist</item>
    <item type="path" relativeTo="home">Library/Other/b</item></adware>
  <adware name="Other"><item type="path" relativeTo="home">Library/Other/b</item></adware>
  <adware name="Deals"><item type="extName">^Deals$</item></adware>
</signatures>)");
    ExposedScanner& scanner = harness.Make();
    const QStringList logBefore = ScanLogLines(harness.AppFolder());

    CAdwareScanner::Part part;
    part.wanted = InAgents;
    part.freshInventory = false;
    ScanResult result = scanner.Scan(part);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(result.signaturesVersion, 4);
    EXPECT_EQ(Found(result), QStringList{"Agents: " + agent});
    EXPECT_EQ(ScanLogLines(harness.AppFolder()), logBefore);
    const auto inventory = scanner.Inventory();

    // The extension items against the inventory kept, then against one taken anew.
    part.wanted = [](const pugi::xml_node& item) {
        return !InAgents(item) &&
               QString::fromUtf8(item.attribute("type").value()) == QStringLiteral("extName");
    };
    harness.home.WriteFile(QStringLiteral(".config/google-chrome/Default/Extensions/"
                                          "ponmlkjihgfedcbaponmlkjihgfedcba/1.0_0/manifest.json"),
                           R"({"manifest_version": 3, "name": "Deals", "version": "2.0"})");
    result = scanner.Scan(part);
    EXPECT_EQ(scanner.Inventory(), inventory);
    ASSERT_EQ(result.groups.size(), 1u);
    const QString kept = Found(result).join(u'\n');
    part.freshInventory = true;
    result = scanner.Scan(part);
    EXPECT_NE(scanner.Inventory(), inventory);
    ASSERT_EQ(result.groups.size(), 1u);
    EXPECT_FALSE(kept.contains(QStringLiteral("ponmlkjihgfedcba")));
    EXPECT_TRUE(Found(result).join(u'\n').contains(QStringLiteral("ponmlkjihgfedcba")));
    EXPECT_EQ(ScanLogLines(harness.AppFolder()), logBefore);

    // An ordinary scan afterwards logs and finds everything, as before.
    result = scanner.Scan();
    EXPECT_EQ(result.groups.size(), 3u);
    EXPECT_TRUE(ScanLogLines(harness.AppFolder()).contains(QStringLiteral("Other : ") + other));
}
} // namespace
