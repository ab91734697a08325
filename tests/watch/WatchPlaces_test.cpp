// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestHome.h"
#include "watch/WatchPlaces.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {
struct ItemArea {
    const char* name;
    const char* item; // one signature item
    // The area expected, relative to the home ("~/...") or the machine ("/..."), or a named one.
    QString area;
};

class WatchPlacesAreas : public ::testing::TestWithParam<ItemArea> {};

// The machine's folders are read below a system root of the test.
QString MachineRoot(const TestHome& home) {
    return home.Path() + QStringLiteral("/root");
}

QString Expected(const TestHome& home, const QString& area) {
    if (area.startsWith(QStringLiteral("~/"))) {
        return QDir::cleanPath(home.PathOf(area.mid(2)));
    }
    if (area.startsWith(u'/')) {
        return QDir::cleanPath(MachineRoot(home) + area);
    }
    return area;
}

TEST_P(WatchPlacesAreas, PutsEachItemInTheAreaOfItsPlace) {
    TestHome home;
    home.MakeFolder(QStringLiteral("../root"));
    const SpecialFolders folders = home.folders.WithSystemRoot(MachineRoot(home));
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(GetParam().item));
    const std::vector<WatchPlace> places = WatchPlaces::Of(folders);
    EXPECT_EQ(WatchPlaces::AreaOf(document.first_child(), folders, places),
              Expected(home, GetParam().area));
}

INSTANTIATE_TEST_SUITE_P(
    Items, WatchPlacesAreas,
    ::testing::Values(
        ItemArea{"ExtensionName", R"(<item type="extName">Deals</item>)", WatchPlaces::kBrowsers},
        ItemArea{"ExtensionId", R"(<item type="EXTID">abc</item>)", WatchPlaces::kBrowsers},
        ItemArea{"Address", R"(<item type="browserUrl">x\.example</item>)", WatchPlaces::kBrowsers},
        ItemArea{"InEveryFirefoxProfile",
                 R"(<item type="path" relativeTo="ffprofile">searchplugins/x.xml</item>)",
                 WatchPlaces::kBrowsers},
        ItemArea{"LoginItem", R"(<item type="login">Helper</item>)", WatchPlaces::kLoginItems},
        ItemArea{"HomeLaunchAgent",
                 R"(<item type="path" relativeTo="home">Library/LaunchAgents/com.x.plist</item>)",
                 QStringLiteral("~/Library/LaunchAgents")},
        // Only the part before the first wildcard places a glob.
        ItemArea{
            "HomeLaunchAgentGlob",
            R"(<item type="path" relativeTo="home" glob="true">Library/LaunchAgents/com.*/x.plist</item>)",
            QStringLiteral("~/Library/LaunchAgents")},
        ItemArea{"MachineLaunchDaemon",
                 R"(<item type="path">/Library/LaunchDaemons/com.x.plist</item>)",
                 QStringLiteral("/Library/LaunchDaemons")},
        ItemArea{
            "UserUnitBelowItsFolder",
            R"(<item type="path" relativeTo="home">.config/systemd/user/default.target.wants/x.service</item>)",
            QStringLiteral("~/.config/systemd/user")},
        ItemArea{"AutostartEntry",
                 R"(<item type="path" relativeTo="home">.config/autostart/x.desktop</item>)",
                 WatchPlaces::kLoginItems},
        // A glob whose wildcard comes before any watched folder is left to the scans.
        ItemArea{"GlobAboveTheFolders",
                 R"(<item type="path" relativeTo="home" glob="true">Library/*/com.x.plist</item>)",
                 QString()},
        ItemArea{"ElsewhereInTheHome",
                 R"(<item type="path" relativeTo="home">Library/Application Support/Deals</item>)",
                 QString()},
        // A name that only begins like a watched folder is not inside it.
        ItemArea{"BesideAWatchedFolder",
                 R"(<item type="path" relativeTo="home">Library/LaunchAgentsOld/x.plist</item>)",
                 QString()},
        ItemArea{"UnknownKind", R"(<item type="registry">x</item>)", QString()}),
    [](const ::testing::TestParamInfo<ItemArea>& info) { return std::string(info.param.name); });

TEST(WatchPlaces, ListsTheProfilesOfABrowserAsTheyAreNow) {
    TestHome home;
    const auto paths = [&] {
        QStringList found;
        for (const WatchPlace& place : WatchPlaces::Of(home.folders)) {
            found << place.path;
        }
        return found;
    };
    const QString profile = home.PathOf(QStringLiteral(".config/google-chrome/Profile 3"));
    EXPECT_FALSE(paths().contains(profile + QStringLiteral("/Extensions")));
    home.MakeFolder(QStringLiteral(".config/google-chrome/Profile 3"));
    EXPECT_TRUE(paths().contains(profile + QStringLiteral("/Extensions")));
    EXPECT_TRUE(paths().contains(profile + QStringLiteral("/Preferences")));
    // A link in a data folder is no profile of the home: it could lead anywhere.
    ASSERT_TRUE(
        QFile::link(QDir::tempPath(), home.PathOf(QStringLiteral(".config/google-chrome/Linked"))));
    EXPECT_FALSE(
        paths().contains(home.PathOf(QStringLiteral(".config/google-chrome/Linked/Extensions"))));
    // Nor is a data folder that leads out of the home: its folders are not listed.
    const QString outside = home.Path() + QStringLiteral("/outside");
    QDir().mkpath(outside + QStringLiteral("/Default"));
    ASSERT_TRUE(QFile::link(outside, home.PathOf(QStringLiteral(".config/chromium"))));
    EXPECT_TRUE(paths().contains(home.PathOf(QStringLiteral(".config/chromium"))));
    EXPECT_FALSE(paths().contains(home.PathOf(QStringLiteral(".config/chromium/Default"))));
}
} // namespace
