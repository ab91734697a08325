// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/RemovalRestore.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace {
// Two runs within one second: the second is "NAME 2.json" and is the newer, so it is listed, and
// taken as the latest, first.
TEST(RemovalRestore, TheJournalsAreListedNewestFirstRunsOfOneSecondIncluded) {
    TestHome home;
    const QString folder = QStringLiteral(".Trash/Purgewell Removals/");
    for (const char* name :
         {"Purgewell Removal 2026-12-13 20-22-27.json", "Purgewell Removal 2026-12-13 20-22-27 2.json",
          "Purgewell Removal 2026-12-12 09-00-00.json", "Purgewell Removal 2026-12-13 20-22-28.json",
          "not a journal.json"}) {
        home.WriteFile(folder + QString::fromLatin1(name), "{}");
    }
    QStringList names;
    QString error;
    ASSERT_TRUE(RemovalRestore(home.folders).Journals(names, error)) << error.toStdString();
    EXPECT_EQ(names, (QStringList{"Purgewell Removal 2026-12-13 20-22-28.json",
                                  "Purgewell Removal 2026-12-13 20-22-27 2.json",
                                  "Purgewell Removal 2026-12-13 20-22-27.json",
                                  "Purgewell Removal 2026-12-12 09-00-00.json"}));
}
} // namespace
